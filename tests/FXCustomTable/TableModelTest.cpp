// Items, rows and painting: state bits, index fix-ups when rows come and go,
// coordinates, caller errors, and where a cell's text is drawn.
#include "TableHarness.h"
#include "widgets/ScriptFont.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Rows = std::vector<FXint>;

}  // namespace

TEST(TableItem, SettersReplaceOnlyTheirOwnBits) {
  FXCustomTableItem item("text");
  // A new item is right-justified.
  EXPECT_EQ(FXuint(FXCustomTableItem::RIGHT), item.getJustify());
  item.setSelected(TRUE);
  item.setBorders(FXCustomTableItem::LBORDER | FXCustomTableItem::TBORDER);
  item.setIconPosition(FXCustomTableItem::AFTER);
  item.setStipple(STIPPLE_GRAY);

  // Each setter keeps only its own bits: SELECTED passed to `setJustify` is dropped, RIGHT passed
  // to `setIconPosition` is dropped, and LEFT passed to `setBorders` is dropped. Bits set earlier
  // by other setters survive, as the checks that follow show.
  item.setJustify(FXCustomTableItem::LEFT | FXCustomTableItem::BOTTOM | FXCustomTableItem::SELECTED);
  EXPECT_EQ(FXuint(FXCustomTableItem::LEFT | FXCustomTableItem::BOTTOM), item.getJustify());
  item.setIconPosition(FXCustomTableItem::BELOW | FXCustomTableItem::RIGHT);
  EXPECT_EQ(FXuint(FXCustomTableItem::BELOW), item.getIconPosition());
  item.setBorders(FXCustomTableItem::RBORDER | FXCustomTableItem::LEFT);
  EXPECT_EQ(FXuint(FXCustomTableItem::RBORDER), item.getBorders());

  EXPECT_EQ(FXuint(FXCustomTableItem::LEFT | FXCustomTableItem::BOTTOM), item.getJustify());
  EXPECT_TRUE(item.isSelected());
  EXPECT_EQ(STIPPLE_GRAY, item.getStipple());
  item.setJustify(0);  // centred both ways
  EXPECT_EQ(0u, item.getJustify());
  EXPECT_EQ(FXuint(FXCustomTableItem::BELOW), item.getIconPosition());
}

TEST_F(TableTest, ItemSizeIsMarginsPlusWidestLineAndAllLines) {
  fill(1);
  table->setItemText(0, 0, "ab\nlonger line\nc");
  FXFont* font = table->getFont();
  const FXCustomTableItem* item = table->getItem(0, 0);
  // Two pixels of margin on each side, plus the widest line; the height is the same four pixels
  // plus three lines of font height.
  EXPECT_EQ(2 + 2 + font->getTextWidth("longer line"), item->getWidth(table));
  EXPECT_EQ(2 + 2 + 3 * font->getFontHeight(), item->getHeight(table));
}

TEST_F(TableTest, NewItemsStartRightJustifiedAndInheritTheSelection) {
  // The table is not filled here, so the columns are those `SetUp` gives; rows 0..2 are new.
  table->insertRows(0, 3);
  table->handle(table, FXSEL(SEL_COMMAND, FXCustomTable::ID_SELECT_ALL), nullptr);
  // This item is made after ID_SELECT_ALL, yet it comes out selected because its row is.
  table->setItemText(1, 2, "later");
  EXPECT_EQ(FXuint(FXCustomTableItem::RIGHT), table->getItemJustify(1, 2));
  EXPECT_TRUE(table->getItem(1, 2)->isSelected());
  // A cell never set has no item and reads as empty text.
  EXPECT_EQ(nullptr, table->getItem(1, 3));
  EXPECT_EQ(FXString("later"), table->getItemText(1, 2));
  EXPECT_EQ(FXString(""), table->getItemText(1, 3));
}

TEST_F(TableTest, CoordinatesMapToRowsAndColumnsWithOutsideValues) {
  fill(3);
  // Above row 0, in the header, gives -1; past the last row gives the row count (3). Likewise, far
  // right gives the column count (6) and left of column 0 gives -1.
  EXPECT_EQ(-1, table->rowAtY(HEADER_HEIGHT - 1));
  EXPECT_EQ(0, table->rowAtY(HEADER_HEIGHT));
  EXPECT_EQ(2, table->rowAtY(rowMiddle(2)));
  EXPECT_EQ(3, table->rowAtY(rowMiddle(40)));
  EXPECT_EQ(0, table->colAtX(0));
  EXPECT_EQ(1, table->colAtX(260));
  EXPECT_EQ(6, table->colAtX(5000));
  EXPECT_EQ(-1, table->colAtX(-1));
}

TEST_F(TableTest, RemovingRowsMovesPositionsUpOrClampsThem) {
  fill(10);
  leftClick(4);
  leftClick(6, 0, SHIFTMASK);  // anchor 4, current 6, rows 4..6
  // Removing rows 0..1 with notify moves everything up two: rows 4..6 become 2..4, the current row
  // 6 becomes 4 and the anchor 4 becomes 2.
  table->removeRows(0, 2, TRUE);
  EXPECT_EQ((Rows{2, 3, 4}), selectedRows());
  EXPECT_EQ(4, table->getCurrentRow());
  EXPECT_EQ(2, table->getAnchorRow());
  const RecordedMessage deleted = recorder.last(SEL_DELETED);
  EXPECT_TRUE(deleted.hasData);

  // Removing the rows under the selection leaves nothing selected and the
  // current row on the last remaining row.
  table->removeRows(2, 6);
  EXPECT_EQ(2, table->getNumRows());
  EXPECT_EQ(-1, table->getSelStartRow());
  EXPECT_EQ(1, table->getCurrentRow());

  table->removeRows(0, 2);
  EXPECT_EQ(-1, table->getCurrentRow());
  EXPECT_EQ(-1, table->getAnchorRow());
}

TEST_F(TableTest, RowsInsertedIntoAnEmptyTableMakeRowZeroCurrent) {
  fill(3);
  leftClick(2);
  table->removeRows(0, 3);
  // In an empty table, the first rows inserted make row 0 current with no anchor, and one
  // SEL_INSERTED is reported for the batch.
  table->insertRows(0, 5, TRUE);
  EXPECT_EQ(0, table->getCurrentRow());
  EXPECT_EQ(-1, table->getAnchorRow());
  EXPECT_EQ(1, recorder.count(SEL_INSERTED));

  leftClick(1);
  // Two rows inserted above row 1 push the current row and its selection down to 3.
  table->insertRows(0, 2);
  EXPECT_EQ(3, table->getCurrentRow());
  EXPECT_EQ(Rows{3}, selectedRows());

  // Resizing the table drops the current row and the selection. Column widths go back to 100 and
  // row heights to 20.
  table->setTableSize(4, 6);
  EXPECT_EQ(-1, table->getCurrentRow());
  EXPECT_EQ(-1, table->getSelStartRow());
  EXPECT_EQ(100, table->getColumnWidth(5));
  EXPECT_EQ(20, table->getRowHeight(3));
}

TEST_F(TableTest, IndexOutsideTheTableIsReportedAsTheCallersError) {
  fill(2);
  // Row 2 is one past the two rows and column 6 one past the six columns; each call must end the
  // process with the table's message.
  EXPECT_DEATH(table->getItem(2, 0), "FXCustomTable::getItem: index out of range");
  EXPECT_DEATH(table->setItemText(0, 6, "x"), "FXCustomTable::setItemText: index out of range");
  EXPECT_DEATH(table->setFont(nullptr), "FXCustomTable::setFont: NULL font specified");
}

namespace {

// Columns of the cell's rectangle that hold text pixels (dark on the light cell).
std::vector<int> inkColumns(FXCustomTable* table, FXint row, FXint col) {
  // The 2-pixel inset keeps the cell's edges out of the scanned area.
  const int x = table->getColumnX(col) + 2;
  const int y = table->getRowY(row) + 2;
  const int w = table->getColumnWidth(col) - 4;
  const int h = table->getRowHeight(row) - 4;
  Display* display = static_cast<Display*>(testApp().getDisplay());
  // Reads the drawn pixels back from the X server, so the window must be painted and flushed first
  // (see `paintNow`).
  XImage* image = XGetImage(display, table->id(), x, y, w, h, AllPlanes, ZPixmap);
  std::vector<int> columns;
  // An empty result makes the callers' ASSERT_FALSE fail instead of passing vacuously.
  if (!image) return columns;
  for (int i = 0; i < w; i++) {
    for (int j = 0; j < h; j++) {
      const unsigned long pixel = XGetPixel(image, i, j);
      // Takes green from bits 8..15 of the pixel; a dark text pixel has green below 128.
      const unsigned green = (pixel >> 8) & 0xff;
      if (green < 128) {
        columns.push_back(i);
        // Records each pixel column once, at its first dark pixel.
        break;
      }
    }
  }
  XDestroyImage(image);
  return columns;
}

// The colour of one pixel of the table's window.
FXColor pixelAt(FXCustomTable* table, int x, int y) {
  Display* display = static_cast<Display*>(testApp().getDisplay());
  XImage* image = XGetImage(display, table->id(), x, y, 1, 1, AllPlanes, ZPixmap);
  // 0 is black, which none of the callers expect, so a failed read fails the check.
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return FXRGB((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
}

void paintNow(FXCustomTable* table) {
  // Marks the whole table dirty and repaints it at once. The synchronous flush makes the server
  // hold the drawing before `XGetImage` reads it.
  table->update();
  table->repaint();
  testApp().flush(true);
}

}  // namespace

TEST_F(TableTest, SelectedRowsAreDrawnOnTheSelectionBackground) {
  fill(3);
  table->setSelBackColor(FXRGB(0, 0, 200));
  table->setCellColor(0, 0, FXRGB(255, 255, 255));
  table->setCellColor(1, 0, FXRGB(255, 255, 255));
  // With row 1 empty, the sampled pixel shows only the background.
  table->setItemText(1, 0, "");
  leftClick(1);
  paintNow(table);
  const int x = table->getColumnX(0) + 3;  // left margin: no text there
  // Row 1, clicked, is on the selection colour, while rows 0 and 2 keep their white cell colour.
  EXPECT_EQ(FXRGB(0, 0, 200), pixelAt(table, x, table->getRowY(1) + 3));
  EXPECT_EQ(FXRGB(255, 255, 255), pixelAt(table, x, table->getRowY(0) + 3));
  EXPECT_EQ(FXRGB(255, 255, 255), pixelAt(table, x, table->getRowY(2) + 3));
}

TEST_F(TableTest, TextIsDrawnAtTheRightUnlessTheItemIsJustifiedOtherwise) {
  fill(2);
  table->setTextColor(FXRGB(0, 0, 0));
  table->setCellColor(0, 0, FXRGB(255, 255, 255));
  table->setCellColor(1, 0, FXRGB(255, 255, 255));
  table->setItemText(0, 0, "WWWW");
  table->setItemText(1, 0, "WWWW");
  table->setItemJustify(1, 0, FXCustomTableItem::LEFT);
  paintNow(table);

  // Half the scanned width: right-justified ink must start beyond it and left-justified ink end
  // before it. The 10-pixel limits check that the text sits against the margin.
  const FXint half = (table->getColumnWidth(0) - 4) / 2;
  const std::vector<int> right = inkColumns(table, 0, 0);
  ASSERT_FALSE(right.empty());
  EXPECT_GT(right.front(), half);
  EXPECT_GT(right.back(), table->getColumnWidth(0) - 4 - 10);  // up against the right margin

  const std::vector<int> left = inkColumns(table, 1, 0);
  ASSERT_FALSE(left.empty());
  EXPECT_LT(left.back(), half);
  EXPECT_LT(left.front(), 10);
}

TEST_F(TableTest, TextInAnotherScriptIsMeasuredAndDrawnWithTheFaceChosenForIt) {
  // The library window's table font; kept for the process, as the table
  // may repaint until the fixture deletes it.
  static ScriptFont* const font = [] {
    auto* made = new ScriptFont(&testApp(), "arial", 8, FXFont::Normal, FXFont::Straight);
    made->create();
    return made;
  }();
  const FXString kana = "東京の夜";
  // `fontForText` picks the face that the kana text is drawn with.
  FXFont* face = fontForText(font, kana);
  // The face must be another font with other widths, or the width checks below could not tell the
  // two apart.
  ASSERT_NE(face, font);
  ASSERT_NE(face->getTextWidth("illicit lilt"), font->getTextWidth("illicit lilt"));

  fill(2);
  table->setFont(font);
  table->setColumnWidth(0, 200);
  table->setTextColor(FXRGB(0, 0, 0));
  for (FXint row : {0, 1}) {
    table->setCellColor(row, 0, FXRGB(255, 255, 255));
    table->setItemJustify(row, 0, FXCustomTableItem::LEFT);
  }
  table->setItemText(0, 0, kana);
  table->setItemText(1, 0, "illicit lilt");
  // The kana item is sized by the chosen face, in both width and height, while the Latin item is
  // sized by the table's font.
  EXPECT_EQ(2 + 2 + face->getTextWidth(kana), table->getItem(0, 0)->getWidth(table));
  EXPECT_EQ(2 + 2 + face->getFontHeight(), table->getItem(0, 0)->getHeight(table));
  EXPECT_EQ(2 + 2 + font->getTextWidth("illicit lilt"), table->getItem(1, 0)->getWidth(table));
  paintNow(table);

  // The ink spans the text's width as its face measures it (give or take
  // the first and last letters' side bearings); the Latin cell painted after
  // it is back in the table's own face.
  const std::vector<int> kanaInk = inkColumns(table, 0, 0);
  ASSERT_FALSE(kanaInk.empty());
  // A tolerance of 3 pixels allows for the side bearings of the first and last glyphs; the Latin
  // text is held to 2.
  EXPECT_NEAR(kanaInk.back() - kanaInk.front() + 1, face->getTextWidth(kana), 3);
  const std::vector<int> latinInk = inkColumns(table, 1, 0);
  ASSERT_FALSE(latinInk.empty());
  EXPECT_NEAR(latinInk.back() - latinInk.front() + 1, font->getTextWidth("illicit lilt"), 2);
}
