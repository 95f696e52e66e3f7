/*
 * Implements the playlist list widget. appendTrack wraps each row in a PlayListItem, and the
 * PLAYING mark lives in each item's state bits while playingIndex caches which row holds it.
 * getPlayingIndex falls back to a scan when the cache is -1, and setPlaying clears any other mark
 * before setting its own. moveTrack shifts the cache along with the rows. The event map sends
 * paint, motion and double-click to handlers that paint only the rows in the damaged rectangle,
 * turn a left-button drag into row moves, and make the double-clicked row the playing one before
 * passing the event on.
 */
#include "playlist/PlayList.h"

#include "playlist/PlaylistText.h"

using namespace FX;

// Only these three events are handled here; every other message falls through to FXList's own map.
FXDEFMAP(PlayList) PlayListMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, PlayList::onPaint),
    FXMAPFUNC(SEL_MOTION, 0, PlayList::onMotion),
    FXMAPFUNC(SEL_DOUBLECLICKED, 0, PlayList::onDoubleClicked),
};

FXIMPLEMENT(PlayList, FXList, PlayListMap, ARRAYNUMBER(PlayListMap))

PlayList::PlayList(FXComposite* parent, FXObject* target, FXSelector selector, FXuint options,
                   FXint x, FXint y, FXint width, FXint height)
    : FXList(parent, target, selector, options, x, y, width, height) {}

FXint PlayList::appendTrack(const FXString& title, FXint length, const FXString& path,
                            FXbool notify) {
  // A missing title or length makes the label the file name from fileTitle and passes 1 as the
  // needs-info flag; an empty title with length 200 still stores 200.
  const bool missing = title.empty() || length == -1;
  auto* item = new PlayListItem(missing ? fileTitle(path) : title, length, path, missing ? 1 : 0);
  // Inserting at getNumItems() appends, so the returned index is the old count and no earlier row
  // or the playing cache moves.
  return insertItem(getNumItems(), item, notify);
}

PlayListItem* PlayList::getTrack(FXint index) const {
  // The cast is unchecked and holds only while every row was created as a PlayListItem, as
  // appendTrack does.
  return static_cast<PlayListItem*>(getItem(index));
}

FXint PlayList::getPlayingIndex() {
  // Only -1 triggers the scan; a stale non-negative cache is returned as it is, so code that
  // removes rows must correct it through setCachedPlayingIndex.
  if (playingIndex >= 0) return playingIndex;
  for (FXint i = 0; i < getNumItems(); ++i) {
    if (getTrack(i)->isPlaying()) {
      playingIndex = i;
      return i;
    }
  }
  return -1;
}

PlayListItem* PlayList::getPlayingItem() const {
  return isIndex(playingIndex) ? getTrack(playingIndex) : nullptr;
}

void PlayList::clearPlaying() {
  if (PlayListItem* item = getPlayingItem()) {
    item->markPlaying(FALSE);
    playingIndex = -1;
  }
}

void PlayList::setPlaying(FXint index) {
  if (!isIndex(index)) return;
  // The scan also finds a mark the cache lost track of, so that no second
  // mark can appear.
  const FXint playing = getPlayingIndex();
  // clearPlaying works from the cache, which getPlayingIndex has just filled, so it is the old
  // mark that gets removed.
  if (playing != -1 && playing != index) clearPlaying();
  playingIndex = index;
  getTrack(index)->markPlaying(TRUE);
  update();
}

FXString PlayList::getItemPath(FXint index) const {
  return isIndex(index) ? getTrack(index)->getPath() : FXString();
}

FXint PlayList::getItemLength(FXint index) const {
  return isIndex(index) ? getTrack(index)->getLength() : 0;
}

void PlayList::setItemLength(FXint index, FXint seconds) {
  if (isIndex(index)) getTrack(index)->setLength(seconds);
}

FXbool PlayList::moveTrack(FXint newIndex, FXint oldIndex, FXbool notify) {
  if (!isIndex(newIndex) || !isIndex(oldIndex)) return FALSE;
  moveItem(newIndex, oldIndex, notify);
  // The cache follows its row: moving 1 to 4 with playing 3 shifts rows 2..4 up, so playing
  // becomes 2; moving 4 to 1 with playing 2 makes it 3; a playing row outside the moved span keeps
  // its index.
  if (playingIndex == oldIndex)
    playingIndex = newIndex;
  else if (oldIndex < playingIndex && playingIndex <= newIndex)
    --playingIndex;
  else if (newIndex <= playingIndex && playingIndex < oldIndex)
    ++playingIndex;
  return TRUE;
}

long PlayList::onPaint(FXObject*, FXSelector, void* ptr) {
  auto* event = static_cast<FXEvent*>(ptr);
  FXDCWindow dc(this, event);
  // The whole damaged rectangle is cleared first because rows paint no background of their own.
  dc.setForeground(backColor);
  dc.fillRectangle(event->rect.x, event->rect.y, event->rect.w, event->rect.h);
  // top starts at the scroll offset pos_y and grows by each row's height, giving each row's y in
  // window coordinates.
  FXint top = pos_y;
  for (FXint i = 0; i < items.no(); ++i) {
    const FXint height = items[i]->getHeight(this);
    // Only rows overlapping the damaged band are drawn: with 20-pixel rows from top 0 and a band
    // at y 30 with height 20, rows 1 (20..40) and 2 (40..60) draw, and rows 0 and 3 do not.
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
  // A pressed button or autoselect counts as a left drag; scrolling, a running drag-and-drop, or a
  // tried drag that has moved goes to FXList instead.
  const bool leftDrag = (flags & FLAG_PRESSED) || (options & LIST_AUTOSELECT);
  const bool otherMode =
      (flags & (FLAG_SCROLLING | FLAG_DODRAG)) || ((flags & FLAG_TRYDRAG) && event->moved);
  if (!leftDrag || otherMode) return FXList::onMotion(sender, selector, ptr);

  // The old cursor and flags are kept so that the return value can say whether anything visible
  // changed.
  const FXint oldCursor = cursor;
  const FXuint oldFlags = flags;
  // Any pending tip is cancelled; the tip timer is restarted only on the path that moves no row.
  flags &= ~FLAG_TIP;
  getApp()->removeTimeout(this, ID_TIPTIMER);
  // When autoscroll starts, the event ends here, and the row move waits for a later motion event.
  if (startAutoScroll(event, FALSE)) return 1;

  const FXint row = getItemAt(event->win_x, event->win_y);
  // The current row jumps straight to the row under the pointer. moveTrack keeps the playing cache
  // on its row, and setCurrentItem follows the moved row so that the next motion measures from its
  // new place.
  if (row >= 0 && row != current) {
    moveTrack(row, current, TRUE);
    setCurrentItem(row, TRUE);
    return 1;
  }
  getApp()->addTimeout(this, ID_TIPTIMER, getApp()->getMenuPause());
  cursor = getItemAt(event->win_x, event->win_y);
  // Nonzero when the hovered row changed or a tip was showing, so that the change gets handled.
  return cursor != oldCursor || (oldFlags & FLAG_TIP);
}

long PlayList::onDoubleClicked(FXObject*, FXSelector, void* ptr) {
  const FXint index = getCurrentItem();
  // A double-click on the row already playing leaves the marks alone; the target is told in either
  // case.
  if (index != getPlayingIndex()) {
    setPlaying(index);
    update();
  }
  // The message uses this widget's own selector, so the target sees it as coming from this list.
  if (target) target->tryHandle(this, FXSEL(SEL_DOUBLECLICKED, message), ptr);
  return 1;
}
