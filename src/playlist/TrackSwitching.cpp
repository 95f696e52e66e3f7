/*
 * Chooses the next or previous playlist index in two ways: list order, where the index steps by
 * one and wraps under repeat, and shuffle, where the PlayOrder answers. peekTrack gives
 * switchTrack's answer from the order's state without moving it.
 */
#include "playlist/TrackSwitching.h"

#include "playlist/PlayOrder.h"

#include <vector>

int switchTrack(PlayOrder& order, int count, int playing, int direction, bool repeat, bool shuffle) {
  if (count == 0) return -1;
  const bool forward = direction == 1;
  if (shuffle) {
    const int next = forward ? order.next() : order.previous();
    if (next != -1) return next;
    if (!repeat) return -1;
    // Shuffle past an end with repeat: the order itself is put back at its first or last position,
    // and its entry there is the answer.
    order.setPosition(forward ? 0 : order.size() - 1);
    return order.current();
  }
  const int next = playing + (forward ? 1 : -1);
  if (next >= 0 && next < count) return next;
  if (!repeat) return -1;
  // With repeat and count 5, playing 4 moving forward gives next 5, which wraps to 0; playing 0
  // moving back gives -1, which wraps to 4.
  return next >= count ? 0 : count - 1;
}

int peekTrack(const PlayOrder& order, int count, int playing, int direction, bool repeat, bool shuffle) {
  if (count == 0) return -1;
  if (!shuffle) {
    const int next = playing + (direction == 1 ? 1 : -1);
    if (next >= 0 && next < count) return next;
    if (!repeat) return -1;
    return next >= count ? 0 : count - 1;
  }
  // What next() and previous() would answer, read off the order.
  const std::vector<int>& entries = order.entries();
  const int position = order.position();
  const int size = order.size();
  if (direction == 1) {
    if (position + 1 < size) return entries[order.currentRemoved() ? position : position + 1];
    return repeat && size > 0 ? entries[0] : -1;
  }
  if (position >= 1) return entries[position - 1];
  return repeat && size > 0 ? entries[size - 1] : -1;
}

bool isLastEntry(const PlayOrder& order, int count, int playing, bool repeat, bool shuffle) {
  if (repeat) return false;
  if (shuffle) return order.isAtEnd();
  return playing == count - 1;
}
