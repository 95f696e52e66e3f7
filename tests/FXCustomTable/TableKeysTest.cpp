// Keyboard: row moves, Ctrl+A, and the keys handed to the target as the
// commands ID_LAST (Return), ID_LAST+1 (Tab, Ctrl+F) and ID_LAST+2 (typing).
#include "TableHarness.h"

#include <fxkeys.h>

namespace {

using Rows = std::vector<FXint>;

// Ids of the commands the table sends for keys it passes on; `recorder.count(SEL_COMMAND, id)`
// counts each apart from the SEL_COMMAND messages the table sends with its own id.
const FXuint kReturnCommand = FXCustomTable::ID_LAST;
const FXuint kFocusSearchCommand = FXCustomTable::ID_LAST + 1;
const FXuint kTypeAheadCommand = FXCustomTable::ID_LAST + 2;

// One scenario: a fresh table of `rows` rows, a click on `startRow`, then every key in `keys`
// pressed with `state`. The expectations are the current row and the selected range
// `expectedFirst`..`expectedLast`, inclusive.
struct RowMoveCase {
  const char* name;
  FXint rows;
  FXint startRow;  // clicked first: current row and anchor
  std::vector<FXuint> keys;
  FXuint state;
  FXint expectedCurrent;
  FXint expectedFirst;
  FXint expectedLast;
};

}  // namespace

// Worked case "Shift+Up past the anchor and back": the anchor is 4, Down selects 4..5, Up shrinks
// it to 4, and a second Up grows it to 3..4, leaving row 3 current. In forty rows a page is ten
// rows (0→10, 15→5), and it is clamped at either end.
TEST_F(TableTest, RowMovingKeys) {
  const RowMoveCase cases[] = {
      {"Up on the first row", 5, 0, {KEY_Up}, 0, 0, 0, 0},
      {"Down on the last row", 5, 4, {KEY_Down}, 0, 4, 4, 4},
      {"Down", 5, 1, {KEY_Down}, 0, 2, 2, 2},
      {"keypad Down", 5, 1, {KEY_KP_Down}, 0, 2, 2, 2},
      {"Page Down in five rows", 5, 0, {KEY_Page_Down}, 0, 4, 4, 4},
      {"Page Down in forty rows", 40, 0, {KEY_Page_Down}, 0, 10, 10, 10},
      {"Page Up from 15", 40, 15, {KEY_KP_Page_Up}, 0, 5, 5, 5},
      {"Page Up from 3", 40, 3, {KEY_Page_Up}, 0, 0, 0, 0},
      {"Home", 40, 7, {KEY_Home}, 0, 0, 0, 0},
      {"End", 40, 2, {KEY_KP_End}, 0, 39, 39, 39},
      {"Shift+Down twice", 10, 4, {KEY_Down, KEY_Down}, SHIFTMASK, 6, 4, 6},
      {"Shift+Up twice", 10, 4, {KEY_Up, KEY_Up}, SHIFTMASK, 2, 2, 4},
      {"Shift+Up past the anchor and back", 10, 4, {KEY_Down, KEY_Up, KEY_Up}, SHIFTMASK, 3, 3, 4},
      {"Shift+End", 10, 4, {KEY_End}, SHIFTMASK, 9, 4, 9},
  };
  for (const RowMoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // `fill` replaces the rows, so each case starts with no selection and no anchor left by the
    // case before it.
    fill(c.rows);
    // Clicking column 3 still makes column 0 current, so the column check below holds whatever key
    // follows.
    leftClick(c.startRow, 3);
    // Every key must be claimed (1), even when it cannot move, as with Up on row 0 or Down on the
    // last row.
    for (FXuint code : c.keys) EXPECT_EQ(1, key(code, c.state));
    EXPECT_EQ(c.expectedCurrent, table->getCurrentRow());
    EXPECT_EQ(0, table->getCurrentColumn());
    Rows expected;
    for (FXint r = c.expectedFirst; r <= c.expectedLast; r++) expected.push_back(r);
    // The selection and the items' SELECTED marks are checked separately, so they must agree.
    EXPECT_EQ(expected, selectedRows());
    EXPECT_EQ(expected, rowsDrawnSelected());
  }
}

TEST_F(TableTest, ControlASelectsEveryCell) {
  fill(7);
  leftClick(2);
  // The text is the control character Ctrl+A produces; no type-ahead command may come of it.
  EXPECT_EQ(1, key(KEY_a, CONTROLMASK, "\x01"));
  // All six columns selected in a seven-row table means every cell is selected.
  for (FXint c = 0; c < 6; c++) EXPECT_TRUE(table->isColumnSelected(c)) << c;
  EXPECT_EQ(7u, rowsDrawnSelected().size());
  EXPECT_EQ(0, recorder.count(SEL_COMMAND, kTypeAheadCommand));
}

TEST_F(TableTest, KeysTheTableLeavesAlone) {
  struct Case {
    const char* name;
    FXuint code;
    FXuint state;
    const char* text;
  } cases[] = {
      {"Ctrl+C", KEY_c, CONTROLMASK, "\x03"},
      {"Ctrl+x with text", KEY_x, CONTROLMASK, "x"},
      {"Alt+a", KEY_a, ALTMASK, "a"},
      {"Left", KEY_Left, 0, ""},
      {"Right", KEY_Right, 0, ""},
      {"keypad Left", KEY_KP_Left, 0, ""},
      {"Escape", KEY_Escape, 0, "\x1b"},
      {"Shift alone", KEY_Shift_L, SHIFTMASK, ""},
  };
  // Rows 1..3 are selected, with anchor 1 and current row 3; each key below must return 0 and
  // leave this untouched.
  fill(6);
  leftClick(1);
  leftClick(3, 0, SHIFTMASK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.clear();
    EXPECT_EQ(0, key(c.code, c.state, c.text));
    EXPECT_EQ((Rows{1, 2, 3}), selectedRows());
    EXPECT_EQ(3, table->getCurrentRow());
    EXPECT_EQ(0, table->getCurrentColumn());
    EXPECT_EQ(0, recorder.count(SEL_DESELECTED));
  }
}

// Return and keypad Enter each send one ID_LAST command with no data, and neither of them touches
// the selection.
TEST_F(TableTest, ReturnSendsTheFirstCommandAndKeepsTheSelection) {
  fill(6);
  leftClick(2);
  for (FXuint code : {KEY_Return, KEY_KP_Enter}) {
    recorder.clear();
    EXPECT_EQ(1, key(code, 0, "\r"));
    ASSERT_EQ(1, recorder.count(SEL_COMMAND, kReturnCommand));
    EXPECT_FALSE(recorder.last(SEL_COMMAND, kReturnCommand).hasData);
    EXPECT_EQ(Rows{2}, selectedRows());
  }
}

TEST_F(TableTest, TabAndControlFClearTheSelectionAndAskForTheSearchField) {
  struct Case {
    const char* name;
    FXuint code;
    FXuint state;
    const char* text;
  } cases[] = {{"Tab", KEY_Tab, 0, "\t"}, {"Ctrl+F", KEY_F, CONTROLMASK | SHIFTMASK, "\x06"},
               {"Ctrl+f", KEY_f, CONTROLMASK, "\x06"}};
  fill(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The selection is rebuilt each round because the previous key cleared it.
    leftClick(1);
    leftClick(2, 0, SHIFTMASK);
    recorder.clear();
    EXPECT_EQ(1, key(c.code, c.state, c.text));
    EXPECT_EQ(-1, table->getSelStartRow());
    EXPECT_TRUE(rowsDrawnSelected().empty());
    // 12 is the two selected rows times six columns, one SEL_DESELECTED for each cell.
    EXPECT_EQ(12, recorder.count(SEL_DESELECTED));  // two rows of six cells, reported
    ASSERT_EQ(1, recorder.count(SEL_COMMAND, kFocusSearchCommand));
    // The command's event carries the key's text, so the target can tell Tab from Ctrl+F.
    EXPECT_EQ(FXString(c.text), recorder.last(SEL_COMMAND, kFocusSearchCommand).eventText);
  }
}

TEST_F(TableTest, TabKeepsTheFocusInTheTable) {
  // Another control that could take the focus, as in the library window.
  auto* field = new FXTextField(testWindow(), 10);
  field->create();
  fill(4);
  leftClick(1);
  ASSERT_EQ(table, testWindow()->getFocus());
  FXEvent event{};
  event.type = SEL_KEYPRESS;
  event.code = KEY_Tab;
  event.text = "\t";
  // Delivered like a real key press: to the window, which passes it down its focus chain.
  EXPECT_EQ(1, testWindow()->handle(&testApp(), FXSEL(SEL_KEYPRESS, 0), &event));
  EXPECT_EQ(table, testWindow()->getFocus());
  EXPECT_EQ(1, recorder.count(SEL_COMMAND, kFocusSearchCommand));
  delete field;
}

// Each round clicks row 4 again, since the previous printable key cleared the selection.
TEST_F(TableTest, PrintableKeyClearsTheSelectionAndStartsTypeAhead) {
  fill(6);
  // The last text is more than one byte long, so the test checks that a multi-byte key text is
  // passed through whole.
  for (const char* text : {"k", "A", "7", " ", "\xc3\xa9"}) {
    SCOPED_TRACE(text);
    leftClick(4);
    recorder.clear();
    EXPECT_EQ(1, key(KEY_A, SHIFTMASK, text));  // the code plays no part; the text decides
    EXPECT_EQ(-1, table->getSelStartRow());
    ASSERT_EQ(1, recorder.count(SEL_COMMAND, kTypeAheadCommand));
    EXPECT_EQ(FXString(text), recorder.last(SEL_COMMAND, kTypeAheadCommand).eventText);
  }
}

TEST_F(TableTest, TargetSeesKeysFirstAndMayTakeThem) {
  fill(6);
  leftClick(1);
  // The target claims every key press, so the table must not move (the current row stays 1) even
  // though `key` still returns 1. The release sent by `key` reaches the target too.
  recorder.takenTypes = {SEL_KEYPRESS};
  EXPECT_EQ(1, key(KEY_Down));
  EXPECT_EQ(1, table->getCurrentRow());
  EXPECT_EQ(1, recorder.count(SEL_KEYPRESS));
  EXPECT_EQ(1, recorder.count(SEL_KEYRELEASE));
}

TEST_F(TableTest, HeaderAndCornerCommandsSelectRowsAndEverything) {
  fill(5);
  // The row index travels as a pointer-sized integer in the message data.
  table->handle(table, FXSEL(SEL_COMMAND, FXCustomTable::ID_SELECT_ROW_INDEX), reinterpret_cast<void*>(FXival(3)));
  EXPECT_EQ(Rows{3}, selectedRows());
  table->handle(table, FXSEL(SEL_COMMAND, FXCustomTable::ID_SELECT_ALL), nullptr);
  EXPECT_EQ((Rows{0, 1, 2, 3, 4}), selectedRows());
  table->handle(table, FXSEL(SEL_COMMAND, FXCustomTable::ID_DESELECT_ALL), nullptr);
  EXPECT_EQ(-1, table->getSelStartRow());
  // 30 is five rows of six cells, each reported once when DESELECT_ALL clears the whole table.
  EXPECT_EQ(30, recorder.count(SEL_DESELECTED));
}

TEST_F(TableTest, ColumnTitlesDoNotSelectWithNoColumnSelect) {
  fill(4);
  FXHeader* header = table->getColumnHeader();
  FXEvent click{};
  // The header is sent press and release directly; on the fixture's table, which is set up without
  // column selection, this must select nothing.
  click.win_x = 50;  // inside the first title, away from its edges
  click.win_y = HEADER_HEIGHT / 2;
  click.code = LEFTBUTTON;
  click.click_count = 1;
  header->handle(header, FXSEL(SEL_LEFTBUTTONPRESS, 0), &click);
  header->handle(header, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &click);
  EXPECT_EQ(-1, table->getSelStartRow());

  // The same click on a table that allows column selection selects the column.
  auto* other = new FXCustomTable(testWindow(), nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  other->setTableSize(4, 3);
  other->create();
  settle();
  FXHeader* otherHeader = other->getColumnHeader();
  otherHeader->handle(otherHeader, FXSEL(SEL_LEFTBUTTONPRESS, 0), &click);
  otherHeader->handle(otherHeader, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &click);
  EXPECT_TRUE(other->isColumnSelected(0));
  EXPECT_FALSE(other->isColumnSelected(1));
  delete other;
}
