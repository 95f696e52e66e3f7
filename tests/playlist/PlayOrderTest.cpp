/*
 * Tests an order of integer entries with a current position, where -1 means none, and a flag that
 * is set when the current entry was removed. The helpers seed std::srand before building an order
 * with appendRange, so its content repeats from run to run, and tests read entries back instead of
 * assuming them. next and previous step the position and return an entry or -1. remove keeps the
 * position number and sets the flag when the current entry goes. shuffle and appendRange reorder
 * using rand, putting a current entry first at position 0.
 */
#include "playlist/PlayOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

// Takes its argument by value, so it compares content while ignoring order and leaves the caller's
// vector as it was.
std::vector<int> sorted(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// Gives 0..count-1, which is the content the tests expect once appendRange has filled an order
// from empty.
std::vector<int> range(int count) {
  std::vector<int> values(count);
  std::iota(values.begin(), values.end(), 0);
  return values;
}

// An order of `count` entries whose content the test reads back, with
// position `position` (or -1).
PlayOrder orderOf(int count, int position) {
  // A fixed seed makes each count give the same shuffled content; tests that want other shuffles
  // reseed after this call.
  std::srand(7);
  PlayOrder order;
  // -1 asks for no chosen entry, so the order has no current entry until setPosition gives it one.
  order.appendRange(count, -1);
  order.setPosition(position);
  return order;
}

}  // namespace

TEST(PlayOrder, StartsEmptyWithoutCurrentEntry) {
  PlayOrder order;
  EXPECT_EQ(order.size(), 0);
  EXPECT_EQ(order.position(), -1);
  EXPECT_FALSE(order.currentRemoved());
  EXPECT_EQ(order.next(), -1);
  EXPECT_EQ(order.previous(), -1);
  // An empty order counts as at its end, and shuffling it changes nothing.
  EXPECT_TRUE(order.isAtEnd());
  order.shuffle();
  EXPECT_EQ(order.size(), 0);
}

TEST(PlayOrder, OneEntryAtPositionZeroIsAtTheEnd) {
  PlayOrder order;
  // Here first is the value 0, which becomes current at position 0; with a single entry that
  // position is already the end.
  order.appendRange(1, 0);
  EXPECT_EQ(order.entries(), std::vector<int>{0});
  EXPECT_EQ(order.position(), 0);
  EXPECT_TRUE(order.isAtEnd());
  order.shuffle();
  EXPECT_EQ(order.entries(), std::vector<int>{0});
  EXPECT_EQ(order.next(), -1);
}

TEST(PlayOrder, WithoutCurrentEntryNextStartsAtTheFront) {
  PlayOrder order = orderOf(4, -1);
  const std::vector<int> e = order.entries();
  EXPECT_EQ(order.previous(), -1);
  // With no current entry, next returns the front entry and sets the position to 0.
  EXPECT_EQ(order.next(), e[0]);
  EXPECT_EQ(order.position(), 0);

  // moveTo with a value that is not present clears the current entry, whereas setPosition ignores
  // an index out of range.
  order.moveTo(99);  // absent value: no current entry again
  EXPECT_EQ(order.position(), -1);
  EXPECT_EQ(order.next(), e[0]);
}

TEST(PlayOrder, FindMoveToAndSetPosition) {
  PlayOrder order = orderOf(5, -1);
  const std::vector<int> e = order.entries();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(order.find(e[i]), i);
  EXPECT_EQ(order.find(5), -1);
  order.moveTo(e[3]);
  EXPECT_EQ(order.position(), 3);
  EXPECT_EQ(order.current(), e[3]);
  // 5 equals size and -1 is below 0, so both calls leave the position at 3.
  order.setPosition(5);  // out of range: ignored
  order.setPosition(-1);
  EXPECT_EQ(order.position(), 3);

  // Neither moving nor setting the position touches the removed flag.
  order.remove(e[3]);
  order.moveTo(e[1]);
  order.setPosition(0);
  EXPECT_TRUE(order.currentRemoved());
  // With the flag set and position 0, next returns the entry at position 0 without stepping past
  // it, then clears the flag.
  EXPECT_EQ(order.next(), e[0]);
  EXPECT_FALSE(order.currentRemoved());
}

TEST(PlayOrder, FindGivesTheFirstOfEqualValues) {
  PlayOrder order;
  order.appendRange(2, -1);
  // appendRange does not check for values already present, so 0 appears twice.
  order.appendRange(1, 0);  // a caller's mistake: 0 is already present
  const std::vector<int> e = order.entries();
  const int first = static_cast<int>(std::find(e.begin(), e.end(), 0) - e.begin());
  EXPECT_EQ(std::count(e.begin(), e.end(), 0), 2);
  EXPECT_EQ(order.find(0), first);
}

TEST(PlayOrder, RemovalRules) {
  // Order of 5 entries e[0..4] at `position`; the entry at `removeAt` is
  // removed (-1: a value that is not present), then `steps` are taken
  // ('n' next, 'p' previous). Results are indices into the original e.
  const struct {
    const char* name;
    int position;
    int removeAt;
    const char* steps;
    std::vector<int> results;
    int positionAfter;
    bool flagAfter;
  } cases[] = {
      {"middle current, next twice", 2, 2, "nn", {3, 4}, 3, false},
      {"middle current, previous", 2, 2, "p", {1}, 1, false},
      {"last current, next", 4, 4, "n", {-1}, 4, true},
      {"last current, previous", 4, 4, "p", {3}, 3, false},
      {"last but one current, next", 3, 3, "n", {-1}, 3, true},
      {"entry before current", 2, 0, "", {}, 2, false},
      {"absent value", 2, -1, "n", {3}, 3, false},
      {"previous at 0 keeps the flag", 0, 0, "p", {-1}, 0, true},
  };
  // Example "middle current, next twice": once e[2] is gone, position 2 names e[3]. The first next
  // returns e[3] and only clears the flag; the second moves to 3 and returns e[4].
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayOrder order = orderOf(5, c.position);
    const std::vector<int> e = order.entries();
    // 99 is outside the values 0..4, so nothing is removed and the size stays 5.
    order.remove(c.removeAt < 0 ? 99 : e[c.removeAt]);
    EXPECT_EQ(order.size(), c.removeAt < 0 ? 5 : 4);
    EXPECT_EQ(order.currentRemoved(), c.removeAt == c.position);
    EXPECT_EQ(order.position(), c.position);
    std::vector<int> results;
    for (const char* step = c.steps; *step; ++step) {
      const int value = *step == 'n' ? order.next() : order.previous();
      // Each returned value is mapped back to its index in e, so the expectations hold whatever
      // the shuffle produced.
      results.push_back(value < 0 ? -1 : static_cast<int>(std::find(e.begin(), e.end(), value) - e.begin()));
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(order.position(), c.positionAfter);
    EXPECT_EQ(order.currentRemoved(), c.flagAfter);
  }
}

TEST(PlayOrder, RemovingAnEntryBeforeTheCurrentShiftsWhatPositionNames) {
  PlayOrder order = orderOf(5, 2);
  const std::vector<int> e = order.entries();
  order.remove(e[0]);
  // remove keeps the position number, so dropping e[0] makes position 2 name e[3] without setting
  // the flag.
  EXPECT_EQ(order.current(), e[3]);
}

TEST(PlayOrder, ShuffleKeepsTheCurrentEntryInFront) {
  // For each of 20 seeds, the entry that was current (before[3]) must end up at position 0 with
  // nothing lost.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    PlayOrder order = orderOf(5, 3);
    const std::vector<int> before = order.entries();
    std::srand(seed);
    order.shuffle();
    EXPECT_EQ(order.position(), 0);
    EXPECT_EQ(order.entries()[0], before[3]);
    EXPECT_EQ(sorted(order.entries()), range(5));
  }
}

TEST(PlayOrder, ShuffleWithoutCurrentEntryReordersEverything) {
  bool frontChanged = false;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    PlayOrder order = orderOf(6, -1);
    const std::vector<int> before = order.entries();
    std::srand(seed);
    order.shuffle();
    EXPECT_EQ(order.position(), -1);
    EXPECT_EQ(sorted(order.entries()), range(6));
    // At least one of the 20 seeds must change the front, which shows the front takes part in the
    // shuffle when there is no current entry.
    frontChanged |= order.entries()[0] != before[0];
  }
  EXPECT_TRUE(frontChanged);
}

// Two equal orders shuffled after the same srand call end up equal, so the shuffle draws only on
// rand.
TEST(PlayOrder, ShuffleIsRepeatableWithTheSameSeed) {
  PlayOrder a = orderOf(8, 2), b = orderOf(8, 2);
  std::srand(99);
  a.shuffle();
  std::srand(99);
  b.shuffle();
  EXPECT_EQ(a.entries(), b.entries());
}

TEST(PlayOrder, ShuffleAfterTheLastCurrentEntryWasRemovedStaysInRange) {
  PlayOrder order = orderOf(5, 4);
  order.remove(order.entries()[4]);
  ASSERT_EQ(order.position(), 4);
  // Position 4 on four entries is past the end. current must return -1 and next -1 rather than
  // read beyond the entries.
  order.appendRange(0, -1);  // appends nothing but reshuffles
  EXPECT_EQ(order.position(), 4);
  EXPECT_EQ(order.current(), -1);
  EXPECT_EQ(order.size(), 4);
  EXPECT_EQ(order.next(), -1);
}

TEST(PlayOrder, AppendRange) {
  const struct {
    const char* name;
    int oldSize;
    int oldPosition;
    int count;
    int first;
    int expectedFront;  // -1: no particular front
    int positionAfter;
  } cases[] = {
      {"first new entry on empty order", 0, -1, 3, 0, 0, 0},
      {"chosen entry among new ones", 4, 1, 3, 5, 5, 0},
      {"queued behind a current entry", 4, 2, 3, -1, -2, 0},
      {"queued without current entry", 4, -1, 3, -1, -1, -1},
      {"nothing added", 4, -1, 0, -1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayOrder order = orderOf(c.oldSize, c.oldPosition);
    // The current entry is taken before appending, so the -2 case can check that it was moved to
    // the front.
    const int current = c.oldPosition >= 0 ? order.current() : -1;
    // Example "chosen entry among new ones": four old entries plus three new ones gives values 4,
    // 5 and 6. Value 5 must then be first, at position 0.
    order.appendRange(c.count, c.first);
    EXPECT_EQ(sorted(order.entries()), range(c.oldSize + c.count));
    EXPECT_EQ(order.position(), c.positionAfter);
    if (c.expectedFront >= 0) {
      EXPECT_EQ(order.entries()[0], c.expectedFront);
    } else if (c.expectedFront == -2) {
      EXPECT_EQ(order.entries()[0], current);
    }
  }
}

TEST(PlayOrder, AppendRangeWithCountZeroStillReshuffles) {
  bool changed = false;
  // Tries up to ten seeds and stops at the first that changes the order, showing that a count of 0
  // still shuffles.
  for (unsigned seed = 1; seed <= 10 && !changed; ++seed) {
    PlayOrder order = orderOf(8, -1);
    const std::vector<int> before = order.entries();
    std::srand(seed);
    order.appendRange(0, -1);
    changed = order.entries() != before;
  }
  EXPECT_TRUE(changed);
}

TEST(PlayOrder, ClearEmptiesAndResets) {
  PlayOrder order = orderOf(5, 2);
  order.remove(order.current());
  // clear must also reset the removed flag that the line before set.
  order.clear();
  EXPECT_EQ(order.size(), 0);
  EXPECT_EQ(order.position(), -1);
  EXPECT_FALSE(order.currentRemoved());
}
