/*
 * Keeps an FXList's rows in step with a PlaylistModel. The constructor builds one PlayListItem per
 * entry and then registers as observer; after that, each model callback inserts, removes, moves,
 * updates or clears the row at the same index. Painting clears the exposed area once and lets each
 * visible row draw itself. A left-button drag or a double-click changes the model rather than the
 * list directly.
 */
#include "playlistwindow/PlayList.h"

using namespace FX;

FXDEFMAP(PlayList) PlayListMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, PlayList::onPaint),
    FXMAPFUNC(SEL_MOTION, 0, PlayList::onMotion),
    FXMAPFUNC(SEL_DOUBLECLICKED, 0, PlayList::onDoubleClicked),
};

FXIMPLEMENT(PlayList, FXList, PlayListMap, ARRAYNUMBER(PlayListMap))

PlayList::PlayList(FXComposite* parent, PlaylistModel& shown, FXObject* target, FXSelector selector,
                   FXuint options, FXint x, FXint y, FXint width, FXint height)
    : FXList(parent, target, selector, options, x, y, width, height), model(&shown) {
  // Rows are added without notifying the target, so building the widget sends no messages.
  for (int i = 0; i < model->count(); ++i) appendItem(makeRow(i), FALSE);
  model->addObserver(this);
}

PlayList::~PlayList() {
  // model is null only after the protected default constructor.
  if (model) model->removeObserver(this);
}

PlayListItem* PlayList::makeRow(int index) const {
  const PlaylistEntry& entry = model->entry(index);
  auto* row = new PlayListItem(entry.label, entry.length);
  row->markPlaying(entry.playing);
  return row;
}

PlayListItem* PlayList::getTrack(FXint index) const {
  return static_cast<PlayListItem*>(getItem(index));
}

void PlayList::entryAppended(int index) { insertItem(index, makeRow(index), FALSE); }

void PlayList::entryRemoved(int index) { removeItem(index, FALSE); }

void PlayList::entryMoved(int newIndex, int oldIndex) {
  if (newIndex != oldIndex) moveItem(newIndex, oldIndex, FALSE);
}

void PlayList::entryChanged(int index) {
  const PlaylistEntry& entry = model->entry(index);
  PlayListItem* row = getTrack(index);
  const bool relabelled = row->getText() != entry.label;
  row->setLength(entry.length);
  row->markPlaying(entry.playing);
  // A new label may change the row's size, as the toolkit's setItemText
  // knows; a length or the mark only repaint the row.
  if (relabelled)
    setItemText(index, entry.label);
  else
    updateItem(index);
}

void PlayList::entriesCleared() { clearItems(FALSE); }

long PlayList::onPaint(FXObject*, FXSelector, void* ptr) {
  auto* event = static_cast<FXEvent*>(ptr);
  FXDCWindow dc(this, event);
  dc.setForeground(backColor);
  // Rows paint no background of their own, so the exposed rectangle is cleared here once before
  // they draw.
  dc.fillRectangle(event->rect.x, event->rect.y, event->rect.w, event->rect.h);
  // top starts at the scroll offset pos_y and grows by each row's height, giving each row's y in
  // the window.
  FXint top = pos_y;
  for (FXint i = 0; i < items.no(); ++i) {
    const FXint height = items[i]->getHeight(this);
    // Only rows that overlap the exposed band draw: a row from 40 to 60 is drawn for a band
    // starting at 50, but not for one starting at 70.
    if (event->rect.y <= top + height && top < event->rect.y + event->rect.h) {
      getTrack(i)->draw(this, dc, pos_x, top, viewport_w, height);
    }
    top += height;
  }
  return 1;
}

// The toolkit list's motion handling, except that a drag with the left
// button held moves the current entry to the row under the pointer.
long PlayList::onMotion(FXObject* sender, FXSelector selector, void* ptr) {
  auto* event = static_cast<FXEvent*>(ptr);
  const bool leftDrag = (flags & FLAG_PRESSED) || (options & LIST_AUTOSELECT);
  const bool otherMode =
      (flags & (FLAG_SCROLLING | FLAG_DODRAG)) || ((flags & FLAG_TRYDRAG) && event->moved);
  // Scrolling, an outgoing drag, or motion without the left button keeps the toolkit's own
  // handling.
  if (!leftDrag || otherMode) return FXList::onMotion(sender, selector, ptr);

  const FXint oldCursor = cursor;
  const FXuint oldFlags = flags;
  flags &= ~FLAG_TIP;
  getApp()->removeTimeout(this, ID_TIPTIMER);
  // When auto-scrolling starts, this motion moves nothing.
  if (startAutoScroll(event, FALSE)) return 1;

  const FXint row = getItemAt(event->win_x, event->win_y);
  if (row >= 0 && row != current) {
    // The model makes the move and this row follows through entryMoved; the current item then
    // follows the entry, and the target is notified.
    model->move(row, current);
    setCurrentItem(row, TRUE);
    return 1;
  }
  getApp()->addTimeout(this, ID_TIPTIMER, getApp()->getMenuPause());
  cursor = getItemAt(event->win_x, event->win_y);
  // As in the toolkit handler, the event counts as handled when the row under the pointer changed
  // or a tip was showing.
  return cursor != oldCursor || (oldFlags & FLAG_TIP);
}

long PlayList::onDoubleClicked(FXObject*, FXSelector, void* ptr) {
  const FXint index = getCurrentItem();
  // Double-clicking the entry that is already playing leaves the model untouched; the target is
  // told either way.
  if (index != model->playingIndex()) model->setPlaying(index);
  if (target) target->tryHandle(this, FXSEL(SEL_DOUBLECLICKED, message), ptr);
  return 1;
}
