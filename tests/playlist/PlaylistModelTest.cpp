// The playlist model: entries, the playing entry, the play order and the
// measuring position kept in step, and the list widget that shows it.

#include "HeadlessList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace FX;

namespace {

// Entries "/m/t0.mp3" .. "/m/t<count-1>.mp3", put into the play order.
void fill(PlaylistModel& list, int count = 5) {
  for (int i = 0; i < count; ++i) {
    FXString path;
    path.format("/m/t%d.mp3", i);
    list.append("", -1, path);
  }
  // orderAppended draws on std::rand, which is why the many-removals test reseeds before each fill
  // to get equal play orders; here -1 is passed, while the later orderAppended test passes 4 to
  // make that entry current.
  list.orderAppended(count, -1);
}

// Counts the entries whose playing flag is set, each adding 0 or 1, so the checks see the marks
// themselves rather than the cached playing index.
int markCount(const PlaylistModel& list) {
  int marks = 0;
  for (int i = 0; i < list.count(); ++i) marks += list.entry(i).playing;
  return marks;
}

// Sorts a copy of the play order and requires exactly 0..count-1. For example, {2,0,1} passes for
// count 3, while {0,0,2} fails at the second value. The index guard keeps a shorter order from
// being read past its end, and the final size check rejects a longer one.
bool isPermutation(const PlayOrder& order, int count) {
  std::vector<int> values = order.entries();
  std::sort(values.begin(), values.end());
  for (int i = 0; i < count; ++i) {
    if (i >= static_cast<int>(values.size()) || values[i] != i) return false;
  }
  return static_cast<int>(values.size()) == count;
}

}  // namespace

// The title is kept only when the length is known, and 0 counts as known. Otherwise the label
// falls back to the file name without its last extension, so "/m/a.b.mp3" gives "a.b". The last
// EntryView field is 1 in exactly the cases where the title was not taken.
TEST(PlaylistModel, AppendTakesTitleOnlyWithAKnownLength) {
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
    PlaylistModel list;
    // append returns the index of the new entry, which is 0 in an empty list.
    EXPECT_EQ(list.append(c.title, c.length, "/m/a.b.mp3"), 0);
    EXPECT_EQ(entriesOf(list), std::vector<EntryView>{c.expected}) << c.title << " " << c.length;
    EXPECT_FALSE(list.entry(0).playing);
  }
}

// Reads at an index the list lacks give 0, an empty path or -1 instead of failing. The calls that
// would change a missing entry leave the list as it was.
TEST(PlaylistModel, EmptyListGivesNeutralValues) {
  PlaylistModel list;
  EXPECT_EQ(list.length(0), 0);
  EXPECT_STREQ(list.path(0).text(), "");
  EXPECT_EQ(list.playingIndex(), -1);
  EXPECT_EQ(list.indexOfId(1), -1);
  EXPECT_EQ(list.totalSeconds(), 0);
  list.setLength(0, 5);  // ignored
  list.remove(0);        // ignored
  list.clearPlaying();
  EXPECT_EQ(list.count(), 0);
}

TEST(PlaylistModel, SetPlayingKeepsOneMark) {
  PlaylistModel list;
  fill(list);
  // With five entries, both -1 and 5 fall outside 0..count-1, so setPlaying marks nothing.
  for (int outside : {-1, 5}) {
    list.setPlaying(outside);
    EXPECT_EQ(list.playingIndex(), -1);
    EXPECT_EQ(markCount(list), 0);
  }
  // Setting the same entry twice must still leave one mark; moving to entry 4 takes the mark off
  // entry 2.
  list.setPlaying(2);
  list.setPlaying(2);
  EXPECT_EQ(list.playingIndex(), 2);
  list.setPlaying(4);
  EXPECT_EQ(list.playingIndex(), 4);
  EXPECT_TRUE(list.entry(4).playing);
  EXPECT_EQ(markCount(list), 1);
  list.clearPlaying();
  EXPECT_EQ(list.playingIndex(), -1);
  EXPECT_EQ(markCount(list), 0);
}

TEST(PlaylistModel, PlayingIndexIsFoundAgainAfterTheCacheWasReset) {
  PlaylistModel list;
  fill(list);
  list.setPlaying(3);
  // With the cache reset, playingIndex has to find the marked entry itself, and it writes the
  // found index back into the cache.
  list.setCachedPlayingIndex(-1);
  EXPECT_EQ(list.playingIndex(), 3);
  EXPECT_EQ(list.cachedPlayingIndex(), 3);

  // A mark the cache lost track of is cleared when another entry plays.
  list.setCachedPlayingIndex(-1);
  // The mark on entry 3 is unknown to the cache here, yet setPlaying still clears it, leaving
  // exactly one mark.
  list.setPlaying(1);
  EXPECT_EQ(markCount(list), 1);
  EXPECT_TRUE(list.entry(1).playing);
}

// move takes the new index first. In "entry from above to below" (4, 0), entry 0 lands at 4 and
// entries 1..4 shift up, so the playing entry goes from 2 to 1. In (0, 4), entries 0..3 shift down
// and 2 becomes 3. An index outside 0..4 returns false and changes nothing, while the same index
// returns true.
TEST(PlaylistModel, MoveKeepsThePlayingIndexOnItsEntry) {
  const struct {
    const char* name;
    int newIndex, oldIndex;
    bool moved;
    int playingAfter;  // playing entry starts at 2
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaylistModel list;
    fill(list);
    list.setPlaying(2);
    // The play order is copied before the move so it can be compared afterwards.
    const std::vector<int> order = list.order().entries();
    EXPECT_EQ(list.move(c.newIndex, c.oldIndex), c.moved);
    EXPECT_EQ(list.playingIndex(), c.playingAfter);
    // Checking the path shows the playing index followed the same entry, not merely some marked
    // entry.
    EXPECT_STREQ(list.path(c.playingAfter).text(), "/m/t2.mp3");
    EXPECT_TRUE(list.entry(c.playingAfter).playing);
    EXPECT_EQ(markCount(list), 1);
    EXPECT_EQ(list.order().entries(), order) << "a move leaves the play order alone";
  }
}

// Removing the playing entry leaves the index one before it, so 2 becomes 1 and "next" reaches the
// entry that moved into its place. In every case here, a measuring position at or after the
// removed index drops by one (5 becomes 4, 1 becomes 0) but stays at least 0, as when entry 0 is
// removed with the position at 0.
TEST(PlaylistModel, RemoveKeepsPlayingIndexMeasuringAndOrderInStep) {
  const struct {
    const char* name;
    int removed;
    int playingBefore, measuringBefore;
    int playingAfter, measuringAfter;
  } cases[] = {
      {"entry after the playing one", 3, 1, 4, 1, 3},
      {"entry before the playing one", 0, 2, 0, 1, 0},
      {"the playing entry: next plays the one after it", 2, 2, 5, 1, 4},
      // After removing entry 0 while it plays none plays, so "next" starts
      // at the entry that moved up into its place.
      {"the playing entry at 0", 0, 0, 2, -1, 1},
      {"no playing entry", 1, -1, 1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaylistModel list;
    fill(list);
    if (c.playingBefore >= 0) list.setPlaying(c.playingBefore);
    list.setMeasuringPosition(c.measuringBefore);
    // The id is read before the removal so the check can show that no entry carries it afterwards.
    const std::uint64_t removedId = list.entry(c.removed).id;
    list.remove(c.removed);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.cachedPlayingIndex(), c.playingAfter);
    EXPECT_EQ(list.measuringPosition(), c.measuringAfter);
    EXPECT_EQ(list.indexOfId(removedId), -1);
    EXPECT_TRUE(isPermutation(list.order(), 4));
    // The mark survives only when an entry was playing and it was not the removed one.
    EXPECT_EQ(markCount(list), c.playingBefore >= 0 && c.playingBefore != c.removed ? 1 : 0);
  }
}

// After a move, the measuring position becomes the smaller of itself and both indices. For (0, 4)
// from 3 the result is min(3, 0) = 0, and for (4, 3) from 2 it is min(2, 3) = 2, so it stays.
TEST(PlaylistModel, AMovePutsTheMeasuringPositionBackToTheFirstIndexItTouched) {
  const struct {
    int newIndex, oldIndex, measuringBefore, measuringAfter;
  } cases[] = {
      {0, 4, 3, 0},  // an unmeasured entry dragged above the position
      {4, 0, 3, 0},  // the entries in between moved up past the position
      {4, 3, 2, 2},  // both after the position: nothing to do
      {3, 2, 2, 2},
  };
  for (const auto& c : cases) {
    PlaylistModel list;
    fill(list);
    list.setMeasuringPosition(c.measuringBefore);
    list.move(c.newIndex, c.oldIndex);
    EXPECT_EQ(list.measuringPosition(), c.measuringAfter) << c.oldIndex << " -> " << c.newIndex;
  }
}

TEST(PlaylistModel, APlayingPositionBeyondTheListIsDropped) {
  // A position restored from the settings that the loaded list no longer reaches.
  PlaylistModel list;
  // The cache is set while the list is still empty, so index 7 is out of reach of the three
  // entries filled in afterwards.
  list.setCachedPlayingIndex(7);
  fill(list, 3);
  EXPECT_EQ(list.playingIndex(), -1);
  EXPECT_EQ(list.cachedPlayingIndex(), -1);
}

TEST(PlaylistModel, ClearEmptiesEverything) {
  PlaylistModel list;
  fill(list);
  list.setPlaying(3);
  list.setMeasuringPosition(4);
  // Besides the entries, clear resets measuring to 0 and the play order position to -1.
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.cachedPlayingIndex(), -1);
  EXPECT_EQ(list.measuringPosition(), 0);
  EXPECT_EQ(list.order().size(), 0);
  EXPECT_EQ(list.order().position(), -1);
}

TEST(PlaylistModel, IdsFollowTheirEntriesAndTotalCountsPositiveLengths) {
  PlaylistModel list;
  fill(list, 3);
  const std::uint64_t last = list.entry(2).id;
  // Moving the last entry to the top must carry its id along, so indexOfId finds it at 0.
  list.move(0, 2);
  EXPECT_EQ(list.indexOfId(last), 0);
  list.setLength(0, 100);
  list.setLength(1, 0);
  list.setLength(2, 61);
  // Only positive lengths add up: 100 + 61 = 161, and the 0 is skipped.
  EXPECT_EQ(list.totalSeconds(), 161);
  // Adding 100 and 61 to the largest int would overflow; the total is capped at that value
  // instead.
  list.setLength(1, 0x7fffffff);
  EXPECT_EQ(list.totalSeconds(), 0x7fffffff) << "the total stops at the largest int";
}

TEST(PlaylistModel, OrderAppendedPutsNewEntriesIntoThePlayOrder) {
  PlaylistModel list;
  fill(list, 3);
  list.append("", -1, "/m/x.mp3");
  list.append("", -1, "/m/y.mp3");
  // The two new entries are indices 3 and 4. Both join the order, which must then cover 0..4 with
  // entry 4 current.
  list.orderAppended(2, 4);
  EXPECT_TRUE(isPermutation(list.order(), 5));
  EXPECT_EQ(list.order().current(), 4) << "the given new entry is current";
}

TEST(PlayListWidget, RowsFollowTheModel) {
  HeadlessList holder;
  PlaylistModel& model = holder.model;
  PlayList& rows = *holder.list;
  // Each row reads as text|length, plus |playing when the track is marked, so one comparison
  // checks label, length and mark together.
  const auto rowTexts = [&] {
    std::vector<std::string> texts;
    for (FXint i = 0; i < rows.getNumItems(); ++i) {
      texts.push_back(std::string(rows.getItemText(i).text()) + "|" + std::to_string(rows.getTrack(i)->getLength()) +
                      (rows.getTrack(i)->isPlaying() ? "|playing" : ""));
    }
    return texts;
  };
  fill(model, 4);
  model.setPlaying(1);
  model.setLength(2, 75);
  model.setLabel(3, "Artist - Song");
  // Rows t0..t2 take their text from the file names, and the raw length -1 is shown as is.
  // setLabel replaces only the text of row 3.
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"t0|-1", "t1|-1|playing", "t2|75", "Artist - Song|-1"}));
  // Moving "Artist - Song" from 3 to 0 gives A, t0, t1, t2. Removing index 2 then drops t1, which
  // is the expected A, t0, t2; the playing mark went with t1.
  model.move(0, 3);
  model.remove(2);
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Artist - Song|-1", "t0|-1", "t2|75"}));
  model.clear();
  EXPECT_EQ(rows.getNumItems(), 0);

  // A widget made for a model that holds entries already shows them.
  PlaylistModel filled;
  fill(filled, 2);
  filled.setPlaying(0);
  // A widget built on a model that already has entries fills its rows, including the playing mark,
  // when it is constructed.
  auto* late = new PlayList(holder.shell, filled);
  ASSERT_EQ(late->getNumItems(), 2);
  EXPECT_TRUE(late->getTrack(0)->isPlaying());
  delete late;
  filled.append("", -1, "/m/after.mp3");  // the widget is gone: nobody is told
  EXPECT_EQ(filled.count(), 3);
}

TEST(PlayListWidget, EntryWithoutAnyNameIsALowEmptyRow) {
  HeadlessList holder;
  // A path ending in a slash has no file name, so the label is empty. The row still gets the
  // nonzero size the test expects.
  holder.model.append("", -1, "/m/");
  EXPECT_STREQ(holder.list->getItemText(0).text(), "");
  EXPECT_EQ(holder.list->getItemWidth(0), 6);
  EXPECT_EQ(holder.list->getItemHeight(0), 4);
}

namespace {

// Records the indices of the removal notices, in the order they came.
struct RemovalNotices : PlaylistObserver {
  // Each vector keeps the indices of one kind of notice, in arrival order, so the two removal
  // paths can be compared notice by notice.
  std::vector<int> leaving, removed;
  void entryLeaving(int index) override { leaving.push_back(index); }
  void entryRemoved(int index) override { removed.push_back(index); }
};

}  // namespace

TEST(PlaylistModel, RemovingManyAtOnceEndsAsRemovingThemOneByOneFromTheLast) {
  // The fixed seed makes the sizes and choices of all 300 rounds repeat, so a failing round can be
  // rerun.
  std::srand(7);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int count = 1 + std::rand() % 40;
    PlaylistModel one, many;
    std::srand(1000 + round);  // the same shuffled order in both
    fill(one, count);
    std::srand(1000 + round);
    fill(many, count);
    // The result ranges from -1 to count-1, and -1 leaves nothing playing. The measuring position
    // may equal count, one past the last entry.
    const int playing = std::rand() % (count + 1) - 1;
    const int measuring = std::rand() % (count + 1);
    const int position = std::rand() % count;
    for (PlaylistModel* list : {&one, &many}) {
      if (playing >= 0) list->setPlaying(playing);
      list->setMeasuringPosition(measuring);
      list->order().setPosition(position);
    }
    std::vector<int> indices;
    // About one index in three is chosen, in ascending order, which is how removeMany receives
    // them.
    for (int i = 0; i < count; ++i) {
      if (std::rand() % 3 == 0) indices.push_back(i);
    }
    RemovalNotices oneNotices, manyNotices;
    one.addObserver(&oneNotices);
    many.addObserver(&manyNotices);
    // Removing from the highest index down keeps the lower indices still to be removed pointing at
    // the same entries.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) one.remove(*it);
    many.removeMany(indices);

    ASSERT_EQ(many.count(), one.count());
    for (int i = 0; i < one.count(); ++i) EXPECT_EQ(many.entry(i).path, one.entry(i).path);
    EXPECT_EQ(many.cachedPlayingIndex(), one.cachedPlayingIndex());
    EXPECT_EQ(many.playingIndex(), one.playingIndex());
    EXPECT_EQ(many.measuringPosition(), one.measuringPosition());
    EXPECT_EQ(many.order().entries(), one.order().entries());
    EXPECT_EQ(many.order().position(), one.order().position());
    // The whole state must match: entries, playing cache and mark, measuring position, play order
    // with its position and removed-current flag, and both notice sequences.
    EXPECT_EQ(many.order().currentRemoved(), one.order().currentRemoved());
    EXPECT_EQ(manyNotices.leaving, oneNotices.leaving);
    EXPECT_EQ(manyNotices.removed, oneNotices.removed);
    one.removeObserver(&oneNotices);
    many.removeObserver(&manyNotices);
  }
}
