// The playlist widget as the store of the playlist (no painting here).

#include "HeadlessList.h"

#include <gtest/gtest.h>

using namespace FX;

namespace {

// Five entries "/m/t0.mp3" .. "/m/t4.mp3".
void fill(PlayList& list, int count = 5) {
  for (int i = 0; i < count; ++i) {
    FXString path;
    path.format("/m/t%d.mp3", i);
    list.appendTrack("", -1, path);
  }
}

int markCount(const PlayList& list) {
  int marks = 0;
  for (FXint i = 0; i < list.getNumItems(); ++i) marks += list.getTrack(i)->isPlaying();
  return marks;
}

}  // namespace

// A title is kept only with a known length, and 0 counts as known. With length -1 or an empty
// title, the label comes from the file name without its extension ("a.b" from "/m/a.b.mp3") and
// the fourth field becomes 1.
TEST(PlayList, AppendTrackTakesTitleOnlyWithAKnownLength) {
  const struct {
    const char* title;
    FXint length;
    EntryView expected;
  } cases[] = {
      {"Song", -1, {"a.b", -1, "/m/a.b.mp3", 1}},
      {"Song", 200, {"Song", 200, "/m/a.b.mp3", 0}},
      {"", 200, {"a.b", 200, "/m/a.b.mp3", 1}},
      {"", -1, {"a.b", -1, "/m/a.b.mp3", 1}},
      {"Song", 0, {"Song", 0, "/m/a.b.mp3", 0}},
  };
  for (const auto& c : cases) {
    HeadlessList holder;
    // appendTrack returns the index of the new entry, which is 0 in a fresh list.
    EXPECT_EQ(holder.list->appendTrack(c.title, c.length, "/m/a.b.mp3"), 0);
    EXPECT_EQ(entriesOf(*holder.list), std::vector<EntryView>{c.expected}) << c.title << " " << c.length;
    // In none of these cases does appending mark the new entry as playing.
    EXPECT_FALSE(holder.list->getTrack(0)->isPlaying());
  }
}

TEST(PlayList, EntryWithoutAnyNameIsALowEmptyRow) {
  HeadlessList holder;
  holder.list->appendTrack("", -1, "/m/");
  EXPECT_STREQ(holder.list->getItemText(0).text(), "");
  EXPECT_EQ(holder.list->getItemWidth(0), 6);
  EXPECT_EQ(holder.list->getItemHeight(0), 4);
}

TEST(PlayList, EmptyListGivesNeutralValues) {
  HeadlessList holder;
  PlayList& list = *holder.list;
  // Index 0 of an empty list is out of range. The getters give 0, "", -1 and nullptr, and the
  // setter and clearPlaying must simply do nothing.
  EXPECT_EQ(list.getItemLength(0), 0);
  EXPECT_STREQ(list.getItemPath(0).text(), "");
  EXPECT_EQ(list.getPlayingIndex(), -1);
  EXPECT_EQ(list.getPlayingItem(), nullptr);
  list.setItemLength(0, 5);  // ignored
  list.clearPlaying();
}

TEST(PlayList, SetPlayingKeepsOneMark) {
  HeadlessList holder;
  PlayList& list = *holder.list;
  fill(list);
  // -1 and 5 lie one step outside each end of the five entries, and neither leaves any entry
  // marked.
  for (FXint outside : {-1, 5}) {
    list.setPlaying(outside);
    EXPECT_EQ(list.getPlayingIndex(), -1);
    EXPECT_EQ(markCount(list), 0);
  }
  list.setPlaying(2);
  // Setting the same index twice must not leave a second mark.
  list.setPlaying(2);
  EXPECT_EQ(list.getPlayingIndex(), 2);
  EXPECT_EQ(markCount(list), 1);
  // Moving play to entry 4 must clear the mark on entry 2, so markCount stays at 1.
  list.setPlaying(4);
  EXPECT_EQ(list.getPlayingIndex(), 4);
  EXPECT_TRUE(list.getTrack(4)->isPlaying());
  EXPECT_EQ(markCount(list), 1);
  EXPECT_EQ(list.getPlayingItem(), list.getTrack(4));

  list.clearPlaying();
  EXPECT_EQ(list.getPlayingIndex(), -1);
  EXPECT_EQ(markCount(list), 0);
}

TEST(PlayList, PlayingIndexIsFoundAgainAfterTheCacheWasReset) {
  HeadlessList holder;
  PlayList& list = *holder.list;
  fill(list);
  list.setPlaying(3);
  // Only the cached index is reset; the mark on entry 3 stays.
  list.setCachedPlayingIndex(-1);
  // getPlayingItem reads only the cache, so it gives nullptr here. getPlayingIndex scans the
  // marks, finds 3 and writes it back into the cache.
  EXPECT_EQ(list.getPlayingItem(), nullptr);  // no scan
  EXPECT_EQ(list.getPlayingIndex(), 3);
  EXPECT_EQ(list.getCachedPlayingIndex(), 3);

  // A mark the cache lost track of is cleared when another entry plays.
  list.setCachedPlayingIndex(-1);
  // setPlaying must clear the stale mark on entry 3 even though the cache no longer names it;
  // otherwise markCount would be 2.
  list.setPlaying(1);
  EXPECT_EQ(markCount(list), 1);
  EXPECT_TRUE(list.getTrack(1)->isPlaying());
}

TEST(PlayList, LengthsAndPathsByIndex) {
  HeadlessList holder;
  PlayList& list = *holder.list;
  fill(list, 2);
  list.setItemLength(1, 321);
  EXPECT_EQ(list.getItemLength(1), 321);
  // fill appends with length -1, so an untouched entry reports -1, unlike the 0 an empty list
  // gives.
  EXPECT_EQ(list.getItemLength(0), -1);
  EXPECT_STREQ(list.getItemPath(1).text(), "/m/t1.mp3");
}

TEST(PlayList, MoveTrackKeepsThePlayingIndexOnItsEntry) {
  const struct {
    const char* name;
    FXint newIndex, oldIndex;
    bool moved;
    FXint playingAfter;  // playing entry starts at 2
  } cases[] = {
      {"neighbour above moves down (move up)", 2, 1, true, 1},
      {"neighbour below moves up (move down)", 2, 3, true, 3},
      {"playing entry moved up", 0, 2, true, 0},
      {"playing entry moved down", 4, 2, true, 4},
      {"entry from above to below", 4, 0, true, 1},
      {"entry from below to above", 0, 4, true, 3},
      {"unrelated entries", 3, 4, true, 2},
      {"same index", 2, 2, true, 2},
      {"new index past the end", 5, 0, false, 2},
      {"negative new index", -1, 0, false, 2},
      {"old index past the end", 0, 5, false, 2},
  };
  // Example "entry from above to below": moving index 0 to 4 shifts entries 1..4 up by one, so t2
  // moves from 2 to 1. The same index counts as a move, while an index outside 0..4 returns false
  // and changes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessList holder;
    PlayList& list = *holder.list;
    fill(list);
    list.setPlaying(2);
    EXPECT_EQ(list.moveTrack(c.newIndex, c.oldIndex, FALSE), c.moved);
    EXPECT_EQ(list.getPlayingIndex(), c.playingAfter);
    // The check goes by path, so it finds t2 wherever the move put it.
    EXPECT_STREQ(list.getItemPath(c.playingAfter).text(), "/m/t2.mp3");
    EXPECT_TRUE(list.getTrack(c.playingAfter)->isPlaying());
    EXPECT_EQ(markCount(list), 1);
  }
}
