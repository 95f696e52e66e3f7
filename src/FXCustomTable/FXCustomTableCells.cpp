// The cell array: item-less cell storage, table size, row and column
// insertion and removal, replacing and removing items, repainting cells.
#include "FXCustomTable/FXCustomTable.h"

#include <typeinfo>

// Reports an out-of-range row or column through fxerror and names the calling operation. Both
// indices must satisfy 0 <= r < nrows and 0 <= c < ncols.
void FXCustomTable::checkIndex(FXint r, FXint c, const char* operation) const {
  if (r < 0 || c < 0 || nrows <= r || ncols <= c) {
    fxerror("%s::%s: index out of range.\n", getClassName(), operation);
  }
}

// Finds the rectangle covered by the item at (r,c). It walks up and down column c, and left and
// right along row r, for as long as the cell pointer stays the same, so spans are taken to be
// rectangles. For example, an item filling rows 2-4 and columns 1-2 gives sr=2, er=4, sc=1, ec=2
// from any of its six cells.
void FXCustomTable::spanOf(FXint r, FXint c, FXint& sr, FXint& er, FXint& sc, FXint& ec) const {
  sr = er = r;
  sc = ec = c;
  const FXCustomTableItem* item = cell(r, c);
  // An empty or item-less cell has no pointer to compare, so its span is the cell alone.
  if (!item) return;
  while (0 < sr && cell(sr - 1, c) == item) sr--;
  while (er < nrows - 1 && cell(er + 1, c) == item) er++;
  while (0 < sc && cell(r, sc - 1) == item) sc--;
  while (ec < ncols - 1 && cell(r, ec + 1) == item) ec++;
}

// True when (r,c) shares its item with the cell above or to its left, in a scan whose first row is
// rlo and first column is clo. Scans use it to act on each spanning item once, at its top-left
// cell.
bool FXCustomTable::continuesSpan(FXint r, FXint c, FXint rlo, FXint clo) const {
  const FXCustomTableItem* item = cell(r, c);
  return item && ((r != rlo && cell(r - 1, c) == item) || (c != clo && cell(r, c - 1) == item));
}

// itemlessCells has three states: negative until first asked, then 1 or 0. The probe item is kept
// as drawingItem and reused by itemOrStandIn. Its state becomes newItemState, which is the
// starting state of every new item-less cell.
bool FXCustomTable::allowsItemlessCells() {
  if (itemlessCells < 0) {
    drawingItem = createItem(FXString::null, nullptr, nullptr);
    newItemState = drawingItem->state;
    // A subclass may keep more than text and state, or draw differently.
    itemlessCells = typeid(*drawingItem) == typeid(FXCustomTableItem) ? 1 : 0;
  }
  return itemlessCells == 1;
}

// Turns an item-less cell into a real item. The text is copied into the new item before
// dropItemless releases it. SELECTED and FOCUS are masked out of the stored state and set again
// from the table's selection and current cell. The item's create() runs only once the table window
// exists (xid non-zero).
FXCustomTableItem* FXCustomTable::materialize(FXint r, FXint c) {
  Cell& each = slot(r, c);
  FXCustomTableItem* item = createItem(FXString(each.text, each.length), nullptr, nullptr);
  item->state = each.state & ~(FXCustomTableItem::SELECTED | FXCustomTableItem::FOCUS);
  dropItemless(each);
  each.item = item;
  if (isItemSelected(r, c)) item->setSelected(TRUE);
  if (hasFocus() && current.row == r && current.col == c) item->setFocus(TRUE);
  if (xid) item->create();
  return item;
}

// Returns the item to change at (r,c). That is the existing item, or one made from item-less text,
// or a new empty item that is marked selected when the cell lies in the selection.
FXCustomTableItem* FXCustomTable::itemForChange(FXint r, FXint c) {
  Cell& each = slot(r, c);
  if (each.item) return each.item;
  if (each.text) return materialize(r, c);
  each.item = createItem(FXString::null, nullptr, nullptr);
  if (isItemSelected(r, c)) each.item->setSelected(TRUE);
  return each.item;
}

// Returns the cell record so text and state can be written without an item. Returns nullptr when
// the cell already holds an item or when the item type rules out item-less cells. An empty cell
// starts with zero-length text and newItemState. A non-null text pointer is what marks a cell as
// item-less throughout this file.
FXCustomTable::Cell* FXCustomTable::itemlessForChange(FXint r, FXint c) {
  Cell& each = slot(r, c);
  if (each.item) return nullptr;
  if (!each.text) {
    if (!allowsItemlessCells()) return nullptr;
    each.text = cellTexts.store(nullptr, 0);
    each.length = 0;
    each.state = newItemState;
  }
  return &each;
}

// Gives the text's length back to the arena's accounting and resets the cell to empty. A cell
// without text is left alone.
void FXCustomTable::dropItemless(Cell& each) {
  if (!each.text) return;
  cellTexts.release(each.length);
  each.text = nullptr;
  each.length = 0;
  each.state = 0;
}

// Returns the real item, or nullptr for an empty cell. For an item-less cell it returns the shared
// drawingItem loaded with that cell's text and state. Every call overwrites the same object, so
// the pointer is good only until the next call. drawingItem exists here because a cell gets text
// only through itemlessForChange, which creates it.
const FXCustomTableItem* FXCustomTable::itemOrStandIn(FXint r, FXint c, bool selected) const {
  const Cell& each = slot(r, c);
  if (each.item || !each.text) return each.item;
  drawingItem->label.assign(each.text, each.length);
  drawingItem->state = each.state & ~(FXCustomTableItem::SELECTED | FXCustomTableItem::FOCUS);
  // The stored SELECTED bit was masked off above, so the caller's flag alone decides it.
  if (selected) drawingItem->state |= FXCustomTableItem::SELECTED;
  return drawingItem;
}

// Compacts the text arena when the arena asks for it. Every live text is copied into a fresh arena
// and its cell pointer is updated. The arenas then swap, so the old storage is freed when fresh
// goes out of scope.
void FXCustomTable::reclaimTexts() {
  if (!cellTexts.wantsCompaction()) return;
  CellTextArena fresh;
  for (Cell& each : cells) {
    if (each.text) each.text = fresh.store(each.text, each.length);
  }
  cellTexts.swap(fresh);
}

// Deletes each item once, at the top-left cell of its span, then empties the cells and texts.
// nrows and ncols must still hold the old size during the loop, and the caller resets them
// afterwards.
void FXCustomTable::deleteAllItems() {
  for (FXint r = 0; r < nrows; r++) {
    for (FXint c = 0; c < ncols; c++) {
      if (!continuesSpan(r, c, 0, 0)) delete cell(r, c);
    }
  }
  cells.clear();
  cellTexts.clear();
}

// A cell holding only text gets a real item here, so the returned pointer can be kept and changed
// like any other item.
FXCustomTableItem* FXCustomTable::getItem(FXint row, FXint col) const {
  checkIndex(row, col, "getItem");
  // Making the item on demand does not change what the cell shows.
  if (!cell(row, col) && slot(row, col).text) return const_cast<FXCustomTable*>(this)->materialize(row, col);
  return cell(row, col);
}

// Puts item into the whole span of the item now at (row,col), so a new item takes over the old
// one's rectangle. For example, with an old item on rows 1-2 and columns 1-3, setItem(2,2,x) fills
// all six cells with x. An empty or item-less cell is a span of one.
void FXCustomTable::setItem(FXint row, FXint col, FXCustomTableItem* item, FXbool notify) {
  checkIndex(row, col, "setItem");
  // Returns early when the same item is already there and no item-less text needs dropping. So
  // setting an empty cell to nullptr sends no notification.
  if (cell(row, col) == item && !slot(row, col).text) return;
  dropItemless(slot(row, col));
  FXint sr, er, sc, ec;
  spanOf(row, col, sr, er, sc, ec);
  if (notify && target) {
    FXTableRange replaced = {{sr, sc}, {er, ec}};
    // The target sees SEL_REPLACED while the old item is still in place.
    target->tryHandle(this, FXSEL(SEL_REPLACED, message), &replaced);
  }
  // The old item is deleted once, through its top-left cell. Deleting nullptr does nothing.
  delete cell(sr, sc);
  for (FXint r = sr; r <= er; r++) {
    for (FXint c = sc; c <= ec; c++) cell(r, c) = item;
  }
  updateRange(sr, er, sc, ec);
}

// Discards every item and rebuilds an nr by nc table of empty cells with default row heights and
// column widths. deleteAllItems runs before nrows and ncols change because it walks the old size.
// SEL_DELETED and SEL_INSERTED go out only for a table with at least one cell; SEL_CHANGED is sent
// in every case.
void FXCustomTable::setTableSize(FXint nr, FXint nc, FXbool notify) {
  if (nr < 0 || nc < 0) fxerror("%s::setTableSize: argument out of range.\n", getClassName());
  if (notify && target && nrows > 0 && ncols > 0) {
    FXTableRange deleted = {{0, 0}, {nrows - 1, ncols - 1}};
    target->tryHandle(this, FXSEL(SEL_DELETED, message), &deleted);
  }
  deleteAllItems();
  rowHeader->clearItems();
  colHeader->clearItems();
  // The cell count is computed in size_t, not FXint.
  cells.assign(static_cast<size_t>(nr) * nc, Cell());
  for (FXint r = 0; r < nr; r++) rowHeader->appendItem(FXString::null, nullptr, defRowHeight);
  for (FXint c = 0; c < nc; c++) colHeader->appendItem(FXString::null, nullptr, defColWidth);
  nrows = nr;
  ncols = nc;
  resetPositions();
  recalc();
  if (notify && target) {
    if (nrows > 0 && ncols > 0) {
      FXTableRange inserted = {{0, 0}, {nrows - 1, ncols - 1}};
      target->tryHandle(this, FXSEL(SEL_INSERTED, message), &inserted);
    }
    target->tryHandle(this, FXSEL(SEL_CHANGED, message), &current);
  }
}

// Cells are stored row-major, so nr rows inserted at row form one block of nr*ncols cells placed
// at row*ncols. row may equal nrows to append. An nr below 1 does nothing.
void FXCustomTable::insertRows(FXint row, FXint nr, FXbool notify) {
  if (nr < 1) return;
  if (row < 0 || row > nrows) fxerror("%s::insertRows: row out of range.\n", getClassName());
  const FXint oldRow = current.row;
  const size_t first = static_cast<size_t>(row) * ncols;
  cells.insert(cells.begin() + first, static_cast<size_t>(nr) * ncols, Cell());
  // A cell spanning across the insertion point stays one cell and covers the new rows too.
  if (0 < row && row < nrows) {
    // cell(row + nr, c) is now the old row that sat below the insertion point. For example, with
    // an item on rows 2-3, insertRows(3,2) finds matching cells at rows 2 and 5, so rows 3 and 4
    // get the item too.
    for (FXint c = 0; c < ncols; c++) {
      FXCustomTableItem* above = cell(row - 1, c);
      if (above && above == cell(row + nr, c)) {
        for (FXint r = row; r < row + nr; r++) cell(r, c) = above;
      }
    }
  }
  for (FXint r = row; r < row + nr; r++) rowHeader->insertItem(r, FXString::null, nullptr, defRowHeight);
  nrows += nr;
  // Positions at or after row move down by nr. A value of -1 is below every valid row, so it stays
  // -1.
  if (anchor.row >= row) anchor.row += nr;
  if (current.row >= row) current.row += nr;
  // When the table had no rows before, the current row starts at the first new row.
  if (current.row < 0 && nrows == nr) current.row = 0;
  if (selection.fm.row >= row) selection.fm.row += nr;
  if (selection.to.row >= row) selection.to.row += nr;
  recalc();
  if (notify && target) {
    FXTableRange inserted = {{row, 0}, {row + nr - 1, ncols - 1}};
    target->tryHandle(this, FXSEL(SEL_INSERTED, message), &inserted);
    // SEL_CHANGED is sent only when the current row actually moved.
    if (oldRow != current.row) target->tryHandle(this, FXSEL(SEL_CHANGED, message), &current);
  }
}

// Columns are not contiguous in row-major order, so the cells are copied row by row into a wider
// array. Each row gets the old columns before col, then nc new cells, then the remaining columns
// shifted right by nc.
void FXCustomTable::insertColumns(FXint col, FXint nc, FXbool notify) {
  if (nc < 1) return;
  if (col < 0 || col > ncols) fxerror("%s::insertColumns: column out of range.\n", getClassName());
  const FXint oldCol = current.col;
  const FXint n = ncols + nc;
  std::vector<Cell> wider(static_cast<size_t>(nrows) * n);
  for (FXint r = 0; r < nrows; r++) {
    Cell* newRow = &wider[static_cast<size_t>(r) * n];
    for (FXint c = 0; c < col; c++) newRow[c] = slot(r, c);
    // When the old cells at col-1 and col share an item, the new cells inherit it, which widens
    // that span across the new columns.
    const bool spans = 0 < col && col < ncols && cell(r, col) && cell(r, col - 1) == cell(r, col);
    for (FXint c = col; c < col + nc; c++) newRow[c].item = spans ? cell(r, col) : nullptr;
    for (FXint c = col; c < ncols; c++) newRow[c + nc] = slot(r, c);
  }
  cells.swap(wider);
  for (FXint c = col; c < col + nc; c++) colHeader->insertItem(c, FXString::null, nullptr, defColWidth);
  ncols = n;
  // Same index shifts as in insertRows, applied to columns.
  if (anchor.col >= col) anchor.col += nc;
  if (current.col >= col) current.col += nc;
  if (current.col < 0 && ncols == nc) current.col = 0;
  if (selection.fm.col >= col) selection.fm.col += nc;
  if (selection.to.col >= col) selection.to.col += nc;
  recalc();
  if (notify && target) {
    FXTableRange inserted = {{0, col}, {nrows - 1, col + nc - 1}};
    target->tryHandle(this, FXSEL(SEL_INSERTED, message), &inserted);
    if (oldCol != current.col) target->tryHandle(this, FXSEL(SEL_CHANGED, message), &current);
  }
}

namespace {

// Index fix-up after removing `count` entries at `first` from a list that now has `remaining`.
void shiftAfterRemoval(FXint& index, FXint first, FXint count, FXint remaining) {
  // An index after the block moves back by count; one inside it stays put while it is still below
  // remaining. For example, removing rows 3-4 from 5 leaves remaining 3: index 4 becomes 2, index
  // 1 stays 1, and -1 stays -1.
  if (index >= first + count) index -= count;
  else if (index >= remaining) index = remaining - 1;
}

// Selection bounds [lo, hi] after removing [first, first+count): what was
// after moves up, a bound inside the removed block shrinks onto what is
// left, and a selection wholly inside it disappears (both -1).
void shrinkSelection(FXint& lo, FXint& hi, FXint first, FXint count) {
  // Examples: [2,8] with rows 4-5 removed becomes [2,6]; [5,8] with rows 4-6 removed becomes
  // [4,5]; [4,5] with rows 3-6 removed becomes -1,-1.
  if (lo < 0) return;
  if (first + count <= hi) {
    hi -= count;
    if (first + count <= lo) lo -= count;
    else if (first <= lo) lo = first;
  } else if (lo < first) {
    if (first <= hi) hi = first - 1;
  } else {
    lo = hi = -1;
  }
}

}  // namespace

void FXCustomTable::removeRows(FXint row, FXint nr, FXbool notify) {
  if (nr < 1) return;
  if (row < 0 || row + nr > nrows) fxerror("%s::removeRows: row out of range.\n", getClassName());
  const FXint oldRow = current.row;
  // The target gets SEL_DELETED before anything changes, so it can still read the cells about to
  // go.
  if (notify && target) {
    FXTableRange deleted = {{row, 0}, {row + nr - 1, ncols - 1}};
    target->tryHandle(this, FXSEL(SEL_DELETED, message), &deleted);
  }
  // Items wholly inside the removed rows go; spanning items reaching outside stay.
  for (FXint r = row; r < row + nr; r++) {
    for (FXint c = 0; c < ncols; c++) {
      dropItemless(slot(r, c));
      FXCustomTableItem* item = cell(r, c);
      // Skips cells whose item was already reached, including items that start above the removed
      // block; those items stay in the rows above.
      if (!item || continuesSpan(r, c, 0, 0)) continue;
      // An item that reaches below the block keeps living in the rows after it.
      if (row + nr < nrows && cell(row + nr, c) == item) continue;
      delete item;
    }
  }
  cells.erase(cells.begin() + static_cast<size_t>(row) * ncols, cells.begin() + static_cast<size_t>(row + nr) * ncols);
  // Headers are removed from the highest index down, so each removal leaves the indices still to
  // be removed unchanged.
  for (FXint r = row + nr - 1; r >= row; r--) rowHeader->removeItem(r);
  const FXint remaining = nrows - nr;
  shiftAfterRemoval(anchor.row, row, nr, remaining);
  shiftAfterRemoval(current.row, row, nr, remaining);
  shrinkSelection(selection.fm.row, selection.to.row, row, nr);
  // A selection emptied in rows also clears its columns, so no half-set selection remains.
  if (selection.fm.row < 0) selection.fm.col = selection.to.col = -1;
  nrows = remaining;
  // With no rows left, the arena is emptied outright. Otherwise reclaimTexts compacts it if
  // needed.
  if (nrows == 0) cellTexts.clear();
  reclaimTexts();
  recalc();
  // SEL_CHANGED is sent when the removed block began at or above the old current row, which is the
  // case in which the current row may have been shifted.
  if (notify && target && row <= oldRow) target->tryHandle(this, FXSEL(SEL_CHANGED, message), &current);
}

// Follows the same rules as removeRows, applied to columns. As in insertColumns, the surviving
// cells are copied into a narrower array row by row, after that row's removed cells are freed.
void FXCustomTable::removeColumns(FXint col, FXint nc, FXbool notify) {
  if (nc < 1) return;
  if (col < 0 || col + nc > ncols) fxerror("%s::removeColumns: column out of range.\n", getClassName());
  const FXint oldCol = current.col;
  if (notify && target) {
    FXTableRange deleted = {{0, col}, {nrows - 1, col + nc - 1}};
    target->tryHandle(this, FXSEL(SEL_DELETED, message), &deleted);
  }
  const FXint n = ncols - nc;
  std::vector<Cell> narrower(static_cast<size_t>(nrows) * n);
  for (FXint r = 0; r < nrows; r++) {
    for (FXint c = col; c < col + nc; c++) {
      dropItemless(slot(r, c));
      FXCustomTableItem* item = cell(r, c);
      if (!item || continuesSpan(r, c, 0, 0)) continue;
      if (col + nc < ncols && cell(r, col + nc) == item) continue;
      delete item;
    }
    for (FXint c = 0; c < col; c++) narrower[static_cast<size_t>(r) * n + c] = slot(r, c);
    for (FXint c = col + nc; c < ncols; c++) narrower[static_cast<size_t>(r) * n + c - nc] = slot(r, c);
  }
  cells.swap(narrower);
  for (FXint c = col + nc - 1; c >= col; c--) colHeader->removeItem(c);
  shiftAfterRemoval(anchor.col, col, nc, n);
  shiftAfterRemoval(current.col, col, nc, n);
  shrinkSelection(selection.fm.col, selection.to.col, col, nc);
  if (selection.fm.col < 0) selection.fm.row = selection.to.row = -1;
  ncols = n;
  if (ncols == 0) cellTexts.clear();
  reclaimTexts();
  recalc();
  if (notify && target && col <= oldCol) target->tryHandle(this, FXSEL(SEL_CHANGED, message), &current);
}

void FXCustomTable::removeItem(FXint row, FXint col, FXbool notify) {
  checkIndex(row, col, "removeItem");
  // Setting nullptr clears the item's whole span, not just (row,col).
  setItem(row, col, nullptr, notify);
}

void FXCustomTable::clearRange(FXint startrow, FXint endrow, FXint startcol, FXint endcol, FXbool notify) {
  // Only the start values are checked from below and the end values from above. A start past its
  // end clears nothing. Once a spanning item is removed at its first cell, its other cells are
  // already empty and send nothing.
  if (startrow < 0 || startcol < 0 || nrows <= endrow || ncols <= endcol) {
    fxerror("%s::clearRange: index out of range.\n", getClassName());
  }
  for (FXint r = startrow; r <= endrow; r++) {
    for (FXint c = startcol; c <= endcol; c++) removeItem(r, c, notify);
  }
}

void FXCustomTable::clearItems(FXbool notify) {
  // Unlike setTableSize, this leaves no cells at all. SEL_CHANGED goes to the target even when the
  // table was already empty.
  if (notify && target && nrows > 0 && ncols > 0) {
    FXTableRange deleted = {{0, 0}, {nrows - 1, ncols - 1}};
    target->tryHandle(this, FXSEL(SEL_DELETED, message), &deleted);
  }
  deleteAllItems();
  rowHeader->clearItems();
  colHeader->clearItems();
  nrows = ncols = 0;
  resetPositions();
  recalc();
  if (notify && target) target->tryHandle(this, FXSEL(SEL_CHANGED, message), &current);
}

FXbool FXCustomTable::isItemSpanning(FXint r, FXint c) const {
  checkIndex(r, c, "isItemSpanning");
  FXint sr, er, sc, ec;
  spanOf(r, c, sr, er, sc, ec);
  // An empty cell always gives a span of one, so it never counts as spanning.
  return sr != er || sc != ec;
}

// Converts the cell range into one pixel rectangle using the column and row positions. Adding
// vgrid and hgrid widens it to take in the grid line past the right and bottom edges when that
// line is shown. An inverted range passes the bounds check and then repaints nothing.
void FXCustomTable::updateRange(FXint sr, FXint er, FXint sc, FXint ec) const {
  if (sr < 0 || sc < 0 || nrows <= er || ncols <= ec) fxerror("%s::updateRange: index out of range.\n", getClassName());
  if (sr > er || sc > ec) return;
  const FXint xl = getColumnX(sc);
  const FXint xr = getColumnX(ec) + getColumnWidth(ec);
  const FXint yt = getRowY(sr);
  const FXint yb = getRowY(er) + getRowHeight(er);
  update(xl, yt, xr - xl + vgrid, yb - yt + hgrid);
}

void FXCustomTable::updateItem(FXint r, FXint c) const {
  checkIndex(r, c, "updateItem");
  FXint sr, er, sc, ec;
  spanOf(r, c, sr, er, sc, ec);
  // Repaints the whole span of the item, not only the one cell.
  updateRange(sr, er, sc, ec);
}
