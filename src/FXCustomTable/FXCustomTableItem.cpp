/*
 * Lays out, paints and sizes one table cell's label and icon, and keeps the cell's flags in a
 * single state word. draw runs four layers in a fixed order: background fill, optional stipple,
 * icon and text, then border sides, so each layer paints over the ones before it. drawContent,
 * getWidth and getHeight all use textWidth and textHeight, which split the label at newlines
 * through forEachLine and measure it in the font cellFont picks, so sizing and painting agree.
 * Each setter rewrites only its own bits of state, and setIcon, destroy and the destructor read
 * ICONOWNED to decide whether the icon belongs to the item.
 */
#include "FXCustomTable/FXCustomTableItem.h"

#include "FXCustomTable/FXCustomTable.h"
#include "widgets/ScriptFont.h"

FXIMPLEMENT(FXCustomTableItem, FXObject, nullptr, 0)

namespace {

// Gap in pixels between icon and text. It is used only when both have nonzero width, both when
// drawContent places them side by side and when getWidth adds them up.
const FXint kIconTextSpacing = 4;

// Calls `visit(begin, length)` for each newline-separated line of `text`;
// an empty text is one empty line.
template <typename Visit>
void forEachLine(const FXString& text, Visit visit) {
  FXint begin = 0;
  FXint end;
  // A do-while, so that an empty text or a text ending in a newline still yields a final empty
  // line: "a\nb" visits (0,1) and (2,1), while "a\n" visits (0,1) and then (2,0).
  do {
    end = begin;
    while (end < text.length() && text[end] != '\n') end++;
    visit(begin, end - begin);
    begin = end + 1;
  } while (end < text.length());
}

// The font a cell's text is measured and drawn with: the table's font, or
// the face it chooses for letters its own face lacks.
FXFont* cellFont(const FXCustomTable* table, const FXString& text) { return fontForText(table->getFont(), text); }

}  // namespace

// Measures each line separately and keeps the largest, so a multi-line label is as wide as its
// longest line, not as wide as its whole length.
FXint FXCustomTableItem::textWidth(const FXCustomTable* table) const {
  const FXString text = getText();
  FXFont* font = cellFont(table, text);
  FXint widest = 0;
  forEachLine(text, [&](FXint begin, FXint length) {
    widest = FXMAX(widest, font->getTextWidth(text.text() + begin, length));
  });
  return widest;
}

// Counts lines with the same splitter and multiplies by one font height. An empty label still
// counts as one line, and three lines in a 15-pixel font give 45.
FXint FXCustomTableItem::textHeight(const FXCustomTable* table) const {
  const FXString text = getText();
  FXint lines = 0;
  forEachLine(text, [&](FXint, FXint) { lines++; });
  return lines * cellFont(table, text)->getFontHeight();
}

void FXCustomTableItem::drawBackground(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w,
                                       FXint h) const {
  // A shown grid line takes the cell's left column or top row of pixels, so the fill starts one
  // pixel in and is one pixel narrower or shorter. The fill colour is whatever foreground the
  // caller set on the DC.
  const FXint hg = table->isHorzGridShown() ? 1 : 0;
  const FXint vg = table->isVertGridShown() ? 1 : 0;
  dc.fillRectangle(x + vg, y + hg, w - vg, h - hg);
}

void FXCustomTableItem::drawPattern(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w,
                                    FXint h) const {
  // Zero stipple bits mean no pattern, so nothing is drawn.
  if (!(state & STIPPLE_MASK)) return;
  const FXint hg = table->isHorzGridShown() ? 1 : 0;
  const FXint vg = table->isVertGridShown() ? 1 : 0;
  // The pattern origin is anchored at the cell's corner.
  dc.setStipple(getStipple(), x, y);
  dc.setFillStyle(FILL_STIPPLED);
  dc.setForeground(table->getStippleColor());
  dc.fillRectangle(x + vg, y + hg, w - vg, h - hg);
  // Restores solid fill so later drawing on the shared DC is not stippled.
  dc.setFillStyle(FILL_SOLID);
}

void FXCustomTableItem::drawBorders(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w,
                                    FXint h) const {
  if (!(state & BORDER_MASK)) return;
  const FXint bw = table->getCellBorderWidth();
  const FXint hg = table->isHorzGridShown() ? 1 : 0;
  const FXint vg = table->isVertGridShown() ? 1 : 0;
  dc.setForeground(table->getCellBorderColor());
  if (state & LBORDER) dc.fillRectangle(x, y, bw, h + hg);
  // Bars reach vg or hg past w and h so they also cover the right and bottom grid line. With both
  // grids shown, w=50 and bw=2, the right bar covers x+49 and x+50.
  if (state & RBORDER) dc.fillRectangle(x + w + vg - bw, y, bw, h + hg);
  if (state & TBORDER) dc.fillRectangle(x, y, w + vg, bw);
  if (state & BBORDER) dc.fillRectangle(x, y + h + hg - bw, w + vg, bw);
}

void FXCustomTableItem::drawContent(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w,
                                    FXint h) const {
  const FXint hg = table->isHorzGridShown() ? 1 : 0;
  const FXint vg = table->isVertGridShown() ? 1 : 0;
  // The left and top margins include the grid pixel so content never starts on a grid line. The
  // right and bottom grid lines lie beyond w and h, so those margins get nothing added.
  const FXint ml = table->getMarginLeft() + vg;
  const FXint mt = table->getMarginTop() + hg;
  const FXint mr = table->getMarginRight();
  const FXint mb = table->getMarginBottom();
  const FXString text = getText();
  FXFont* font = cellFont(table, text);
  FXIcon* icn = getIcon();

  const FXint tw = textWidth(table);
  const FXint th = textHeight(table);
  const FXint iw = icn ? icn->getWidth() : 0;
  const FXint ih = icn ? icn->getHeight() : 0;
  // Spacing applies only when both icon and text have width, so an empty label or a missing icon
  // leaves the other flush against its anchor.
  const FXint s = (iw && tw) ? kIconTextSpacing : 0;
  FXint tx, ty, ix, iy;

  // Horizontal placement: LEFT or RIGHT anchors the pair to a margin, and otherwise it is centred.
  // BEFORE and AFTER put the icon beside the text; with neither, both sit on the same anchor.
  // BEFORE is tested first, so it wins when both bits are set.
  if (state & LEFT) {
    if (state & BEFORE) { ix = x + ml; tx = ix + iw + s; }
    else if (state & AFTER) { tx = x + ml; ix = tx + tw + s; }
    else { ix = x + ml; tx = x + ml; }
  } else if (state & RIGHT) {
    // For example, x=0, w=100, mr=2, tw=40 and iw=16 give tx=58 and ix=58-16-4=38.
    if (state & BEFORE) { tx = x + w - mr - tw; ix = tx - iw - s; }
    else if (state & AFTER) { ix = x + w - mr - iw; tx = ix - tw - s; }
    else { ix = x + w - mr - iw; tx = x + w - mr - tw; }
  } else {
    // Centre of the area inside the margins. With x=0, w=100, ml=3 and mr=2, middle is 50; with
    // BEFORE, tw=40, iw=16 and s=4, the 60-pixel group starts at ix=20 and tx=40.
    const FXint middle = x + (ml + w - mr) / 2;
    if (state & BEFORE) { ix = middle - (tw + iw + s) / 2; tx = ix + iw + s; }
    else if (state & AFTER) { tx = middle - (tw + iw + s) / 2; ix = tx + tw + s; }
    else { ix = middle - iw / 2; tx = middle - tw / 2; }
  }

  // Vertical placement mirrors the horizontal one with ABOVE and BELOW, but puts no gap between
  // icon and text.
  if (state & TOP) {
    if (state & ABOVE) { iy = y + mt; ty = iy + ih; }
    else if (state & BELOW) { ty = y + mt; iy = ty + th; }
    else { iy = y + mt; ty = y + mt; }
  } else if (state & BOTTOM) {
    if (state & ABOVE) { ty = y + h - mb - th; iy = ty - ih; }
    else if (state & BELOW) { iy = y + h - mb - ih; ty = iy - th; }
    else { iy = y + h - mb - ih; ty = y + h - mb - th; }
  } else {
    const FXint middle = y + (mt + h - mb) / 2;
    if (state & ABOVE) { iy = middle - (th + ih) / 2; ty = iy + ih; }
    else if (state & BELOW) { ty = middle - (th + ih) / 2; iy = ty + th; }
    else { iy = middle - ih / 2; ty = middle - th / 2; }
  }

  if (icn) dc.drawIcon(icn, ix, iy);

  // The colour follows the item's own SELECTED bit.
  dc.setForeground((state & SELECTED) ? table->getSelTextColor() : table->getTextColor());
  // The table sets its own font on the DC once for all cells.
  if (font != table->getFont()) dc.setFont(font);
  // The first baseline sits one ascent below ty, and each later line moves down one font height.
  FXint baseline = ty + font->getFontAscent();
  forEachLine(text, [&](FXint begin, FXint length) {
    const FXchar* line = text.text() + begin;
    FXint lx = tx;
    // Each line is justified inside the text block of width tw. With tw=40 and a 30-pixel line,
    // RIGHT draws at tx+10, centred draws at tx+5, and LEFT draws at tx.
    if (state & RIGHT) lx = tx + tw - font->getTextWidth(line, length);
    else if (!(state & LEFT)) lx = tx + (tw - font->getTextWidth(line, length)) / 2;
    // Empty lines draw nothing but still advance the baseline.
    if (length > 0) dc.drawText(lx, baseline, line, length);
    baseline += font->getFontHeight();
  });
  // Restores the table's font for the cells drawn after this one.
  if (font != table->getFont()) dc.setFont(table->getFont());
}

void FXCustomTableItem::draw(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w, FXint h) const {
  drawBackground(table, dc, x, y, w, h);
  drawPattern(table, dc, x, y, w, h);
  drawContent(table, dc, x, y, w, h);
  drawBorders(table, dc, x, y, w, h);
}

void FXCustomTableItem::setText(const FXString& text) { label = text; }

// An owned old icon is deleted only when it differs from the new one, so handing back the same
// pointer keeps it alive. Ownership is cleared first and set again only for a non-null icon with
// owned set.
void FXCustomTableItem::setIcon(FXIcon* icn, FXbool owned) {
  if (icon && (state & ICONOWNED)) {
    if (icon != icn) delete icon;
    state &= ~ICONOWNED;
  }
  icon = icn;
  if (icon && owned) state |= ICONOWNED;
}

void FXCustomTableItem::setFocus(FXbool focus) {
  if (focus) state |= FOCUS; else state &= ~FOCUS;
}

void FXCustomTableItem::setSelected(FXbool selected) {
  if (selected) state |= SELECTED; else state &= ~SELECTED;
}

void FXCustomTableItem::setEnabled(FXbool enabled) {
  if (enabled) state &= ~DISABLED; else state |= DISABLED;
}

void FXCustomTableItem::setDraggable(FXbool draggable) {
  if (draggable) state |= DRAGGABLE; else state &= ~DRAGGABLE;
}

void FXCustomTableItem::setJustify(FXuint justify) {
  // Bits of justify outside JUSTIFY_MASK are ignored, so passing LEFT|BEFORE changes only the
  // justification.
  state = (state & ~JUSTIFY_MASK) | (justify & JUSTIFY_MASK);
}

void FXCustomTableItem::setIconPosition(FXuint mode) {
  state = (state & ~ICONPOS_MASK) | (mode & ICONPOS_MASK);
}

void FXCustomTableItem::setBorders(FXuint borders) {
  state = (state & ~BORDER_MASK) | (borders & BORDER_MASK);
}

void FXCustomTableItem::setStipple(FXStipplePattern pattern) {
  // The pattern number is kept in bits 8 to 12, so any value above 31 is cut by the mask.
  state = (state & ~STIPPLE_MASK) | ((static_cast<FXuint>(pattern) << 8) & STIPPLE_MASK);
}

FXStipplePattern FXCustomTableItem::getStipple() const {
  return static_cast<FXStipplePattern>((state & STIPPLE_MASK) >> 8);
}

FXint FXCustomTableItem::getWidth(const FXCustomTable* table) const {
  const FXint tw = textWidth(table);
  const FXint iw = icon ? icon->getWidth() : 0;
  const FXint s = (iw && tw) ? kIconTextSpacing : 0;
  // BEFORE and AFTER add the widths plus the spacing, while the other positions overlap or stack,
  // so the wider one counts. With a 16-pixel icon and 40-pixel text, BEFORE gives 60 and ABOVE
  // gives 40, each plus the margins.
  const FXint content = (state & (BEFORE | AFTER)) ? iw + tw + s : FXMAX(iw, tw);
  return table->getMarginLeft() + table->getMarginRight() + content;
}

FXint FXCustomTableItem::getHeight(const FXCustomTable* table) const {
  const FXint th = textHeight(table);
  const FXint ih = icon ? icon->getHeight() : 0;
  // ABOVE and BELOW add the heights with no gap; otherwise the taller one counts.
  const FXint content = (state & (ABOVE | BELOW)) ? ih + th : FXMAX(ih, th);
  return table->getMarginTop() + table->getMarginBottom() + content;
}

void FXCustomTableItem::create() {
  if (icon) icon->create();
}

void FXCustomTableItem::detach() {
  if (icon) icon->detach();
}

void FXCustomTableItem::destroy() {
  // Only an owned icon is destroyed, while create and detach act on any icon.
  if ((state & ICONOWNED) && icon) icon->destroy();
}

void FXCustomTableItem::save(FXStream& store) const {
  FXObject::save(store);
  store << label;
  store << icon;
  store << state;
}

// Reads the fields in the same order save wrote them.
void FXCustomTableItem::load(FXStream& store) {
  FXObject::load(store);
  store >> label;
  store >> icon;
  store >> state;
}

FXCustomTableItem::~FXCustomTableItem() {
  // A borrowed icon is left to whoever supplied it.
  if (state & ICONOWNED) delete icon;
  icon = nullptr;
}
