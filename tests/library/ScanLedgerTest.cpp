// The scan's view of the stored entries: lookups as findTrack answers them,
// marks by fingerprint, marks lost with a rolled-back batch, and the marks
// to store being exactly those that differ from what the file holds.

#include "library/ScanLedger.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

namespace {

struct Stored {
  sqlite3_int64 rowid;
  const char* md5;
  const char* path;
  const char* name;
  int found;
  bool paired = true;
};

KnownFiles knownFiles(std::initializer_list<Stored> rows) {
  KnownFiles known;
  for (const Stored& row : rows) {
    KnownFile& file = known.add();
    file.rowid = row.rowid;
    file.md5 = known.keep(row.md5);
    file.path = known.keep(row.path);
    file.filename = row.paired ? known.keep(row.name) : std::string_view();
    file.changed = 100;
    file.type = known.keep("MP3");
    file.found = row.found;
    file.paired = row.paired;
  }
  return known;
}

// Rowid -> mark, for the entries storeMarks wants written.
std::map<sqlite3_int64, bool> marksToStore(const ScanLedger& ledger, std::size_t& unseen) {
  std::map<sqlite3_int64, bool> stored;
  EXPECT_TRUE(ledger.storeMarks(
      [&](sqlite3_int64 rowid, bool found) {
        EXPECT_EQ(stored.count(rowid), 0u) << rowid << " stored twice";
        stored[rowid] = found;
        return true;
      },
      unseen));
  return stored;
}

class ScanLedgerTest : public ::testing::Test {
 protected:
  // rowid 1..6: a plain seen entry, a NULL-marked one, a duplicate pair
  // sharing one fingerprint (a replaced entry left by a stopped scan), an
  // unpaired row sharing the first one's fingerprint, and one in the root
  // after it.
  ScanLedger ledger{knownFiles({
      {1, "AAA", "/music/a", "one.mp3", 1},
      {2, "BBB", "/music/a", "two.mp3", -1},
      {3, "CCC", "/music/b", "dup.mp3", 1},
      {4, "CCC", "/music/b", "dup.mp3", 0},
      {5, "AAA", "/", "", 1, false},  // unpaired, in the next entry's folder
      {6, "DDD", "/", "top.mp3", 0},
  })};

  std::size_t index(const char* folder, const char* name) { return ledger.find(folder, name); }
};

TEST_F(ScanLedgerTest, FindsTheFirstPairedEntryByFolderAndName) {
  EXPECT_EQ(index("/music/a", "one.mp3"), 0u);
  EXPECT_EQ(index("/music/b", "dup.mp3"), 2u) << "the first in rowid order";
  EXPECT_EQ(index("/", "top.mp3"), 5u);
  EXPECT_EQ(ledger.entry(5).rowid, 6);
  EXPECT_EQ(index("/music/a", "two.mp"), ScanLedger::kNone);
  EXPECT_EQ(index("/music", "a/one.mp3"), ScanLedger::kNone);
  EXPECT_EQ(index("/music/c", "one.mp3"), ScanLedger::kNone);
  EXPECT_EQ(ledger.folder("/music/c"), nullptr);
}

TEST_F(ScanLedgerTest, StoresOnlyTheMarksThatDiffer) {
  std::size_t unseen = 0;
  // Nothing seen: every entry not already 0 becomes 0.
  EXPECT_EQ(marksToStore(ledger, unseen), (std::map<sqlite3_int64, bool>{{1, false}, {2, false}, {3, false}, {5, false}}));
  EXPECT_EQ(unseen, 6u);

  // Seeing an entry marks every entry with its fingerprint, the unpaired
  // one included; the entries already marked 1 need no write.
  ledger.markSeen(index("/music/a", "one.mp3"));
  ledger.markSeen(index("/music/b", "dup.mp3"));
  ledger.markSeen(index("/music/a", "two.mp3"));
  EXPECT_EQ(marksToStore(ledger, unseen), (std::map<sqlite3_int64, bool>{{2, true}, {4, true}}));
  EXPECT_EQ(unseen, 1u);
}

TEST_F(ScanLedgerTest, MarksOfARolledBackBatchAreGone) {
  ledger.markSeen(index("/music/a", "one.mp3"));
  ledger.batchCommitted();
  ledger.markSeen(index("/music/a", "two.mp3"));
  ledger.markSeen(index("/", "top.mp3"));
  ledger.batchRolledBack();
  ledger.markSeen(index("/music/a", "one.mp3"));  // seen again: stays committed
  ledger.batchRolledBack();

  std::size_t unseen = 0;
  EXPECT_EQ(marksToStore(ledger, unseen), (std::map<sqlite3_int64, bool>{{2, false}, {3, false}}));
  EXPECT_EQ(unseen, 4u);

  // A failed write ends the storing and says so.
  EXPECT_FALSE(ledger.storeMarks([](sqlite3_int64, bool) { return false; }, unseen));
}

}  // namespace
