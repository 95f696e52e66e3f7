// Painting: only the rows and columns under the dirty rectangle are drawn.
#include "FXCustomTable/FXCustomTable.h"

// Draws one cell or one spanned block covering rows sr..er and columns sc..ec. The colour chosen
// here is the one the item's drawBackground fills with. A single unselected cell takes
// cellBackColor by row and column parity, so cell (3,4) uses [1][0].
void FXCustomTable::drawCell(FXDC& dc, FXint sr, FXint er, FXint sc, FXint ec) {
  const FXint yt = getRowY(sr);
  const FXint yb = getRowY(er) + getRowHeight(er);
  const FXint xl = getColumnX(sc);
  const FXint xr = getColumnX(ec) + getColumnWidth(ec);
  if (xl >= xr || yt >= yb) return;

  // The clip rectangle includes the grid lines on the cell's right and bottom.
  dc.setClipRectangle(xl, yt, xr - xl + vgrid, yb - yt + hgrid);
  const bool selected = isItemSelected(sr, sc);
  if (selected) dc.setForeground(selbackColor);
  else if (sr == er && sc == ec) dc.setForeground(cellBackColor[sr & 1][sc & 1]);
  else dc.setForeground(backColor);

  const FXCustomTableItem* item = itemOrStandIn(sr, sc, selected);
  if (item) item->draw(this, dc, xl, yt, xr - xl, yb - yt);
  else dc.fillRectangle(xl + vgrid, yt + hgrid, xr - xl - vgrid, yb - yt - hgrid);

  // The focus rectangle goes on whichever block holds the current cell, inset by two pixels.
  if (hasFocus() && sr <= current.row && current.row <= er && sc <= current.col && current.col <= ec) {
    dc.drawFocusRectangle(xl + 2, yt + 2, xr + vgrid - xl - 4, yb + hgrid - yt - 4);
  }
}

// A spanned block is drawn once, at the first of its cells visited within the range, as
// continuesSpan decides against rlo and clo.
void FXCustomTable::drawRange(FXDC& dc, FXint rlo, FXint rhi, FXint clo, FXint chi) {
  for (FXint r = rlo; r <= rhi; r++) {
    for (FXint c = clo; c <= chi; c++) {
      if (!cell(r, c)) {
        drawCell(dc, r, r, c, c);
      } else if (!continuesSpan(r, c, rlo, clo)) {
        FXint sr, er, sc, ec;
        spanOf(r, c, sr, er, sc, ec);
        drawCell(dc, sr, er, sc, ec);
      }
    }
  }
}

void FXCustomTable::drawHGrid(FXDC& dc, FXint rlo, FXint rhi, FXint clo, FXint chi) {
  dc.setForeground(gridColor);
  for (FXint c = clo; c <= chi; c++) {
    const FXint xx = getColumnX(c);
    const FXint ww = getColumnWidth(c);
    for (FXint r = rlo; r <= rhi; r++) {
      const FXint yy = getRowY(r);
      // No line between two rows of one spanning cell.
      if (r == 0 || !cell(r, c) || cell(r, c) != cell(r - 1, c)) dc.fillRectangle(xx, yy, ww, 1);
      // The last row's bottom line is drawn here, since no row below draws it.
      if (r == nrows - 1) dc.fillRectangle(xx, yy + getRowHeight(r), ww, 1);
    }
  }
}

void FXCustomTable::drawVGrid(FXDC& dc, FXint rlo, FXint rhi, FXint clo, FXint chi) {
  dc.setForeground(gridColor);
  for (FXint r = rlo; r <= rhi; r++) {
    const FXint yy = getRowY(r);
    const FXint hh = getRowHeight(r);
    for (FXint c = clo; c <= chi; c++) {
      const FXint xx = getColumnX(c);
      if (c == 0 || !cell(r, c) || cell(r, c) != cell(r, c - 1)) dc.fillRectangle(xx, yy, 1, hh);
      if (c == ncols - 1) dc.fillRectangle(xx + getColumnWidth(c), yy, 1, hh);
    }
  }
}

void FXCustomTable::drawContents(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  if (nrows <= 0 || ncols <= 0) return;
  // One row and column earlier, so that a cell spanning into the rectangle
  // and the grid line shared with it are drawn too.
  const FXint fc = FXMAX(colAtX(x) - 1, 0);
  const FXint lc = FXMIN(colAtX(x + w), ncols - 1);
  const FXint fr = FXMAX(rowAtY(y) - 1, 0);
  const FXint lr = FXMIN(rowAtY(y + h), nrows - 1);
  if (fc > lc || fr > lr) return;
  if (hgrid) drawHGrid(dc, fr, lr, fc, lc);
  if (vgrid) drawVGrid(dc, fr, lr, fc, lc);
  drawRange(dc, fr, lr, fc, lc);
}

long FXCustomTable::onPaint(FXObject*, FXSelector, void* ptr) {
  FXEvent* event = static_cast<FXEvent*>(ptr);
  FXDCWindow dc(this, event);
  dc.setFont(font);
  // The area right of the last column and below the last row is cleared to backColor before the
  // cells are drawn.
  const FXint tableRight = colHeader->getX() + colHeader->getPosition() + colHeader->getTotalSize();
  const FXint tableBottom = rowHeader->getY() + rowHeader->getPosition() + rowHeader->getTotalSize();
  dc.setForeground(backColor);
  dc.fillRectangle(tableRight, 0, width - tableRight, height);
  dc.fillRectangle(0, tableBottom, tableRight, height - tableBottom);
  drawContents(dc, event->rect.x, event->rect.y, event->rect.w, event->rect.h);
  return 1;
}
