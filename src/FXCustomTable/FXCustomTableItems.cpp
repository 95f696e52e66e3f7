// What a cell holds: text, icon, data and state bits (on its item, or on its
// item-less storage), minimum sizes, and text import and export.
#include "FXCustomTable/FXCustomTable.h"

#include <cstring>

// A cell holds either item-less storage (text in the shared cellTexts buffer plus its own state)
// or an item; itemlessForChange is tried first. Unchanged text returns early, with no SEL_REPLACED
// and no redraw. Otherwise the target is told about the whole span before the text changes.
void FXCustomTable::setItemText(FXint r, FXint c, const FXString& text, FXbool notify) {
  checkIndex(r, c, "setItemText");
  Cell* itemless = itemlessForChange(r, c);
  FXCustomTableItem* item = itemless ? nullptr : itemForChange(r, c);
  // Item-less text is held as bytes plus a length, so it is compared by length first and then by
  // bytes.
  const bool same = itemless ? itemless->length == text.length() &&
                                   std::memcmp(itemless->text, text.text(), itemless->length) == 0
                             : item->getText() == text;
  if (same) return;
  if (notify && target) {
    FXTableRange replaced;
    spanOf(r, c, replaced.fm.row, replaced.to.row, replaced.fm.col, replaced.to.col);
    target->tryHandle(this, FXSEL(SEL_REPLACED, message), &replaced);
  }
  if (itemless) {
    // The old length is released in cellTexts before the new copy is stored, and reclaimTexts runs
    // after the swap.
    cellTexts.release(itemless->length);
    itemless->text = cellTexts.store(text.text(), text.length());
    itemless->length = text.length();
    reclaimTexts();
  } else {
    item->setText(text);
  }
  updateItem(r, c);
}

FXString FXCustomTable::getItemText(FXint r, FXint c) const {
  checkIndex(r, c, "getItemText");
  const Cell& each = slot(r, c);
  // An item's text wins; an item-less cell without text reads as the null string.
  if (each.item) return each.item->getText();
  return each.text ? FXString(each.text, each.length) : FXString::null;
}

// An icon needs an item, so itemForChange is called directly. Notification and redraw happen only
// when the pointer differs, but setIcon runs every time, so the ownership flag is updated even for
// the same icon.
void FXCustomTable::setItemIcon(FXint r, FXint c, FXIcon* icon, FXbool owned, FXbool notify) {
  checkIndex(r, c, "setItemIcon");
  FXCustomTableItem* item = itemForChange(r, c);
  if (item->getIcon() != icon) {
    if (notify && target) {
      FXTableRange replaced;
      spanOf(r, c, replaced.fm.row, replaced.to.row, replaced.fm.col, replaced.to.col);
      target->tryHandle(this, FXSEL(SEL_REPLACED, message), &replaced);
    }
    updateItem(r, c);
  }
  item->setIcon(icon, owned);
}

FXIcon* FXCustomTable::getItemIcon(FXint r, FXint c) const {
  checkIndex(r, c, "getItemIcon");
  return cell(r, c) ? cell(r, c)->getIcon() : nullptr;
}

// Data also needs a real item, and reading it from a cell without one gives null.
void FXCustomTable::setItemData(FXint r, FXint c, void* ptr) {
  checkIndex(r, c, "setItemData");
  itemForChange(r, c)->setData(ptr);
}

void* FXCustomTable::getItemData(FXint r, FXint c) const {
  checkIndex(r, c, "getItemData");
  return cell(r, c) ? cell(r, c)->getData() : nullptr;
}

namespace {

// Replaces only the bits in mask. State 0x2001 with JUSTIFY_MASK and LEFT gives 0x4001, so
// SELECTED survives.
FXuint replaceBits(FXuint state, FXuint mask, FXuint bits) { return (state & ~mask) | (bits & mask); }

}  // namespace

// Returns whether the state changed. Item-less cells get their bits written directly, while items
// go through the setter that matches mask.
bool FXCustomTable::changeState(FXint r, FXint c, FXuint mask, FXuint bits) {
  if (Cell* itemless = itemlessForChange(r, c)) {
    const FXuint state = replaceBits(itemless->state, mask, bits);
    if (state == itemless->state) return false;
    itemless->state = state;
    updateItem(r, c);
    return true;
  }
  FXCustomTableItem* item = itemForChange(r, c);
  const FXuint before = item->state;
  const FXuint wanted = replaceBits(before, mask, bits);
  // An unchanged value returns before any setter runs or any redraw is queued.
  if (wanted == before) return false;
  // Through the item's own (virtual) setters, so that a subclass sees the change.
  if (mask == FXCustomTableItem::DISABLED) item->setEnabled((bits & mask) == 0);
  else if (mask == FXCustomTableItem::JUSTIFY_MASK) item->setJustify(bits);
  else if (mask == FXCustomTableItem::ICONPOS_MASK) item->setIconPosition(bits);
  else if (mask == FXCustomTableItem::BORDER_MASK) item->setBorders(bits);
  else item->setStipple(static_cast<FXStipplePattern>((bits & mask) >> 8));
  updateItem(r, c);
  return true;
}

// A cell with neither item nor text reports 0: enabled, centred on both axes, and without borders
// or stipple.
FXuint FXCustomTable::stateOf(FXint r, FXint c) const {
  const Cell& each = slot(r, c);
  if (each.item) return each.item->state;
  return each.text ? each.state : 0;
}

// Out-of-range indices give FALSE instead of raising an error.
FXbool FXCustomTable::isItemEnabled(FXint r, FXint c) const {
  return 0 <= r && 0 <= c && r < nrows && c < ncols && !(stateOf(r, c) & FXCustomTableItem::DISABLED);
}

// Out-of-range indices give FALSE. Otherwise the result says whether the bit actually changed, so
// enabling a cell that is already enabled gives FALSE.
FXbool FXCustomTable::enableItem(FXint r, FXint c) {
  if (r < 0 || c < 0 || nrows <= r || ncols <= c) return FALSE;
  return changeState(r, c, FXCustomTableItem::DISABLED, 0);
}

FXbool FXCustomTable::disableItem(FXint r, FXint c) {
  if (r < 0 || c < 0 || nrows <= r || ncols <= c) return FALSE;
  return changeState(r, c, FXCustomTableItem::DISABLED, FXCustomTableItem::DISABLED);
}

void FXCustomTable::setItemJustify(FXint r, FXint c, FXuint justify) {
  checkIndex(r, c, "setItemJustify");
  changeState(r, c, FXCustomTableItem::JUSTIFY_MASK, justify);
}

FXuint FXCustomTable::getItemJustify(FXint r, FXint c) const {
  checkIndex(r, c, "getItemJustify");
  return stateOf(r, c) & FXCustomTableItem::JUSTIFY_MASK;
}

void FXCustomTable::setItemIconPosition(FXint r, FXint c, FXuint mode) {
  checkIndex(r, c, "setItemIconPosition");
  changeState(r, c, FXCustomTableItem::ICONPOS_MASK, mode);
}

FXuint FXCustomTable::getItemIconPosition(FXint r, FXint c) const {
  checkIndex(r, c, "getItemIconPosition");
  return stateOf(r, c) & FXCustomTableItem::ICONPOS_MASK;
}

void FXCustomTable::setItemBorders(FXint r, FXint c, FXuint borders) {
  checkIndex(r, c, "setItemBorders");
  changeState(r, c, FXCustomTableItem::BORDER_MASK, borders);
}

FXuint FXCustomTable::getItemBorders(FXint r, FXint c) const {
  checkIndex(r, c, "getItemBorders");
  return stateOf(r, c) & FXCustomTableItem::BORDER_MASK;
}

void FXCustomTable::setItemStipple(FXint r, FXint c, FXStipplePattern pat) {
  checkIndex(r, c, "setItemStipple");
  // Shifts the pattern into bits 8 to 12, the same layout the item's setStipple uses.
  changeState(r, c, FXCustomTableItem::STIPPLE_MASK, static_cast<FXuint>(pat) << 8);
}

FXStipplePattern FXCustomTable::getItemStipple(FXint r, FXint c) const {
  checkIndex(r, c, "getItemStipple");
  return static_cast<FXStipplePattern>((stateOf(r, c) & FXCustomTableItem::STIPPLE_MASK) >> 8);
}

// An item shared with the row above or below spans several rows, so its height is not charged to
// this row alone. Every other cell for which itemOrStandIn returns something counts its full
// height. An out-of-range row raises fxerror.
FXint FXCustomTable::getMinRowHeight(FXint r) const {
  if (r < 0 || r >= nrows) fxerror("%s::getMinRowHeight: row out of range.\n", getClassName());
  FXint h = 0;
  for (FXint c = 0; c < ncols; c++) {
    const FXCustomTableItem* item = cell(r, c);
    if (item && ((r > 0 && cell(r - 1, c) == item) || (r < nrows - 1 && cell(r + 1, c) == item))) continue;
    if ((item = itemOrStandIn(r, c, false)) != nullptr) h = FXMAX(h, item->getHeight(this));
  }
  return h;
}

// Same rule by column: an item shared with the column to its left or right is skipped.
FXint FXCustomTable::getMinColumnWidth(FXint c) const {
  if (c < 0 || c >= ncols) fxerror("%s::getMinColumnWidth: column out of range.\n", getClassName());
  FXint w = 0;
  for (FXint r = 0; r < nrows; r++) {
    const FXCustomTableItem* item = cell(r, c);
    if (item && ((c > 0 && cell(r, c - 1) == item) || (c < ncols - 1 && cell(r, c + 1) == item))) continue;
    if ((item = itemOrStandIn(r, c, false)) != nullptr) w = FXMAX(w, item->getWidth(this));
  }
  return w;
}

// Sets each row from row to row+nr-1 to its minimum height; an nr of zero or less changes nothing.
void FXCustomTable::fitRowsToContents(FXint row, FXint nr) {
  for (FXint r = row; r < row + nr; r++) setRowHeight(r, getMinRowHeight(r));
}

void FXCustomTable::fitColumnsToContents(FXint col, FXint nc) {
  for (FXint c = col; c < col + nc; c++) setColumnWidth(c, getMinColumnWidth(c));
}

// Every cell's text is followed by cs, or by rs for the last cell of a row, so the result ends
// with rs. Cells a,b over c,d with cs "\t" and rs "\n" give "a\tb\nc\td\n".
void FXCustomTable::extractText(FXString& text, FXint startrow, FXint endrow, FXint startcol, FXint endcol,
                                const FXchar* cs, const FXchar* rs) const {
  if (!cs || !rs) fxerror("%s::extractText: bad argument.\n", getClassName());
  if (startrow < 0 || startcol < 0 || nrows <= endrow || ncols <= endcol) {
    fxerror("%s::extractText: index out of range.\n", getClassName());
  }
  text.clear();
  for (FXint r = startrow; r <= endrow; r++) {
    for (FXint c = startcol; c <= endcol; c++) {
      text.append(getItemText(r, c));
      text.append(c == endcol ? rs : cs);
    }
  }
}

// Parses text in extractText's layout and writes each field into the next cell, after growing the
// table to reach endrow and endcol. Fields beyond endrow or endcol are dropped, and parsing stops
// at the end of text or at a NUL byte.
void FXCustomTable::overlayText(FXint startrow, FXint endrow, FXint startcol, FXint endcol, const FXString& text,
                                const FXchar* cs, const FXchar* rs, FXbool notify) {
  if (!cs || !rs) fxerror("%s::overlayText: bad argument.\n", getClassName());
  if (startrow < 0 || startcol < 0 || startrow > endrow || startcol > endcol) {
    fxerror("%s::overlayText: index out of range.\n", getClassName());
  }
  if (endrow >= nrows) insertRows(nrows, endrow - nrows + 1, notify);
  if (endcol >= ncols) insertColumns(ncols, endcol - ncols + 1, notify);
  FXint r = startrow;
  FXint c = startcol;
  FXint begin = 0;
  auto store = [&](FXint end) {
    if (r <= endrow && c <= endcol) setItemText(r, c, FXString(text.text() + begin, end - begin), notify);
  };
  for (FXint end = 0; end <= text.length(); end++) {
    if (end == text.length() || text[end] == '\0') {
      store(end);
      break;
    }
    // rs is checked first, so a character in both sets ends the row. Starting at (0,0), "a\tb\nc"
    // sets (0,0) to a, (0,1) to b and (1,0) to c.
    if (std::strchr(rs, text[end])) {
      store(end);
      begin = end + 1;
      c = startcol;
      r++;
    } else if (std::strchr(cs, text[end])) {
      store(end);
      begin = end + 1;
      c++;
    }
  }
}
