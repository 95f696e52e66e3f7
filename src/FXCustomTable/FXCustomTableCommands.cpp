// The table's own commands: moving the current cell, marking and extending,
// selecting, the clipboard, grid lines and row and column editing.
#include "FXCustomTable/FXCustomTable.h"

// ---------------------------------------------------------------------------
// Movement, mark and extend

long FXCustomTable::onCmdMoveUp(FXObject*, FXSelector, void*) {
  // Moving up from the top row leaves the current cell where it is but still scrolls it into view.
  // Every move handler here ends that way.
  if (current.row >= 1) setCurrentItem(current.row - 1, current.col, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMoveDown(FXObject*, FXSelector, void*) {
  if (current.row < nrows - 1) setCurrentItem(current.row + 1, current.col, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMoveTop(FXObject*, FXSelector, void*) {
  // Top, bottom, home and end jump straight to the first or last row or column of the current line
  // and notify the target.
  setCurrentItem(0, current.col, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMoveBottom(FXObject*, FXSelector, void*) {
  setCurrentItem(nrows - 1, current.col, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMovePageDown(FXObject*, FXSelector, void*) {
  // Page moves go PAGE_ROWS rows at a time and clamp to the first or last row rather than stopping
  // short of the edge.
  setCurrentItem(FXMIN(current.row + PAGE_ROWS, nrows - 1), current.col, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMovePageUp(FXObject*, FXSelector, void*) {
  setCurrentItem(FXMAX(current.row - PAGE_ROWS, 0), current.col, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMoveLeft(FXObject*, FXSelector, void*) {
  if (current.col >= 1) setCurrentItem(current.row, current.col - 1, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMoveRight(FXObject*, FXSelector, void*) {
  if (current.col < ncols - 1) setCurrentItem(current.row, current.col + 1, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMoveHome(FXObject*, FXSelector, void*) {
  setCurrentItem(current.row, 0, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMoveEnd(FXObject*, FXSelector, void*) {
  setCurrentItem(current.row, ncols - 1, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdMark(FXObject*, FXSelector, void*) {
  // The anchor is the fixed corner that extendSelection later selects from.
  setAnchorItem(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdExtend(FXObject*, FXSelector, void*) {
  // Selects the rectangle from the anchor to the current cell.
  extendSelection(current.row, current.col, TRUE);
  return 1;
}

// ---------------------------------------------------------------------------
// Selection commands

long FXCustomTable::onCmdSelectColumnIndex(FXObject*, FXSelector, void* ptr) {
  // The column index arrives in the pointer argument itself, cast through FXival, not as a pointer
  // to data. The selection runs from row 0 to the last row.
  const FXint col = static_cast<FXint>(reinterpret_cast<FXival>(ptr));
  setAnchorItem(0, col);
  extendSelection(nrows - 1, col, TRUE);
  return 1;
}

long FXCustomTable::onCmdSelectRowIndex(FXObject*, FXSelector, void* ptr) {
  const FXint row = static_cast<FXint>(reinterpret_cast<FXival>(ptr));
  setAnchorItem(row, 0);
  extendSelection(row, ncols - 1, TRUE);
  return 1;
}

long FXCustomTable::onCmdSelectColumn(FXObject*, FXSelector, void*) {
  // Option flags can rule out whole-column and whole-row selection. The command is then ignored
  // but still counts as handled.
  if (!(options & TABLE_NO_COLSELECT)) selectColumn(current.col, TRUE);
  return 1;
}

long FXCustomTable::onCmdSelectRow(FXObject*, FXSelector, void*) {
  if (!(options & TABLE_NO_ROWSELECT)) selectRow(current.row, TRUE);
  return 1;
}

long FXCustomTable::onCmdSelectCell(FXObject*, FXSelector, void*) {
  // Placing the anchor and the extension on the same cell selects that cell alone.
  setAnchorItem(current.row, current.col);
  extendSelection(current.row, current.col, TRUE);
  return 1;
}

long FXCustomTable::onCmdSelectAll(FXObject*, FXSelector, void*) {
  setAnchorItem(0, 0);
  extendSelection(nrows - 1, ncols - 1, TRUE);
  return 1;
}

long FXCustomTable::onCmdDeselectAll(FXObject*, FXSelector, void*) {
  killSelection(TRUE);
  return 1;
}

long FXCustomTable::onUpdHaveSelection(FXObject* sender, FXSelector, void*) {
  // Enables the sender (cut, copy and delete in the message map) only while something is selected.
  sender->handle(this, FXSEL(SEL_COMMAND, isAnythingSelected() ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXCustomTable::onCmdCopySel(FXObject*, FXSelector, void*) {
  if (!isAnythingSelected()) return 1;
  FXDragType types[] = {stringType, textType, utf8Type, csvType};
  // The text is taken now, once the clipboard is acquired, so later edits to the cells do not
  // change what gets pasted. onClipboardRequest serves clipped in the four offered types.
  if (acquireClipboard(types, ARRAYNUMBER(types))) {
    extractText(clipped, selection.fm.row, selection.to.row, selection.fm.col, selection.to.col);
  }
  return 1;
}

long FXCustomTable::onCmdCutSel(FXObject* sender, FXSelector sel, void* ptr) {
  // A read-only table beeps and keeps its cells.
  if (!isEditable()) {
    getApp()->beep();
    return 1;
  }
  if (!isAnythingSelected()) return 1;
  // The copy runs before clearRange so the clipboard gets the text before the cells are emptied.
  onCmdCopySel(sender, sel, ptr);
  clearRange(selection.fm.row, selection.to.row, selection.fm.col, selection.to.col, TRUE);
  return 1;
}

long FXCustomTable::onCmdDeleteSel(FXObject*, FXSelector, void*) {
  if (!isEditable()) {
    getApp()->beep();
    return 1;
  }
  // Works like cut but without the copy, and sends the target the notifications from clearRange.
  if (isAnythingSelected()) clearRange(selection.fm.row, selection.to.row, selection.fm.col, selection.to.col, TRUE);
  return 1;
}

// ---------------------------------------------------------------------------
// Grid, editable, row and column commands

long FXCustomTable::onCmdHorzGrid(FXObject*, FXSelector, void*) {
  showHorzGrid(!hgrid);
  return 1;
}

long FXCustomTable::onUpdHorzGrid(FXObject* sender, FXSelector, void*) {
  sender->handle(this, FXSEL(SEL_COMMAND, hgrid ? ID_CHECK : ID_UNCHECK), nullptr);
  return 1;
}

long FXCustomTable::onCmdVertGrid(FXObject*, FXSelector, void*) {
  showVertGrid(!vgrid);
  return 1;
}

long FXCustomTable::onUpdVertGrid(FXObject* sender, FXSelector, void*) {
  sender->handle(this, FXSEL(SEL_COMMAND, vgrid ? ID_CHECK : ID_UNCHECK), nullptr);
  return 1;
}

long FXCustomTable::onCmdToggleEditable(FXObject*, FXSelector, void*) {
  setEditable(!isEditable());
  return 1;
}

long FXCustomTable::onUpdToggleEditable(FXObject* sender, FXSelector, void*) {
  sender->handle(this, FXSEL(SEL_COMMAND, isEditable() ? ID_CHECK : ID_UNCHECK), nullptr);
  return 1;
}

long FXCustomTable::onUpdEditable(FXObject* sender, FXSelector, void*) {
  sender->handle(this, FXSEL(SEL_COMMAND, isEditable() ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXCustomTable::onCmdDeleteColumn(FXObject*, FXSelector, void*) {
  // Nothing happens without a current column. After the removal, the current column has been moved
  // onto a remaining one, and that column is scrolled into view.
  if (!isEditable() || current.col < 0) return 1;
  removeColumns(current.col, 1, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onUpdDeleteColumn(FXObject* sender, FXSelector, void*) {
  // Enabled only for an editable table whose current column is in range.
  const bool possible = isEditable() && 0 <= current.col && current.col < ncols;
  sender->handle(this, FXSEL(SEL_COMMAND, possible ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXCustomTable::onCmdDeleteRow(FXObject*, FXSelector, void*) {
  if (!isEditable() || current.row < 0) return 1;
  removeRows(current.row, 1, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onUpdDeleteRow(FXObject* sender, FXSelector, void*) {
  const bool possible = isEditable() && 0 <= current.row && current.row < nrows;
  sender->handle(this, FXSEL(SEL_COMMAND, possible ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXCustomTable::onCmdInsertColumn(FXObject*, FXSelector, void*) {
  if (!isEditable()) return 1;
  // With no current column, the new column is appended. Otherwise it goes before the current
  // column, which shifts right along with its contents. In a table with no columns, the current
  // column becomes 0.
  insertColumns(current.col < 0 ? ncols : current.col, 1, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}

long FXCustomTable::onCmdInsertRow(FXObject*, FXSelector, void*) {
  if (!isEditable()) return 1;
  // Works the same as inserting a column, applied to rows.
  insertRows(current.row < 0 ? nrows : current.row, 1, TRUE);
  makePositionVisible(current.row, current.col);
  return 1;
}
