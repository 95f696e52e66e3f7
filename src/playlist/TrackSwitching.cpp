#include "playlist/TrackSwitching.h"

#include "playlist/PlayOrder.h"

int switchTrack(PlayOrder& order, int count, int playing, int direction, bool repeat, bool shuffle) {
  if (count == 0) return -1;
  const bool forward = direction == 1;
  if (shuffle) {
    const int next = forward ? order.next() : order.previous();
    if (next != -1) return next;
    if (!repeat) return -1;
    order.setPosition(forward ? 0 : order.size() - 1);
    return order.current();
  }
  const int next = playing + (forward ? 1 : -1);
  if (next >= 0 && next < count) return next;
  if (!repeat) return -1;
  return next >= count ? 0 : count - 1;
}

bool isLastEntry(const PlayOrder& order, int count, int playing, bool repeat, bool shuffle) {
  if (repeat) return false;
  if (shuffle) return order.isAtEnd();
  return playing == count - 1;
}
