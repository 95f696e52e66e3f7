// Row selection with the mouse: clicks, Shift ranges, dragging with
// auto-scroll, the right button and what the target is told.
#include "TableHarness.h"

#include <chrono>
#include <thread>

namespace {

using Rows = std::vector<FXint>;

Rows range(FXint first, FXint last) {
  Rows rows;
  for (FXint r = first; r <= last; r++) rows.push_back(r);
  return rows;
}

}  // namespace

TEST_F(TableTest, ClickOnAnyColumnSelectsTheWholeRowAndMakesColumnZeroCurrent) {
  fill(8);
  for (FXint col : {0, 3, 5}) {
    SCOPED_TRACE(col);
    recorder.clear();
    EXPECT_EQ(1, leftClick(3, col));
    EXPECT_EQ(Rows{3}, selectedRows());
    EXPECT_EQ(Rows{3}, rowsDrawnSelected());
    EXPECT_EQ(3, table->getCurrentRow());
    EXPECT_EQ(0, table->getCurrentColumn());
    EXPECT_EQ(3, table->getAnchorRow());
    // The target learns of the click and the command with the current cell.
    EXPECT_EQ(3, recorder.last(SEL_CLICKED).pos.row);
    EXPECT_EQ(0, recorder.last(SEL_COMMAND).pos.col);
  }
}

TEST_F(TableTest, ClickBelowTheLastRowOrInTheHeaderChangesNothing) {
  fill(5);
  leftClick(1, 2);
  recorder.clear();
  EXPECT_EQ(0, press(SEL_LEFTBUTTONPRESS, columnMiddle(1), rowMiddle(7)));
  press(SEL_LEFTBUTTONRELEASE, columnMiddle(1), rowMiddle(7));
  EXPECT_EQ(0, press(SEL_LEFTBUTTONPRESS, columnMiddle(1), 5));  // on the column header line
  press(SEL_LEFTBUTTONRELEASE, columnMiddle(1), 5);
  EXPECT_EQ(Rows{1}, selectedRows());
  EXPECT_EQ(1, table->getCurrentRow());
  EXPECT_EQ(0, recorder.count(SEL_CHANGED));
  EXPECT_EQ(0, recorder.count(SEL_DESELECTED));
}

TEST_F(TableTest, ClickInATableWithoutColumnsChangesNothing) {
  table->setTableSize(4, 0);
  settle();
  EXPECT_EQ(0, press(SEL_LEFTBUTTONPRESS, 50, rowMiddle(1)));
  press(SEL_LEFTBUTTONRELEASE, 50, rowMiddle(1));
  EXPECT_EQ(-1, table->getCurrentRow());
  EXPECT_EQ(-1, table->getSelStartRow());
}

TEST_F(TableTest, ShiftClickSelectsFromTheAnchorOrFromTheFirstRowWhenThereIsNone) {
  fill(12);
  // Rows just replaced: no anchor, so the range starts at row 0.
  ASSERT_EQ(-1, table->getAnchorRow());
  leftClick(4, 2, SHIFTMASK);
  EXPECT_EQ(range(0, 4), selectedRows());
  EXPECT_EQ(4, table->getAnchorRow());
  EXPECT_EQ(4, table->getCurrentRow());

  leftClick(7);
  leftClick(3, 1, SHIFTMASK);
  EXPECT_EQ(range(3, 7), selectedRows());
  EXPECT_EQ(range(3, 7), rowsDrawnSelected());
  EXPECT_EQ(7, table->getAnchorRow());
  EXPECT_EQ(3, table->getCurrentRow());
}

TEST_F(TableTest, ControlClickActsAsAPlainClick) {
  fill(12);
  leftClick(2);
  leftClick(5, 0, SHIFTMASK);
  leftClick(8, 0, CONTROLMASK);
  EXPECT_EQ(Rows{8}, selectedRows());
  EXPECT_EQ(Rows{8}, rowsDrawnSelected());
}

TEST_F(TableTest, DoubleClickIsReportedWithTheCurrentCell) {
  fill(6);
  leftClick(2);
  leftClick(2, 4, 0, 2);
  const RecordedMessage doubleClick = recorder.last(SEL_DOUBLECLICKED);
  EXPECT_EQ(2, doubleClick.pos.row);
  EXPECT_EQ(0, doubleClick.pos.col);
}

TEST_F(TableTest, TargetThatTakesTheLeftReleaseGetsNoClick) {
  fill(6);
  recorder.takenTypes = {SEL_LEFTBUTTONRELEASE};
  leftClick(2);
  EXPECT_EQ(1, recorder.count(SEL_LEFTBUTTONRELEASE));
  EXPECT_EQ(0, recorder.count(SEL_CLICKED));
  EXPECT_EQ(0, recorder.count(SEL_COMMAND));
  EXPECT_EQ(Rows{2}, selectedRows());  // the press itself was the table's
}

TEST_F(TableTest, DraggingPastTheBottomEdgeScrollsAndExtendsTheSelectionFromTheFirstRow) {
  fill(60);
  ASSERT_EQ(1, press(SEL_LEFTBUTTONPRESS, columnMiddle(1), rowMiddle(2)));
  // Inside the rows first: the selection follows the pointer row by row.
  static FXEvent motion;  // auto-scroll keeps a pointer to the event it was started with
  motion = FXEvent{};
  motion.type = SEL_MOTION;
  motion.win_x = columnMiddle(1);
  motion.win_y = rowMiddle(5);
  motion.state = LEFTBUTTONMASK;
  table->handle(table, FXSEL(SEL_MOTION, 0), &motion);
  EXPECT_EQ(range(2, 5), selectedRows());
  EXPECT_EQ(5, table->getCurrentRow());

  // Then below the bottom edge: the table scrolls by itself and keeps extending.
  motion.win_y = table->getHeight() + 10;
  table->handle(table, FXSEL(SEL_MOTION, 0), &motion);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until && table->getCurrentRow() < 30) {
    testApp().runOneEvent(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  press(SEL_LEFTBUTTONRELEASE, motion.win_x, motion.win_y);
  const FXint reached = table->getCurrentRow();
  EXPECT_LT(table->getYPosition(), 0);
  EXPECT_GT(reached, 12);
  EXPECT_EQ(range(2, reached), selectedRows());
  EXPECT_EQ(range(2, reached), rowsDrawnSelected());
  EXPECT_EQ(2, table->getAnchorRow());

  // After the release, motion does nothing.
  motion.win_y = rowMiddle(3);
  EXPECT_EQ(0, table->handle(table, FXSEL(SEL_MOTION, 0), &motion));
  EXPECT_EQ(range(2, reached), selectedRows());
}

TEST_F(TableTest, RightButtonLeavesTheSelectionToTheTargetAndDragsToScroll) {
  fill(60);
  leftClick(3);
  leftClick(5, 0, SHIFTMASK);
  for (FXint row : {4, 9}) {  // inside and outside the selection
    SCOPED_TRACE(row);
    recorder.clear();
    table->setPosition(0, 0);
    EXPECT_EQ(1, press(SEL_RIGHTBUTTONPRESS, columnMiddle(2), rowMiddle(row)));
    EXPECT_EQ(1, recorder.count(SEL_RIGHTBUTTONPRESS));
    EXPECT_EQ(range(3, 5), selectedRows());
    EXPECT_EQ(5, table->getCurrentRow());

    // Nobody took the press, so dragging scrolls the rows with the pointer.
    FXEvent motion{};
    motion.win_x = columnMiddle(2);
    motion.win_y = rowMiddle(row) - 60;
    EXPECT_EQ(1, table->handle(table, FXSEL(SEL_MOTION, 0), &motion));
    EXPECT_EQ(-60, table->getYPosition());
    EXPECT_EQ(1, press(SEL_RIGHTBUTTONRELEASE, motion.win_x, motion.win_y));
    EXPECT_EQ(1, recorder.count(SEL_RIGHTBUTTONRELEASE));
    EXPECT_EQ(0, table->handle(table, FXSEL(SEL_MOTION, 0), &motion));
  }
}

TEST_F(TableTest, RightPressTakenByTheTargetDoesNotScroll) {
  fill(60);
  recorder.takenTypes = {SEL_RIGHTBUTTONPRESS, SEL_RIGHTBUTTONRELEASE};
  EXPECT_EQ(1, press(SEL_RIGHTBUTTONPRESS, columnMiddle(0), rowMiddle(6)));
  FXEvent motion{};
  motion.win_x = columnMiddle(0);
  motion.win_y = rowMiddle(1);
  EXPECT_EQ(0, table->handle(table, FXSEL(SEL_MOTION, 0), &motion));
  EXPECT_EQ(0, table->getYPosition());
  EXPECT_EQ(1, press(SEL_RIGHTBUTTONRELEASE, motion.win_x, motion.win_y));
  EXPECT_EQ(1, recorder.count(SEL_RIGHTBUTTONRELEASE));
  EXPECT_EQ(-1, table->getSelStartRow());
}
