// Current cell, anchor and the one rectangular selection.
#include "FXCustomTable/FXCustomTable.h"

// Indices are clamped to -1..count-1, where -1 means no current cell. Both the old and the new
// cell are redrawn, and their item's FOCUS bit follows the move only while the table has focus.
void FXCustomTable::setCurrentItem(FXint r, FXint c, FXbool notify) {
  r = FXCLAMP(-1, r, nrows - 1);
  c = FXCLAMP(-1, c, ncols - 1);
  if (r == current.row && c == current.col) return;
  if (0 <= current.row && 0 <= current.col) {
    if (cell(current.row, current.col) && hasFocus()) cell(current.row, current.col)->setFocus(FALSE);
    updateItem(current.row, current.col);
  }
  current.row = r;
  current.col = c;
  if (0 <= current.row && 0 <= current.col) {
    if (cell(current.row, current.col) && hasFocus()) cell(current.row, current.col)->setFocus(TRUE);
    updateItem(current.row, current.col);
  }
  if (notify && target) target->tryHandle(this, FXSEL(SEL_CHANGED, message), &current);
}

FXbool FXCustomTable::isItemCurrent(FXint r, FXint c) const {
  checkIndex(r, c, "isItemCurrent");
  return current.row == r && current.col == c;
}

void FXCustomTable::setAnchorItem(FXint r, FXint c) {
  anchor.row = FXCLAMP(-1, r, nrows - 1);
  anchor.col = FXCLAMP(-1, c, ncols - 1);
}

// A selection exists only when all four bounds are non-negative; killSelection sets them all to
// -1.
FXbool FXCustomTable::isAnythingSelected() const {
  return 0 <= selection.fm.row && 0 <= selection.to.row && 0 <= selection.fm.col && 0 <= selection.to.col;
}

// A cell counts as selected when any part of its span overlaps the selection, so a merged cell
// reads as selected from each of its cells.
FXbool FXCustomTable::isItemSelected(FXint r, FXint c) const {
  if (!isAnythingSelected() || r < 0 || c < 0 || nrows <= r || ncols <= c) return FALSE;
  FXint sr, er, sc, ec;
  spanOf(r, c, sr, er, sc, ec);
  return selection.fm.row <= er && sr <= selection.to.row && selection.fm.col <= ec && sc <= selection.to.col;
}

// A row counts as selected only when the selection covers every column.
FXbool FXCustomTable::isRowSelected(FXint r) const {
  return isAnythingSelected() && selection.fm.row <= r && r <= selection.to.row && selection.fm.col == 0 &&
         selection.to.col == ncols - 1;
}

FXbool FXCustomTable::isColumnSelected(FXint c) const {
  return isAnythingSelected() && selection.fm.row == 0 && selection.to.row == nrows - 1 && selection.fm.col <= c &&
         c <= selection.to.col;
}

FXbool FXCustomTable::selectRow(FXint row, FXbool notify) { return selectRange(row, row, 0, ncols - 1, notify); }

FXbool FXCustomTable::selectColumn(FXint col, FXbool notify) { return selectRange(0, nrows - 1, col, col, notify); }

// Selects the rectangle between the anchor and (r,c) in any direction; anchor (5,2) and (1,4)
// select rows 1 to 5 and columns 2 to 4.
FXbool FXCustomTable::extendSelection(FXint r, FXint c, FXbool notify) {
  if (anchor.row < 0 || anchor.col < 0 || r < 0 || c < 0 || nrows <= r || ncols <= c) return FALSE;
  return selectRange(FXMIN(anchor.row, r), FXMAX(anchor.row, r), FXMIN(anchor.col, c), FXMAX(anchor.col, c), notify);
}

void FXCustomTable::selectRows(FXint from, FXint to) {
  selectRange(FXMIN(from, to), FXMAX(from, to), 0, ncols - 1, FALSE);
}

FXbool FXCustomTable::selectRange(FXint nrlo, FXint nrhi, FXint nclo, FXint nchi, FXbool notify) {
  // Invalid or reversed bounds return FALSE and leave the selection unchanged.
  if (nrlo < 0 || nclo < 0 || nrhi < nrlo || nchi < nclo || nrows <= nrhi || ncols <= nchi) return FALSE;

  // Widen the rectangle until no spanning cell on its edge reaches outside it.
  for (bool grown = true; grown;) {
    // Each pass checks all four edges. Growing one edge can bring new spans onto another, so
    // passes repeat until one grows nothing.
    grown = false;
    FXint sr, er, sc, ec;
    auto cover = [&](FXint r, FXint c) {
      if (!cell(r, c)) return;
      spanOf(r, c, sr, er, sc, ec);
      if (sr < nrlo) { nrlo = sr; grown = true; }
      if (er > nrhi) { nrhi = er; grown = true; }
      if (sc < nclo) { nclo = sc; grown = true; }
      if (ec > nchi) { nchi = ec; grown = true; }
    };
    for (FXint c = nclo; c <= nchi; c++) { cover(nrlo, c); cover(nrhi, c); }
    for (FXint r = nrlo; r <= nrhi; r++) { cover(r, nclo); cover(r, nchi); }
  }

  // Visit the union of the old and the new rectangle once.
  FXint orlo = -1, orhi = -1, oclo = -1, ochi = -1;
  FXint rlo = nrlo, rhi = nrhi, clo = nclo, chi = nchi;
  if (isAnythingSelected()) {
    orlo = selection.fm.row;
    orhi = selection.to.row;
    oclo = selection.fm.col;
    ochi = selection.to.col;
    rlo = FXMIN(rlo, orlo);
    rhi = FXMAX(rhi, orhi);
    clo = FXMIN(clo, oclo);
    chi = FXMAX(chi, ochi);
  }
  selection.fm.row = nrlo;
  selection.fm.col = nclo;
  selection.to.row = nrhi;
  selection.to.col = nchi;
  for (FXint r = rlo; r <= rhi; r++) {
    for (FXint c = clo; c <= chi; c++) {
      // Only cells whose membership flips are touched, once per span, so moving the selection down
      // one row redraws and notifies just the cells entering and leaving.
      if (continuesSpan(r, c, rlo, clo)) continue;
      const bool wasIn = orlo <= r && r <= orhi && oclo <= c && c <= ochi;
      const bool isIn = nrlo <= r && r <= nrhi && nclo <= c && c <= nchi;
      if (wasIn == isIn) continue;
      if (cell(r, c)) cell(r, c)->setSelected(isIn);
      updateItem(r, c);
      // Each notification carries the changed cell's position: SEL_SELECTED for a cell entering,
      // SEL_DESELECTED for one leaving.
      if (notify && target) {
        FXTablePos pos = {r, c};
        target->tryHandle(this, FXSEL(isIn ? SEL_SELECTED : SEL_DESELECTED, message), &pos);
      }
    }
  }
  return TRUE;
}

// Returns FALSE when nothing was selected. The bounds are cleared before the loop, so
// isItemSelected already reports FALSE while items are redrawn and targets are notified.
FXbool FXCustomTable::killSelection(FXbool notify) {
  if (!isAnythingSelected()) return FALSE;
  const FXTableRange old = selection;
  selection.fm.row = selection.fm.col = -1;
  selection.to.row = selection.to.col = -1;
  for (FXint r = old.fm.row; r <= old.to.row; r++) {
    for (FXint c = old.fm.col; c <= old.to.col; c++) {
      if (continuesSpan(r, c, old.fm.row, old.fm.col)) continue;
      if (cell(r, c)) cell(r, c)->setSelected(FALSE);
      updateItem(r, c);
      if (notify && target) {
        FXTablePos pos = {r, c};
        target->tryHandle(this, FXSEL(SEL_DESELECTED, message), &pos);
      }
    }
  }
  return TRUE;
}
