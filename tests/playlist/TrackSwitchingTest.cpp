// The next/previous rule as a table: list order, shuffle order, repeat, the
// ends of the list, and the end-of-track question.

#include "playlist/PlayOrder.h"
#include "playlist/TrackSwitching.h"

#include <gtest/gtest.h>

#include <vector>

// Without shuffle, the result follows from count and playing alone, and -1 means no track. With
// nothing playing, forward gives 0 and back gives -1, or the last entry under repeat. An empty
// list always gives -1. Direction 7 counts as back, so 2 gives 1.
TEST(TrackSwitching, ListOrder) {
  const struct {
    int count, playing, direction;
    bool repeat;
    int expected;
  } cases[] = {
      {5, 2, 1, false, 3},    {5, 2, -1, false, 1},   {5, 4, 1, false, -1},  {5, 4, 1, true, 0},
      {5, 0, -1, false, -1},  {5, 0, -1, true, 4},    {5, -1, 1, false, 0},  {5, -1, -1, false, -1},
      {5, -1, -1, true, 4},   {1, 0, 1, false, -1},   {1, 0, 1, true, 0},    {1, 0, -1, true, 0},
      {0, -1, 1, true, -1},   {0, 0, -1, true, -1},   {5, 2, 7, false, 1},   // any direction but 1 goes back
  };
  for (const auto& c : cases) {
    PlayOrder order;
    order.appendRange(c.count, -1);
    const std::vector<int> before = order.entries();
    const int positionBefore = order.position();
    EXPECT_EQ(switchTrack(order, c.count, c.playing, c.direction, c.repeat, false), c.expected)
        << c.count << " entries, playing " << c.playing << ", direction " << c.direction << ", repeat "
        << c.repeat;
    // List order must not touch the play order or its position, even when switchTrack returns -1.
    EXPECT_EQ(order.entries(), before) << "list order leaves the play order alone";
    EXPECT_EQ(order.position(), positionBefore);
  }
}

// With shuffle, playing is ignored (-1 is passed) and switchTrack moves the order's position. At
// the end without repeat it returns -1 and the position stays 3; with repeat it wraps to position
// 0.
TEST(TrackSwitching, ShuffleFollowsThePlayOrder) {
  PlayOrder order;
  order.appendRange(4, -1);
  const std::vector<int> sequence = order.entries();
  order.setPosition(0);

  const struct {
    int direction;
    bool repeat;
    int expectedAt;  // index into the sequence; -1 none
    int positionAfter;
  } steps[] = {
      {1, false, 1, 1}, {1, false, 2, 2}, {1, false, 3, 3},
      {1, false, -1, 3},  // the end without repeat: nothing changes
      {1, true, 0, 0},    // repeat wraps to the first
      {-1, false, -1, 0}, {-1, true, 3, 3},  // back from the first: the last with repeat
      {-1, false, 2, 2},
  };
  for (const auto& s : steps) {
    const int next = switchTrack(order, 4, -1, s.direction, s.repeat, true);
    EXPECT_EQ(next, s.expectedAt < 0 ? -1 : sequence[s.expectedAt]) << "direction " << s.direction;
    EXPECT_EQ(order.position(), s.positionAfter);
  }
}

TEST(TrackSwitching, AfterTheCurrentEntryWasRemovedShuffleTakesTheOneInItsPlace) {
  PlayOrder order;
  order.appendRange(4, -1);
  order.setPosition(1);
  const int current = order.current();
  // The entry that follows the current one is read before the removal, since removing shifts it
  // into the current slot.
  const int following = order.entries()[2];
  order.remove(current);
  EXPECT_EQ(switchTrack(order, 3, -1, 1, false, true), following);
}

// Without shuffle, the answer is playing == count - 1. With shuffle, it depends on the order
// position being at the end: "inside" sits at 0, so playing 2 there is not last. Every case with
// repeat gives false.
TEST(TrackSwitching, IsLastEntry) {
  PlayOrder atEnd;
  atEnd.appendRange(3, -1);
  atEnd.setPosition(2);
  PlayOrder inside;
  inside.appendRange(3, -1);
  inside.setPosition(0);
  const struct {
    const PlayOrder* order;
    int playing;
    bool repeat, shuffle, expected;
  } cases[] = {
      {&inside, 2, false, false, true},  {&inside, 1, false, false, false}, {&inside, 2, true, false, false},
      {&atEnd, 0, false, true, true},    {&inside, 2, false, true, false},  {&atEnd, 0, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLastEntry(*c.order, 3, c.playing, c.repeat, c.shuffle), c.expected)
        << "playing " << c.playing << " repeat " << c.repeat << " shuffle " << c.shuffle;
  }
}
