#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "library/PendingUpdates.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

struct Row {
  int length, lastPlayed, numPlayed;
};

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
  ASSERT_EQ(db.lastError(), "");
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
  EXPECT_EQ(rowA.numPlayed, 1);
  const Row rowB = readRow(dbPath, b.md5.text());
  EXPECT_EQ(rowB.length, 61);
  EXPECT_EQ(rowB.numPlayed, 0);

  pending.record(a.md5, 300, -1);
  EXPECT_TRUE(pending.flush(db));
  EXPECT_EQ(readRow(dbPath, a.md5.text()).numPlayed, 2);
}

TEST(PendingUpdates, StayQueuedWhileATransactionIsOpen) {
  const std::string dbPath = testing_support::makeTempFolder("db") + "/MusicLibrary.db";
  DBHandler db(dbPath);
  const LibraryTrack a = track("/music/a.mp3");
  ASSERT_TRUE(db.insertTrack(a));
  ASSERT_TRUE(db.beginTransaction());  // e.g. a scan holds one
  PendingUpdates pending;
  pending.record(a.md5, 100, 30);
  std::remove("log.txt");
  EXPECT_FALSE(pending.flush(db));
  EXPECT_NE(testing_support::readFile("log.txt").find("LibraryWindow::onUpdateTimeout failed to start transaction!\n"),
            std::string::npos);
  pending.record(a.md5, 0, 31);  // newer length wins, the play stays
  ASSERT_TRUE(db.endTransaction());
  EXPECT_TRUE(pending.flush(db));
  const Row row = readRow(dbPath, a.md5.text());
  EXPECT_EQ(row.length, 31);
  EXPECT_EQ(row.lastPlayed, 100);
  EXPECT_EQ(row.numPlayed, 1);
}
