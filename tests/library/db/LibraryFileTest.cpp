// What the handler does with the file it finds at the library's path:
// another program's database is refused untouched, a file that cannot serve
// as the library is kept under a dated name and a new library is begun, and
// a usable file is opened without a word.

#include "DbTestSupport.h"
#include "TestSupport.h"
#include "library/DBHandler.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

using dbtest::RawDatabase;
using testing_support::fileExists;
using testing_support::readFile;

namespace {

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

const char* const kTrackInfo =
    "CREATE TABLE trackInfo (md5 text(32), changed INTEGER, length INTEGER, last_played INTEGER, "
    "num_played INTEGER, found INTEGER, path TEXT, type TEXT(3))";
const char* const kExtraInfo = "CREATE VIRTUAL TABLE extraInfo USING fts3 (filename, artist, title, genre, album)";

// A library of a few thousand entries whose middle pages are then overwritten.
void makeDamagedLibrary(const std::string& path) {
  {
    DBHandler db(path);
    ASSERT_TRUE(db.beginTransaction());
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(db.insertTrack(dbtest::makeTrack("/music", "t" + std::to_string(i))));
    ASSERT_TRUE(db.endTransaction());
  }
  std::string bytes = readFile(path);
  ASSERT_GT(bytes.size(), 200000u);
  for (std::size_t at = bytes.size() / 4; at < bytes.size() * 3 / 4; ++at) bytes[at] = char(at * 7);
  ASSERT_TRUE(testing_support::writeFile(path, bytes));
}

enum class Outcome { Refused, MovedAside, Used };

}  // namespace

TEST(LibraryFile, WhatIsFoundAtTheLibraryPath) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    Outcome outcome;
  } cases[] = {
      {"another program's database",
       [](const std::string& path) {
         RawDatabase(path).exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); "
                                "INSERT INTO notes (text) VALUES ('keep me')");
       },
       Outcome::Refused},
      {"another program's table named trackInfo",
       [](const std::string& path) {
         RawDatabase(path).exec("CREATE TABLE trackInfo (id INTEGER PRIMARY KEY, title TEXT); "
                                "INSERT INTO trackInfo (title) VALUES ('keep me')");
       },
       Outcome::Refused},
      {"another program's tables with a trackInfo short of our columns",
       [](const std::string& path) {
         RawDatabase(path).exec("CREATE TABLE albums (name TEXT); CREATE TABLE trackInfo (md5, path, rating)");
       },
       Outcome::Refused},
      {"not a database", [](const std::string& path) { testing_support::writeFile(path, std::string(4096, 'Z')); },
       Outcome::MovedAside},
      {"damaged pages", makeDamagedLibrary, Outcome::MovedAside},
      {"trackInfo without num_played",
       [](const std::string& path) {
         RawDatabase(path).exec(std::string("CREATE TABLE trackInfo (md5, changed, length, last_played, found, path, "
                                            "type); ") + kExtraInfo);
       },
       Outcome::MovedAside},
      {"extraInfo not a full-text table",
       [](const std::string& path) {
         RawDatabase(path).exec(std::string(kTrackInfo) +
                                "; CREATE TABLE extraInfo (filename, artist, title, genre, album)");
       },
       Outcome::MovedAside},
      {"an empty file", [](const std::string& path) { testing_support::writeFile(path, ""); }, Outcome::Used},
      {"our tables beside another program's",
       [](const std::string& path) {
         RawDatabase(path).exec(std::string(kTrackInfo) + "; " + kExtraInfo + "; CREATE TABLE notes (text)");
       },
       Outcome::Used},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dbtest::freshDatabasePath();
    c.make(path);
    const std::string before = readFile(path);
    const std::string aside = path + "." + today() + ".bak";
    DBHandler db(path);
    switch (c.outcome) {
      case Outcome::Refused:
        EXPECT_NE(db.openError().find(path + " is not a music library"), std::string::npos) << db.openError();
        EXPECT_EQ(readFile(path), before) << "a foreign file is left as it was";
        EXPECT_FALSE(fileExists(aside));
        EXPECT_EQ(db.SelectAll(SearchOrder::Title, ResultLimit{}), nullptr);
        break;
      case Outcome::MovedAside:
        EXPECT_EQ(db.openError(), "");
        EXPECT_EQ(readFile(aside), before) << "the old file is kept whole";
        EXPECT_NE(db.startNotice().find("The old file was kept as " + aside), std::string::npos) << db.startNotice();
        EXPECT_TRUE(db.scanUnfinished()) << "the new library is filled at the next look";
        break;
      case Outcome::Used:
        EXPECT_EQ(db.openError(), "");
        EXPECT_EQ(db.startNotice(), "");
        EXPECT_FALSE(fileExists(aside));
        EXPECT_FALSE(db.scanUnfinished());
        break;
    }
    if (c.outcome == Outcome::Refused) continue;
    const LibraryTrack track = dbtest::makeTrack("/music", "new");
    ASSERT_TRUE(db.insertTrack(track));
    auto all = db.SelectAll(SearchOrder::Title, ResultLimit{});
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->size(), 1u);
  }
}

TEST(LibraryFile, EarlierCopiesAreNeverReplaced) {
  const std::string path = dbtest::freshDatabasePath();
  const std::string stem = path + "." + today();
  ASSERT_TRUE(testing_support::writeFile(stem + ".bak", "an earlier copy"));
  for (const char* copy : {"-2", "-3"}) {
    const std::string bytes = std::string(4096, 'Z') + copy;
    ASSERT_TRUE(testing_support::writeFile(path, bytes));
    DBHandler db(path);
    EXPECT_EQ(db.openError(), "");
    EXPECT_EQ(readFile(stem + copy + ".bak"), bytes);
  }
  EXPECT_EQ(readFile(stem + ".bak"), "an earlier copy");
}

// Another program's database left in write-ahead-log mode, its log still
// holding its last writes: refused with the file and the log as they were
// (no checkpoint, no log deleted).
TEST(LibraryFile, ForeignDatabaseWithItsLogIsLeftAsItWas) {
  const std::string path = dbtest::freshDatabasePath();
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE notes (text TEXT); "
                           "INSERT INTO notes VALUES ('in the log only')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(other);
  }
  const std::string file = readFile(path), log = readFile(path + "-wal");
  ASSERT_FALSE(log.empty());
  {
    DBHandler db(path);
    EXPECT_NE(db.openError().find(path + " is not a music library"), std::string::npos) << db.openError();
  }
  EXPECT_TRUE(readFile(path) == file) << "the file was written into";
  EXPECT_TRUE(fileExists(path + "-wal"));
  EXPECT_TRUE(readFile(path + "-wal") == log) << "the log was checkpointed or changed";
}

// Another program holds its database locked at our start, longer than the
// busy timeout: its tables are read once it lets go, and it is refused
// untouched.
TEST(LibraryFile, ForeignDatabaseLockedAtTheStartIsRefusedUntouched) {
  const std::string path = dbtest::freshDatabasePath();
  RawDatabase(path).exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep me')");
  const std::string before = readFile(path);
  std::atomic<bool> holding{false};
  std::thread owner([&] {
    RawDatabase other(path);
    other.exec("BEGIN EXCLUSIVE");
    holding = true;
    // How long the owner keeps it: past two of our busy timeouts.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * DBHandler::kBusyTimeoutMs + 1000));
    other.exec("COMMIT");
  });
  while (!holding) std::this_thread::yield();
  {
    DBHandler db(path);
    EXPECT_NE(db.openError().find(path + " is not a music library"), std::string::npos) << db.openError();
  }
  owner.join();
  EXPECT_TRUE(readFile(path) == before) << "the file was written into";
  EXPECT_FALSE(fileExists(path + "." + today() + ".bak"));
}

// Another program's database caught in the middle of a transaction (its
// pages partly written, the originals in a hot rollback journal), as a crash
// or a power cut leaves it: refused at once with both files as they were.
// A normal read would have rolled the transaction back and deleted the
// journal, its owner's to replay.
TEST(LibraryFile, ForeignDatabaseWithAHotJournalIsLeftAsItWas) {
  const std::string source = dbtest::freshDatabasePath();
  const std::string path = dbtest::freshDatabasePath();
  {
    RawDatabase other(source);
    // A tiny page cache makes the transaction write into the file itself.
    other.exec("PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; CREATE TABLE notes (text TEXT)");
    other.exec("BEGIN");
    for (int i = 0; i < 200; ++i) other.exec("INSERT INTO notes VALUES (hex(randomblob(300)))");
    ASSERT_TRUE(fileExists(source + "-journal"));
    // The files as a crash at this moment leaves them.
    ASSERT_TRUE(testing_support::writeFile(path, readFile(source)));
    ASSERT_TRUE(testing_support::writeFile(path + "-journal", readFile(source + "-journal")));
    other.exec("ROLLBACK");
  }
  const std::string file = readFile(path), journal = readFile(path + "-journal");
  ASSERT_FALSE(journal.empty());
  {
    DBHandler db(path);
    EXPECT_NE(db.openError().find(path + " is not a music library"), std::string::npos) << db.openError();
  }
  EXPECT_TRUE(readFile(path) == file) << "the file was rolled back or written into";
  EXPECT_TRUE(fileExists(path + "-journal")) << "the journal was deleted";
  EXPECT_TRUE(readFile(path + "-journal") == journal) << "the journal was changed";
}
