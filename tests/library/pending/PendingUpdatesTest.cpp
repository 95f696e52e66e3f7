/*
 * Checks that PendingUpdates gathers plays and lengths for each fingerprint and writes them to a
 * DBHandler in one flush. record() merges into one entry per md5: a zero play time adds no play,
 * and the newer length wins. flush() empties the queue only when its transaction both begins and
 * commits. Otherwise the entries stay queued for the next flush. readRow reads the stored columns
 * back through a separate SQLite connection.
 */
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "library/PendingUpdates.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

namespace {

struct Row {
  int length, lastPlayed, numPlayed;
};

// Reads through its own connection, so it sees only committed data; -9 in every field means no row
// has that md5.
Row readRow(const std::string& dbPath, const char* md5) {
  sqlite3* db = nullptr;
  sqlite3_open(dbPath.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT length,last_played,num_played FROM trackInfo WHERE md5=?", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, md5, -1, SQLITE_TRANSIENT);
  Row row{-9, -9, -9};
  if (sqlite3_step(st) == SQLITE_ROW) row = {sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)};
  sqlite3_finalize(st);
  sqlite3_close(db);
  return row;
}

// The md5 comes from the full path, so building the same path again gives the key of the stored
// entry.
LibraryTrack track(const char* fullPath) {
  LibraryTrack t;
  t.path = FXPath::directory(fullPath);
  t.filename = FXPath::name(fullPath);
  t.type = "MP3";
  t.md5 = fingerprint(fullPath);
  t.changed = 1000;
  return t;
}

}  // namespace

TEST(PendingUpdates, TwoPlaysBetweenFlushesCountOnceAndLengthsLand) {
  const std::string dbPath = testing_support::makeTempFolder("db") + "/MusicLibrary.db";
  DBHandler db(dbPath);
  ASSERT_EQ(db.openError(), "");
  const LibraryTrack a = track("/music/a.mp3"), b = track("/music/b.mp3");
  ASSERT_TRUE(db.insertTrack(a));
  ASSERT_TRUE(db.insertTrack(b));

  PendingUpdates pending;
  pending.record(a.md5, 100, -1);
  pending.record(a.md5, 200, -1);  // played again before the flush
  pending.record(a.md5, 0, 245);   // measured: keeps the play time
  pending.record(b.md5, 0, 61);
  EXPECT_EQ(pending.snapshot().at(a.md5.text()).playedAt, 200);
  EXPECT_EQ(pending.snapshot().at(a.md5.text()).length, 245);
  EXPECT_TRUE(pending.flush(db));
  EXPECT_TRUE(pending.empty());

  const Row rowA = readRow(dbPath, a.md5.text());
  EXPECT_EQ(rowA.length, 245);
  EXPECT_EQ(rowA.lastPlayed, 200);
  // Two plays queued before one flush add only one to num_played, with last_played the later time,
  // 200.
  EXPECT_EQ(rowA.numPlayed, 1);
  const Row rowB = readRow(dbPath, b.md5.text());
  EXPECT_EQ(rowB.length, 61);
  // b got only a length, so its count stays 0.
  EXPECT_EQ(rowB.numPlayed, 0);

  pending.record(a.md5, 300, -1);
  EXPECT_TRUE(pending.flush(db));
  // A play recorded after the flush is a new entry, raising the count to 2.
  EXPECT_EQ(readRow(dbPath, a.md5.text()).numPlayed, 2);
}

// A batch that cannot be written, because its transaction cannot begin or
// cannot be committed, stays queued and lands with the next flush.
TEST(PendingUpdates, StayQueuedWhenTheirTransactionFails) {
  using Step = std::function<void(DBHandler&)>;
  const struct {
    const char* what;
    Step block, unblock;
    const char* logLine;
  } cases[] = {
      {"a transaction is open (a scan holds one)", [](DBHandler& db) { ASSERT_TRUE(db.beginTransaction()); },
       [](DBHandler& db) { ASSERT_TRUE(db.endTransaction()); },
       "LibraryWindow::onUpdateTimeout failed to start transaction!\n"},
      {"the commit fails",
       [](DBHandler& db) {
         // Every update adds a row that breaks a deferred rule, seen only at COMMIT.
         ASSERT_TRUE(db.execute("PRAGMA foreign_keys=ON"));
         // The trigger inserts a child pointing at a missing parent; the check is deferred, so
         // each UPDATE succeeds and only COMMIT fails.
         ASSERT_TRUE(db.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY); "
                                "CREATE TABLE child (parent REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED); "
                                "CREATE TRIGGER spoil AFTER UPDATE ON trackInfo BEGIN INSERT INTO child VALUES (42); END"));
       },
       [](DBHandler& db) { ASSERT_TRUE(db.execute("DROP TRIGGER spoil")); },
       "LibraryWindow::onUpdateTimeout failed to end transaction!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dbPath = testing_support::makeTempFolder("db") + "/MusicLibrary.db";
    DBHandler db(dbPath);
    const LibraryTrack a = track("/music/a.mp3");
    ASSERT_TRUE(db.insertTrack(a));
    c.block(db);
    PendingUpdates pending;
    pending.record(a.md5, 100, 30);
    // Removing the log first means the search below finds only what this flush writes.
    std::remove("log.txt");
    EXPECT_FALSE(pending.flush(db));
    EXPECT_NE(testing_support::readFile("log.txt").find(c.logLine), std::string::npos);
    // Nothing from the failed batch reached the file: the count is still 0.
    EXPECT_EQ(readRow(dbPath, a.md5.text()).numPlayed, 0);
    pending.record(a.md5, 0, 31);  // newer length wins, the play stays
    c.unblock(db);
    // Once unblocked, the kept play and the newer length land together: length 31, last_played
    // 100, count 1.
    EXPECT_TRUE(pending.flush(db));
    const Row row = readRow(dbPath, a.md5.text());
    EXPECT_EQ(row.length, 31);
    EXPECT_EQ(row.lastPlayed, 100);
    EXPECT_EQ(row.numPlayed, 1);
  }
}
