// The library service with a real database file, the real engine opening
// files open-only, and its real writer thread: scans asked of it, plays and
// lengths written while a scan runs, errors that stay with their caller, and
// its end in the middle of a scan.

#include "library/LibraryService.h"

#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "audio/tags/TagReader.h"
#include "library/Fingerprint.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using scantest::copyFixture;
using testing_support::makeTempFolder;

namespace {

using std::chrono::milliseconds;

// Long enough that only writePendingNow() writes, in the tests that decide
// what one write holds.
constexpr milliseconds kNoPeriodicWrite = std::chrono::hours(24);
constexpr int kManyFiles = 1500;

struct Stats {
  int numPlayed = -1;
  int lastPlayed = -1;
  int length = -1;
  bool operator==(const Stats& other) const {
    return numPlayed == other.numPlayed && lastPlayed == other.lastPlayed && length == other.length;
  }
};

std::ostream& operator<<(std::ostream& out, const Stats& stats) {
  return out << "{played " << stats.numPlayed << ", last " << stats.lastPlayed << ", length " << stats.length << "}";
}

class LibraryServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(engine::System::create(system_), engine::Result::Ok);
    ASSERT_EQ(system_->setOutput(engine::OutputType::NoSound), engine::Result::Ok);
    ASSERT_EQ(system_->init(4), engine::Result::Ok);
  }
  static void TearDownTestSuite() { system_.reset(); }

  void SetUp() override {
    music = makeTempFolder("music");
    databasePath = makeTempFolder("db") + "/MusicLibrary.db";
  }

  std::unique_ptr<LibraryService> startService(milliseconds period = kNoPeriodicWrite) {
    auto service = std::make_unique<LibraryService>(period);
    std::string error;
    EXPECT_TRUE(service->open(databasePath, error)) << error;
    EXPECT_TRUE(service->start(tagReader, *system_, error)) << error;
    return service;
  }

  static bool waitForScanEnd(LibraryService& service) {
    return testing_support::waitUntil([&] { return !service.scanProgress().running; }, 120);
  }

  static void scanAndWait(LibraryService& service, const std::string& folder) {
    ASSERT_TRUE(service.requestScan({folder.c_str()}));
    ASSERT_TRUE(waitForScanEnd(service)) << "the scan never ended";
  }

  // Waits (yielding) until the running scan has counted `count` files.
  static void waitForProcessed(LibraryService& service, int count) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (service.scanProgress().running && service.scanProgress().processed < count &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
  }

  void makeTinyFiles(const std::string& folder, int count) {
    scantest::makeFolders(folder);
    const std::string bytes = testing_support::readFile(testing_support::fixturePath("scan-tiny.mp3"));
    ASSERT_FALSE(bytes.empty());
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(testing_support::writeFile(folder + "/t" + std::to_string(i) + ".mp3", bytes));
    }
  }

  // The entry's play statistics and length, read through a connection of the
  // test's own that waits out a commit of the writer, as the program's do.
  Stats stats(const std::string& path) const {
    Stats found;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, DBHandler::kBusyTimeoutMs);
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db, "SELECT num_played, last_played, length FROM trackInfo WHERE md5=?", -1, &statement,
                         nullptr);
      const std::string md5 = fingerprint(path.c_str()).text();
      sqlite3_bind_text(statement, 1, md5.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) {
        found = {sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1), sqlite3_column_int(statement, 2)};
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return found;
  }

  static inline std::unique_ptr<engine::System> system_;
  TagReader tagReader;
  std::string music;
  std::string databasePath;
};

// What the log must never say about the library's own writes.
void expectNoContention(const std::string& log) {
  for (const char* complaint : {"Tried to initiate a new transaction", "Tried to end transaction",
                                "failed to start transaction", "failed to end transaction", "could not be committed",
                                "locked", "busy", "COMMIT waits"}) {
    EXPECT_EQ(log.find(complaint), std::string::npos) << complaint << " in:\n" << log;
  }
}

TEST_F(LibraryServiceTest, OneScanAtATimeReadingAsRunningFromTheRequestOn) {
  makeTinyFiles(music, kManyFiles);
  auto service = startService();
  EXPECT_FALSE(service->scanProgress().running);

  ASSERT_TRUE(service->requestScan({music.c_str()}));
  EXPECT_TRUE(service->scanProgress().running) << "a scan asked for and not begun yet reads as running";
  EXPECT_FALSE(service->requestScan({music.c_str()})) << "the first has not ended";
  std::string error;
  EXPECT_FALSE(service->clearLibrary(&error)) << "a running scan's library is not emptied under it";
  EXPECT_EQ(error, "The library cannot be emptied while a scan runs.");

  ASSERT_TRUE(waitForScanEnd(*service));
  EXPECT_EQ(service->scanProgress().processed, kManyFiles);
  EXPECT_TRUE(service->lastScan().complete);
  EXPECT_EQ(scantest::rowCount(databasePath, "trackInfo"), kManyFiles);

  ASSERT_TRUE(service->requestScan({music.c_str()})) << "the next scan may be asked for";
  ASSERT_TRUE(waitForScanEnd(*service));
  EXPECT_TRUE(service->clearLibrary(&error)) << error;
  EXPECT_EQ(scantest::rowCount(databasePath, "trackInfo"), 0);
}

// The write asked for while a scan runs is done between two of its files:
// when it has returned, the scan is still at work.
TEST_F(LibraryServiceTest, PlayRecordedDuringAScanIsWrittenBetweenTwoOfItsFiles) {
  const std::string known = music + "/known.mp3";
  copyFixture("tone-587.mp3", known);
  auto service = startService();
  scanAndWait(*service, music);
  makeTinyFiles(music + "/many", kManyFiles);
  const std::size_t logStart = scantest::logSize();

  ASSERT_TRUE(service->requestScan({music.c_str()}));
  waitForProcessed(*service, 1);
  service->recordTrackUpdate(fingerprint(known.c_str()), 4242, 300);
  std::string error;
  ASSERT_TRUE(service->writePendingNow(&error)) << error;
  const LibraryService::ScanProgress progress = service->scanProgress();
  EXPECT_TRUE(progress.running) << "the play waited for the scan's end";
  EXPECT_LT(progress.processed, 1 + kManyFiles);
  EXPECT_EQ(stats(known), (Stats{1, 4242, 300}));

  ASSERT_TRUE(waitForScanEnd(*service));
  EXPECT_TRUE(service->lastScan().complete);
  EXPECT_EQ(stats(known), (Stats{1, 4242, 300})) << "the scan kept the entry and its play";
  EXPECT_EQ(scantest::rowCount(databasePath, "trackInfo"), 1 + kManyFiles);
  expectNoContention(scantest::logSince(logStart));
}

// No one asks for a write: the write-back's own period brings a play to the
// database, whether or not a scan runs.
TEST_F(LibraryServiceTest, PlaysReachTheDatabaseWithinThePeriodScanOrNoScan) {
  const std::string known = music + "/known.mp3";
  copyFixture("tone-587.mp3", known);
  auto service = startService(milliseconds(50));
  scanAndWait(*service, music);
  int playedAt = 1000;
  for (bool scanning : {false, true}) {
    SCOPED_TRACE(scanning ? "while a scan runs" : "idle");
    if (scanning) {
      makeTinyFiles(music + "/many", kManyFiles);
      ASSERT_TRUE(service->requestScan({music.c_str()}));
      waitForProcessed(*service, 1);
    }
    service->recordTrackUpdate(fingerprint(known.c_str()), ++playedAt, -1);
    // Looked at in this order, a scan still running after the play was seen
    // written was running when it was written.
    bool written = false;
    bool runningAfterwards = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!written && std::chrono::steady_clock::now() < giveUp) {
      written = stats(known).lastPlayed == playedAt;
      if (written) runningAfterwards = service->scanProgress().running;
      else std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_TRUE(written);
    if (scanning) {
      EXPECT_TRUE(runningAfterwards) << "the play waited for the scan's end";
      ASSERT_TRUE(waitForScanEnd(*service));
    }
  }
  EXPECT_EQ(stats(known).numPlayed, 2);
}

// The scan inserts in batches while a player thread records plays and asks
// for them to be written, the periodic write-back runs between the scan's
// files, and the GUI thread lists and searches: nobody's write fails, nobody
// waits for a lock, and every play counts once.
TEST_F(LibraryServiceTest, ScanAndWriteBackNeverMeetEachOthersTransaction) {
  constexpr int kKnown = 20;
  makeTinyFiles(music + "/known", kKnown);
  auto service = startService(milliseconds(1));
  scanAndWait(*service, music);
  makeTinyFiles(music + "/many", kManyFiles);
  const std::size_t logStart = scantest::logSize();

  ASSERT_TRUE(service->requestScan({music.c_str()}));
  std::vector<int> plays(kKnown, 0);
  std::atomic<int> failedWrites{0};
  std::thread player([&] {
    for (int i = 0; service->scanProgress().running || i < 2 * kKnown; ++i) {
      const std::string path = music + "/known/t" + std::to_string(i % kKnown) + ".mp3";
      service->recordTrackUpdate(fingerprint(path.c_str()), 1000 + i, 100 + i % 7);
      ++plays[i % kKnown];
      std::string error = "untouched";
      if (!service->writePendingNow(&error) || error != "untouched") ++failedWrites;
    }
  });
  int queries = 0;
  while (service->scanProgress().running) {
    LibraryReader& reader = service->reader();
    std::string listError, searchError;
    EXPECT_NE(reader.SelectAll(SearchOrder::NumPlayed, ResultLimit{50}, &listError), nullptr) << listError;
    EXPECT_NE(reader.DoSearch("t1", SearchField::All, SearchOrder::Title, ResultLimit{100}, &searchError), nullptr)
        << searchError;
    ++queries;
  }
  player.join();
  EXPECT_GT(queries, 0);

  EXPECT_EQ(failedWrites.load(), 0);
  EXPECT_TRUE(service->lastScan().complete);
  EXPECT_EQ(scantest::rowCount(databasePath, "trackInfo"), kKnown + kManyFiles);
  std::string error;
  ASSERT_TRUE(service->writePendingNow(&error)) << error;
  for (int i = 0; i < kKnown; ++i) {
    EXPECT_EQ(stats(music + "/known/t" + std::to_string(i) + ".mp3").numPlayed, plays[i]) << i;
  }
  expectNoContention(scantest::logSince(logStart));
}

// A call that fails tells its own caller why; the calls of other threads at
// the same moment succeed and hear nothing of it.
TEST_F(LibraryServiceTest, ErrorsReachOnlyTheCallerWhoseCallFailed) {
  const std::string song = music + "/song.mp3";
  copyFixture("tone-587.mp3", song);
  auto service = startService();
  scanAndWait(*service, music);
  DBHandler own(databasePath);
  ASSERT_TRUE(own.execute(
      "CREATE TRIGGER refuse BEFORE DELETE ON trackInfo BEGIN SELECT RAISE(ABORT, 'emptying refused'); END"));

  constexpr int kRounds = 30;
  std::vector<std::string> clearErrors, writeErrors;
  std::thread clearer([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::string error;
      if (!service->clearLibrary(&error)) clearErrors.push_back(error);
    }
  });
  std::thread writer([&] {
    for (int i = 0; i < kRounds; ++i) {
      service->recordTrackUpdate(fingerprint(song.c_str()), 2000 + i, -1);
      std::string error;
      if (!service->writePendingNow(&error) || !error.empty()) writeErrors.push_back(error);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    std::string refused, listed;
    EXPECT_EQ(service->reader().SelectAll(static_cast<SearchOrder>(9), ResultLimit{}, &refused), nullptr);
    EXPECT_EQ(refused, "Unknown order 9");
    EXPECT_NE(service->reader().SelectAll(SearchOrder::Title, ResultLimit{}, &listed), nullptr);
    EXPECT_EQ(listed, "");
  }
  clearer.join();
  writer.join();

  ASSERT_EQ(clearErrors.size(), std::size_t(kRounds));
  for (const std::string& error : clearErrors) EXPECT_NE(error.find("emptying refused"), std::string::npos) << error;
  EXPECT_TRUE(writeErrors.empty()) << writeErrors.front();
  EXPECT_EQ(stats(song).numPlayed, kRounds);
  ASSERT_TRUE(own.execute("DROP TRIGGER refuse"));
  std::string error;
  EXPECT_TRUE(service->clearLibrary(&error)) << error;
}

// The player's exit: the service goes, with or without a scan at work. The
// scan stops between two files with its work committed, and the play of the
// last seconds is written.
TEST_F(LibraryServiceTest, EndingTheServiceStopsItsScanAndWritesWhatIsQueued) {
  const std::string known = music + "/known.mp3";
  copyFixture("tone-587.mp3", known);
  scanAndWait(*startService(), music);
  makeTinyFiles(music + "/many", kManyFiles);
  int playedAt = 5000;
  for (bool scanning : {false, true}) {
    SCOPED_TRACE(scanning ? "while a scan runs" : "idle");
    const Stats before = stats(known);
    auto service = startService();
    if (scanning) {
      ASSERT_TRUE(service->requestScan({music.c_str()}));
      waitForProcessed(*service, 20);
    }
    service->recordTrackUpdate(fingerprint(known.c_str()), ++playedAt, 301);
    service.reset();
    EXPECT_EQ(stats(known), (Stats{before.numPlayed + 1, playedAt, 301}));
    DBHandler own(databasePath);
    if (scanning) {
      EXPECT_TRUE(own.scanUnfinished()) << "stopped: the next start scans again";
      EXPECT_LT(scantest::rowCount(databasePath, "trackInfo"), 1 + kManyFiles);
    }
    std::string error;
    EXPECT_TRUE(own.beginTransaction(&error)) << error;
    EXPECT_TRUE(own.markScanFinished(&error)) << "nothing holds the file: " << error;
    EXPECT_TRUE(own.endTransaction(&error)) << error;
  }
}

TEST_F(LibraryServiceTest, TheGuiThreadsConnectionOnlyQueries) {
  copyFixture("tone-587.mp3", music + "/a.mp3");
  auto service = startService();
  LibraryReader& reader = service->reader();
  EXPECT_EQ(&reader.service(), service.get());

  LibraryTrack track;
  track.path = music.c_str();
  track.filename = "b.mp3";
  track.type = "MP3";
  track.md5 = fingerprint((music + "/b.mp3").c_str());
  std::string error;
  EXPECT_FALSE(reader.insertTrack(track, &error));
  EXPECT_NE(error.find("readonly"), std::string::npos) << error;
  EXPECT_FALSE(reader.clearLibrary(&error));

  scanAndWait(*service, music);
  const auto listed = reader.SelectAll(SearchOrder::Title, ResultLimit{}, &error);
  ASSERT_NE(listed, nullptr) << error;
  ASSERT_EQ(listed->size(), 1u) << "the reader sees what the writer committed";
  EXPECT_EQ(listed->front().filename, "a.mp3");
}

}  // namespace
