// Construction, geometry, headers, fonts, colours and options of the table.
#include "FXCustomTable/FXCustomTable.h"

namespace {

const FXint kDefaultColumnWidth = 100;
const FXint kDefaultRowHeight = 20;
// The only option bits that setTableStyle and getTableStyle touch.
const FXuint kStyleMask = TABLE_COL_SIZABLE | TABLE_ROW_SIZABLE | TABLE_NO_COLSELECT | TABLE_NO_ROWSELECT;

// Header items act as buttons unless TABLE_NO_COLSELECT is set, and they are resizable only with
// TABLE_COL_SIZABLE.
FXuint columnHeaderOptions(FXuint tableOptions) {
  FXuint opts = HEADER_HORIZONTAL | HEADER_TRACKING | HEADER_BUTTON | FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_HEIGHT;
  if (tableOptions & TABLE_COL_SIZABLE) opts |= HEADER_RESIZE;
  if (tableOptions & TABLE_NO_COLSELECT) opts &= ~HEADER_BUTTON;
  return opts;
}

// Same rules as columnHeaderOptions, using TABLE_ROW_SIZABLE, TABLE_NO_ROWSELECT and a fixed
// width.
FXuint rowHeaderOptions(FXuint tableOptions) {
  FXuint opts = HEADER_VERTICAL | HEADER_TRACKING | HEADER_BUTTON | FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH;
  if (tableOptions & TABLE_ROW_SIZABLE) opts |= HEADER_RESIZE;
  if (tableOptions & TABLE_NO_ROWSELECT) opts &= ~HEADER_BUTTON;
  return opts;
}

}  // namespace

const FXchar FXCustomTable::csvTypeName[] = "Csv";
// Zero until create registers the drag type; detach sets it back to zero, so the next create
// registers it again.
FXDragType FXCustomTable::csvType = 0;

// Sets every field to zero, null or its default but makes no headers, corner button or font;
// members that use colHeader, rowHeader or font need the other constructor.
FXCustomTable::FXCustomTable()
    : colHeader(nullptr), rowHeader(nullptr), cornerButton(nullptr), font(nullptr), nrows(0), ncols(0),
      visiblerows(0), visiblecols(0), margintop(0), marginbottom(0), marginleft(0), marginright(0),
      textColor(0), baseColor(0), hiliteColor(0), shadowColor(0), borderColor(0), selbackColor(0),
      seltextColor(0), gridColor(0), stippleColor(0), cellBorderColor(0), cellBorderWidth(0),
      cellBackColor{{0, 0}, {0, 0}}, defColWidth(kDefaultColumnWidth), defRowHeight(kDefaultRowHeight),
      hgrid(TRUE), vgrid(TRUE), mode(MOUSE_NONE), grabx(0), graby(0), rowcol(0), drawingItem(nullptr),
      itemlessCells(-1), newItemState(0) {
  flags |= FLAG_ENABLED;
  resetPositions();
}

// Header options come from options, which the FXScrollArea constructor has already set from opts.
// The column header starts kDefaultRowHeight tall and the row header kDefaultColumnWidth wide, and
// both send their messages to this table.
FXCustomTable::FXCustomTable(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                             FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXScrollArea(p, opts, x, y, w, h) {
  colHeader = new FXHeader(this, this, ID_SELECT_COLUMN_INDEX, columnHeaderOptions(options), 0, 0, 0,
                           kDefaultRowHeight, 2, 2, 2, 2);
  rowHeader = new FXHeader(this, this, ID_SELECT_ROW_INDEX, rowHeaderOptions(options), 0, 0,
                           kDefaultColumnWidth, 0, 2, 2, 2, 2);
  // Clicking the top-left corner sends ID_SELECT_ALL to the table.
  cornerButton = new FXButton(this, FXString::null, nullptr, this, ID_SELECT_ALL, FRAME_RAISED | FRAME_THICK, 0,
                              0, 0, 0, 2, 2, 2, 2);
  flags |= FLAG_ENABLED;
  target = tgt;
  message = sel;
  font = getApp()->getNormalFont();
  nrows = ncols = 0;
  visiblerows = visiblecols = 0;
  margintop = pt;
  marginbottom = pb;
  marginleft = pl;
  marginright = pr;
  textColor = getApp()->getForeColor();
  baseColor = getApp()->getBaseColor();
  hiliteColor = getApp()->getHiliteColor();
  shadowColor = getApp()->getShadowColor();
  borderColor = getApp()->getBorderColor();
  selbackColor = getApp()->getSelbackColor();
  seltextColor = getApp()->getSelforeColor();
  gridColor = getApp()->getBaseColor();
  stippleColor = FXRGB(255, 0, 0);
  cellBorderColor = getApp()->getBorderColor();
  cellBorderWidth = 2;
  // All four entries of the 2-by-2 parity table of cell backgrounds start as the application's
  // back colour.
  for (auto& rowColours : cellBackColor) rowColours[0] = rowColours[1] = getApp()->getBackColor();
  defColWidth = kDefaultColumnWidth;
  defRowHeight = kDefaultRowHeight;
  resetPositions();
  hgrid = vgrid = TRUE;
  mode = MOUSE_NONE;
  grabx = graby = rowcol = 0;
  drawingItem = nullptr;
  itemlessCells = -1;
  newItemState = 0;
}

// -1 in every coordinate means no current cell, no anchor and no selection.
void FXCustomTable::resetPositions() {
  current.row = current.col = -1;
  anchor.row = anchor.col = -1;
  selection.fm.row = selection.fm.col = -1;
  selection.to.row = selection.to.col = -1;
}

FXCustomTableItem* FXCustomTable::createItem(const FXString& text, FXIcon* icon, void* ptr) {
  return new FXCustomTableItem(text, icon, ptr);
}

void FXCustomTable::create() {
  FXScrollArea::create();
  // The drag types are static and are registered only while still zero.
  if (!deleteType) deleteType = getApp()->registerDragType(deleteTypeName);
  if (!textType) textType = getApp()->registerDragType(textTypeName);
  if (!csvType) csvType = getApp()->registerDragType(csvTypeName);
  // Items and the font are created after the base window exists.
  for (Cell& each : cells) {
    if (each.item) each.item->create();
  }
  font->create();
}

void FXCustomTable::detach() {
  FXScrollArea::detach();
  for (Cell& each : cells) {
    if (each.item) each.item->detach();
  }
  font->detach();
  csvType = 0;
}

bool FXCustomTable::canFocus() const { return true; }

void FXCustomTable::setFocus() {
  FXScrollArea::setFocus();
  setDefault(TRUE);
}

void FXCustomTable::killFocus() {
  FXScrollArea::killFocus();
  setDefault(MAYBE);
}

void FXCustomTable::recalc() {
  FXScrollArea::recalc();
  flags |= FLAG_RECALC;
}

FXint FXCustomTable::getDefaultWidth() {
  // With no visible column count, the base class picks the width. Otherwise, 5 columns of 100
  // pixels with the vertical grid on give 501, and the row header width is added, plus the scroll
  // bar width unless VSCROLLER_NEVER is set.
  if (visiblecols <= 0) return FXScrollArea::getDefaultWidth();
  FXint w = visiblecols * defColWidth + vgrid;
  // A fixed-width row header counts at its set width, otherwise at its default width; layout and
  // getContentWidth decide the same way.
  w += (rowHeader->getLayoutHints() & LAYOUT_FIX_WIDTH) ? rowHeader->getWidth() : rowHeader->getDefaultWidth();
  if (!(options & VSCROLLER_NEVER)) w += vertical->getDefaultWidth();
  return w;
}

FXint FXCustomTable::getDefaultHeight() {
  // Mirrors getDefaultWidth using rows, the horizontal grid, the column header and the horizontal
  // scroll bar.
  if (visiblerows <= 0) return FXScrollArea::getDefaultHeight();
  FXint h = visiblerows * defRowHeight + hgrid;
  h += (colHeader->getLayoutHints() & LAYOUT_FIX_HEIGHT) ? colHeader->getHeight() : colHeader->getDefaultHeight();
  if (!(options & HSCROLLER_NEVER)) h += horizontal->getDefaultHeight();
  return h;
}

FXint FXCustomTable::getContentWidth() {
  // Sum of all column widths from the header, one pixel for the closing grid line when it is
  // shown, and the row header's width.
  FXint w = colHeader->getTotalSize() + vgrid;
  w += (rowHeader->getLayoutHints() & LAYOUT_FIX_WIDTH) ? rowHeader->getWidth() : rowHeader->getDefaultWidth();
  return w;
}

FXint FXCustomTable::getContentHeight() {
  FXint h = rowHeader->getTotalSize() + hgrid;
  h += (colHeader->getLayoutHints() & LAYOUT_FIX_HEIGHT) ? colHeader->getHeight() : colHeader->getDefaultHeight();
  return h;
}

void FXCustomTable::moveContents(FXint x, FXint y) {
  // The shift is taken before pos_x and pos_y are overwritten. scroll then moves only the part of
  // the window the cells fill, capped at the window's width and height.
  const FXint dx = x - pos_x;
  const FXint dy = y - pos_y;
  pos_x = x;
  pos_y = y;
  colHeader->setPosition(x);
  rowHeader->setPosition(y);
  scroll(colHeader->getX(), rowHeader->getY(), FXMIN(colHeader->getTotalSize() + vgrid, width),
         FXMIN(rowHeader->getTotalSize() + hgrid, height), dx, dy);
}

void FXCustomTable::layout() {
  FXScrollArea::layout();
  // Runs after the base layout so viewport_w and viewport_h are current. The column header sits
  // right of the row header and the row header below the column header; the corner button fills
  // the square they leave, and raising all three keeps them above the cell area.
  const FXint colh =
      (colHeader->getLayoutHints() & LAYOUT_FIX_HEIGHT) ? colHeader->getHeight() : colHeader->getDefaultHeight();
  const FXint roww =
      (rowHeader->getLayoutHints() & LAYOUT_FIX_WIDTH) ? rowHeader->getWidth() : rowHeader->getDefaultWidth();
  colHeader->position(roww, 0, viewport_w - roww, colh);
  rowHeader->position(0, colh, roww, viewport_h - colh);
  cornerButton->position(0, 0, roww, colh);
  cornerButton->raise();
  colHeader->raise();
  rowHeader->raise();
  // One scroll-arrow step moves by the default row height or column width.
  vertical->setLine(defRowHeight);
  horizontal->setLine(defColWidth);
  update();
  flags &= ~FLAG_DIRTY;
}

// x is in table coordinates, but the header expects an offset from its own left edge.
FXint FXCustomTable::colAtX(FXint x) const { return colHeader->getItemAt(x - colHeader->getX()); }

FXint FXCustomTable::rowAtY(FXint y) const { return rowHeader->getItemAt(y - rowHeader->getY()); }

void FXCustomTable::makePositionVisible(FXint r, FXint c) {
  // Does nothing before the window is created.
  if (!xid) return;
  FXint px = pos_x;
  FXint py = pos_y;
  // An out-of-range index leaves that axis alone, so passing -1 for one index scrolls along the
  // other axis only.
  if (0 <= c && c < ncols) {
    const FXint xlo = colHeader->getItemOffset(c) - colHeader->getPosition();
    const FXint xhi = xlo + colHeader->getItemSize(c);
    const FXint visible = viewport_w - colHeader->getX();
    // The right edge is tested first, so a column wider than the view ends with its left edge
    // shown. With xlo 300, xhi 400, visible 250 and px 0, px becomes -150; px + xlo is then 150,
    // and the left test leaves it unchanged.
    if (px + xhi >= visible) px = visible - xhi;
    if (px + xlo <= 0) px = -xlo;
  }
  if (0 <= r && r < nrows) {
    const FXint ylo = rowHeader->getItemOffset(r) - rowHeader->getPosition();
    const FXint yhi = ylo + rowHeader->getItemSize(r);
    const FXint visible = viewport_h - rowHeader->getY();
    if (py + yhi >= visible) py = visible - yhi;
    if (py + ylo <= 0) py = -ylo;
  }
  setPosition(px, py);
}

FXbool FXCustomTable::isItemVisible(FXint r, FXint c) const {
  // Counts as visible when any part of the cell overlaps the area right of the row header and
  // below the column header.
  checkIndex(r, c, "isItemVisible");
  const FXint xl = getColumnX(c) - colHeader->getX();
  const FXint xr = xl + getColumnWidth(c);
  const FXint yt = getRowY(r) - rowHeader->getY();
  const FXint yb = yt + getRowHeight(r);
  return 0 < xr && 0 < yb && xl < viewport_w - colHeader->getX() && yt < viewport_h - rowHeader->getY();
}

void FXCustomTable::setVisibleRows(FXint nvrows) {
  // Negative counts become 0, which hands the default height back to the base class.
  if (nvrows < 0) nvrows = 0;
  if (visiblerows != nvrows) {
    visiblerows = nvrows;
    recalc();
  }
}

void FXCustomTable::setVisibleColumns(FXint nvcols) {
  if (nvcols < 0) nvcols = 0;
  if (visiblecols != nvcols) {
    visiblecols = nvcols;
    recalc();
  }
}

FXbool FXCustomTable::isEditable() const { return (options & TABLE_READONLY) == 0; }

void FXCustomTable::setEditable(FXbool edit) {
  if (edit) options &= ~TABLE_READONLY; else options |= TABLE_READONLY;
}

void FXCustomTable::showHorzGrid(FXbool on) {
  // The grid flags add one pixel each to the content and default sizes, so a change needs a new
  // layout as well as a repaint.
  if (hgrid != on) {
    hgrid = on;
    recalc();
    update();
  }
}

void FXCustomTable::showVertGrid(FXbool on) {
  if (vgrid != on) {
    vgrid = on;
    recalc();
    update();
  }
}

namespace {

// Sets `field` to `value`; when it changed, the table is laid out and repainted again.
void changeAndRelayout(FXCustomTable* table, FXint& field, FXint value) {
  // Returning on an unchanged value spares a layout pass and a repaint.
  if (field == value) return;
  field = value;
  table->recalc();
  table->update();
}

}  // namespace

void FXCustomTable::setMarginTop(FXint pt) { changeAndRelayout(this, margintop, pt); }
void FXCustomTable::setMarginBottom(FXint pb) { changeAndRelayout(this, marginbottom, pb); }
void FXCustomTable::setMarginLeft(FXint pl) { changeAndRelayout(this, marginleft, pl); }
void FXCustomTable::setMarginRight(FXint pr) { changeAndRelayout(this, marginright, pr); }

void FXCustomTable::setColumnHeaderMode(FXuint hint) {
  // Only the LAYOUT_FIX_HEIGHT bit is taken from hint, and the header's other layout hints are
  // kept. With the bit set, layout uses the header's set height, otherwise its default height.
  colHeader->setLayoutHints((colHeader->getLayoutHints() & ~LAYOUT_FIX_HEIGHT) | (hint & LAYOUT_FIX_HEIGHT));
  recalc();
}

FXuint FXCustomTable::getColumnHeaderMode() const { return colHeader->getLayoutHints() & LAYOUT_FIX_HEIGHT; }

void FXCustomTable::setRowHeaderMode(FXuint hint) {
  rowHeader->setLayoutHints((rowHeader->getLayoutHints() & ~LAYOUT_FIX_WIDTH) | (hint & LAYOUT_FIX_WIDTH));
  recalc();
}

FXuint FXCustomTable::getRowHeaderMode() const { return rowHeader->getLayoutHints() & LAYOUT_FIX_WIDTH; }

void FXCustomTable::setColumnHeaderFont(FXFont* fnt) { colHeader->setFont(fnt); }
FXFont* FXCustomTable::getColumnHeaderFont() const { return colHeader->getFont(); }
void FXCustomTable::setRowHeaderFont(FXFont* fnt) { rowHeader->setFont(fnt); }
FXFont* FXCustomTable::getRowHeaderFont() const { return rowHeader->getFont(); }

void FXCustomTable::setColumnHeaderHeight(FXint h) {
  // The stored height matters only while the column header is in LAYOUT_FIX_HEIGHT mode.
  if (colHeader->getHeight() != h) {
    colHeader->setHeight(h);
    recalc();
  }
}

FXint FXCustomTable::getColumnHeaderHeight() const { return colHeader->getHeight(); }

void FXCustomTable::setRowHeaderWidth(FXint w) {
  // Likewise used only in LAYOUT_FIX_WIDTH mode.
  if (rowHeader->getWidth() != w) {
    rowHeader->setWidth(w);
    recalc();
  }
}

FXint FXCustomTable::getRowHeaderWidth() const { return rowHeader->getWidth(); }

FXint FXCustomTable::getColumnX(FXint col) const { return colHeader->getX() + colHeader->getItemOffset(col); }

FXint FXCustomTable::getRowY(FXint row) const { return rowHeader->getY() + rowHeader->getItemOffset(row); }

void FXCustomTable::setColumnWidth(FXint col, FXint cwidth) {
  // A width change alters the content size, so it needs a new layout as well as a repaint.
  if (colHeader->getItemSize(col) != cwidth) {
    colHeader->setItemSize(col, cwidth);
    recalc();
    update();
  }
}

FXint FXCustomTable::getColumnWidth(FXint col) const { return colHeader->getItemSize(col); }

void FXCustomTable::setRowHeight(FXint row, FXint rheight) {
  if (rowHeader->getItemSize(row) != rheight) {
    rowHeader->setItemSize(row, rheight);
    recalc();
    update();
  }
}

FXint FXCustomTable::getRowHeight(FXint row) const { return rowHeader->getItemSize(row); }

void FXCustomTable::setDefColumnWidth(FXint cwidth) {
  // Existing columns keep their widths; the default feeds getDefaultWidth and the horizontal
  // scroll step set in layout.
  if (defColWidth != cwidth) {
    defColWidth = cwidth;
    recalc();
  }
}

void FXCustomTable::setDefRowHeight(FXint rheight) {
  if (defRowHeight != rheight) {
    defRowHeight = rheight;
    recalc();
  }
}

void FXCustomTable::setColumnText(FXint index, const FXString& text) { colHeader->setItemText(index, text); }
FXString FXCustomTable::getColumnText(FXint index) const { return colHeader->getItemText(index); }
void FXCustomTable::setRowText(FXint index, const FXString& text) { rowHeader->setItemText(index, text); }
FXString FXCustomTable::getRowText(FXint index) const { return rowHeader->getItemText(index); }
void FXCustomTable::setColumnIcon(FXint index, FXIcon* icon) { colHeader->setItemIcon(index, icon); }
FXIcon* FXCustomTable::getColumnIcon(FXint index) const { return colHeader->getItemIcon(index); }
void FXCustomTable::setRowIcon(FXint index, FXIcon* icon) { rowHeader->setItemIcon(index, icon); }
FXIcon* FXCustomTable::getRowIcon(FXint index) const { return rowHeader->getItemIcon(index); }
void FXCustomTable::setColumnJustify(FXint index, FXuint justify) { colHeader->setItemJustify(index, justify); }
FXuint FXCustomTable::getColumnJustify(FXint index) const { return colHeader->getItemJustify(index); }
void FXCustomTable::setRowJustify(FXint index, FXuint justify) { rowHeader->setItemJustify(index, justify); }
FXuint FXCustomTable::getRowJustify(FXint index) const { return rowHeader->getItemJustify(index); }

void FXCustomTable::setFont(FXFont* fnt) {
  // A null font is reported through fxerror.
  if (!fnt) fxerror("%s::setFont: NULL font specified.\n", getClassName());
  if (font != fnt) {
    font = fnt;
    recalc();
    update();
  }
}

namespace {

// Colours do not affect geometry, so only a repaint follows, and none at all when the value is
// unchanged.
void changeColour(FXCustomTable* table, FXColor& field, FXColor value) {
  if (field == value) return;
  field = value;
  table->update();
}

}  // namespace

void FXCustomTable::setTextColor(FXColor clr) { changeColour(this, textColor, clr); }
void FXCustomTable::setBaseColor(FXColor clr) { changeColour(this, baseColor, clr); }
void FXCustomTable::setHiliteColor(FXColor clr) { changeColour(this, hiliteColor, clr); }
void FXCustomTable::setShadowColor(FXColor clr) { changeColour(this, shadowColor, clr); }
void FXCustomTable::setBorderColor(FXColor clr) { changeColour(this, borderColor, clr); }
void FXCustomTable::setSelBackColor(FXColor clr) { changeColour(this, selbackColor, clr); }
void FXCustomTable::setSelTextColor(FXColor clr) { changeColour(this, seltextColor, clr); }
void FXCustomTable::setGridColor(FXColor clr) { changeColour(this, gridColor, clr); }
void FXCustomTable::setStippleColor(FXColor clr) { changeColour(this, stippleColor, clr); }
void FXCustomTable::setCellBorderColor(FXColor clr) { changeColour(this, cellBorderColor, clr); }

// Colours are kept per row and column parity, not per cell: setCellColor(3, 4, c) sets entry
// [1][0] and so changes every cell with an odd row and an even column.
void FXCustomTable::setCellColor(FXint r, FXint c, FXColor clr) { changeColour(this, cellBackColor[r & 1][c & 1], clr); }

FXColor FXCustomTable::getCellColor(FXint r, FXint c) const { return cellBackColor[r & 1][c & 1]; }

void FXCustomTable::setCellBorderWidth(FXint borderwidth) {
  if (cellBorderWidth != borderwidth) {
    cellBorderWidth = borderwidth;
    update();
  }
}

void FXCustomTable::setTableStyle(FXuint style) {
  // Bits of style outside kStyleMask are ignored, and the other bits of options are kept.
  const FXuint opts = (options & ~kStyleMask) | (style & kStyleMask);
  if (options == opts) return;
  options = opts;
  // Only these bits of the recomputed header options are passed on, so the headers' frame and
  // layout bits are not part of the new style.
  const FXuint headerBits = HEADER_BUTTON | HEADER_RESIZE | HEADER_TRACKING | HEADER_VERTICAL;
  colHeader->setHeaderStyle(columnHeaderOptions(options) & headerBits);
  rowHeader->setHeaderStyle(rowHeaderOptions(options) & headerBits);
  recalc();
}

FXuint FXCustomTable::getTableStyle() const { return options & kStyleMask; }

FXCustomTable::~FXCustomTable() {
  // The autoscroll timeout is removed first so it cannot fire during teardown.
  getApp()->removeTimeout(this, ID_AUTOSCROLL);
  deleteAllItems();
  delete drawingItem;
  drawingItem = nullptr;
  // The headers, corner button and font are only forgotten here, not deleted.
  colHeader = rowHeader = nullptr;
  cornerButton = nullptr;
  font = nullptr;
}
