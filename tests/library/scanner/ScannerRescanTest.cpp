// The scanner's rescans and its reader threads: a rescan stopped halfway
// leaves every entry it did not see marked unseen and removes nothing, and
// the next one finishes the job; new files are stored in walk order however
// the readers finish; a stop ends the scan promptly and nothing read ahead
// is stored after it.

#include "ScannerFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

using scantest::copyFixture;
using testing_support::makeTempFolder;

namespace {

class ScannerRescan : public ScannerTest {
 protected:
  struct Stopped {
    ScanResult scanned;
    int seen = 0;                // the count just before the stop request
    double secondsToEnd = 0;     // from the request until the scan was joined
  };

  // Runs a scan of `folders` and asks it to stop once it counted `count` files.
  Stopped scanStoppedAt(const std::vector<std::string>& folders, int count) {
    Stopped result;
    std::chrono::steady_clock::time_point requested;
    result.scanned = scan(folders, [&](RunningScan& running) {
      while (running.running.load() && running.processed.load() < count) std::this_thread::yield();
      result.seen = running.processed.load();
      requested = std::chrono::steady_clock::now();
      running.requestStop();
    });
    result.secondsToEnd = std::chrono::duration<double>(std::chrono::steady_clock::now() - requested).count();
    return result;
  }

  std::vector<std::pair<std::string, scantest::Row>> entries() { return scantest::entriesInInsertOrder(databasePath); }
};

TEST_F(ScannerRescan, StoppedRescanMarksOnlyWhatItSawAndTheNextRescanFinishes) {
  const std::string known = music + "/known", fresh = makeTempFolder("fresh"), later = makeTempFolder("later");
  copyFixture("tone-587.mp3", known + "/keep.mp3");
  copyFixture("tone-698.ogg", known + "/gone.ogg");
  copyFixture("tone-523.flac", known + "/touched.flac");
  copyFixture("tone-784.wma", later + "/unreached.wma");
  ASSERT_EQ(scanProcessed({known, later}), 4);
  const auto before = library();

  ASSERT_EQ(unlink((known + "/gone.ogg").c_str()), 0);
  scantest::setModified(known + "/touched.flac", scantest::modifiedOf(known + "/touched.flac") + 100);
  copyFixture("tone-587.mp3", known + "/added.mp3");
  makeTinyFiles(fresh, "new", 1500);

  // The known folder is walked completely (3 counted), the fresh one is cut
  // short while its files are read, the later one is never reached.
  const int processed = scanStoppedAt({known, fresh, later}, 3 + 20).scanned.processed;
  ASSERT_LT(processed, 3 + 1500) << "the scan went on after the stop request";
  EXPECT_TRUE(database->scanUnfinished());
  int freshRows = 0;
  for (const auto& [path, row] : entries()) {
    SCOPED_TRACE(path);
    if (path.rfind(fresh, 0) == 0) {
      ++freshRows;
      EXPECT_EQ(row.found, -1) << "inserted by the scan";
    } else if (path == known + "/keep.mp3") {
      EXPECT_EQ(row.rowid, before.at(path).rowid);
      EXPECT_EQ(row.found, 1) << "seen";
    } else if (path == known + "/touched.flac") {
      // The replaced entry stays until a sweep; the new one is unmarked.
      EXPECT_EQ(row.found, row.rowid == before.at(path).rowid ? 0 : -1);
    } else if (path == known + "/added.mp3") {
      EXPECT_EQ(row.found, -1);
    } else {
      EXPECT_TRUE(path == known + "/gone.ogg" || path == later + "/unreached.wma");
      EXPECT_EQ(row.found, 0) << "not seen, and nothing is swept";
    }
  }
  EXPECT_EQ(freshRows, processed - 3) << "every counted file stored, nothing after the stop";
  EXPECT_EQ(scantest::rowCount(databasePath, "trackInfo"), 4 + 1 + 1 + freshRows);

  // The next complete rescan sweeps the deleted file and the replaced entry.
  ASSERT_EQ(scanProcessed({known, fresh, later}), 3 + 1500 + 1);
  EXPECT_FALSE(database->scanUnfinished());
  const auto after = library();
  EXPECT_EQ(after.size(), 3u + 1500 + 1);
  EXPECT_EQ(after.count(known + "/gone.ogg"), 0u);
  EXPECT_EQ(after.at(known + "/keep.mp3").rowid, before.at(known + "/keep.mp3").rowid);
  EXPECT_EQ(after.at(known + "/touched.flac").changed, scantest::modifiedOf(known + "/touched.flac"));
  EXPECT_EQ(after.at(later + "/unreached.wma").rowid, before.at(later + "/unreached.wma").rowid);
  int inserted = 0;
  for (const auto& [path, row] : after) {
    EXPECT_NE(row.found, 0) << path;
    if (row.found == -1) ++inserted;
  }
  // The fresh files the stopped scan did not reach, and the changed file
  // once more: the first of its two entries, the one a lookup meets, was
  // the replaced one.
  EXPECT_EQ(after.at(known + "/touched.flac").found, -1);
  EXPECT_EQ(inserted, 1500 - freshRows + 1);
}

// Files that fail to open fail fast, real ones of several kinds take
// longer: the readers finish out of order, the database must not show it.
TEST_F(ScannerRescan, NewFilesAreStoredInWalkOrderWhateverOrderTheReadersFinishIn) {
  makeTinyFiles(music + "/x", "t", 120);
  makeTinyFiles(music + "/x/y", "t", 60);
  const char* const fixtures[] = {"tone-587.mp3", "tone-523.flac", "tone-698.ogg", "tone-784.wma"};
  for (int i = 0; i < 40; ++i) copyFixture(fixtures[i % 4], music + "/z/f" + std::to_string(i) + "-" + fixtures[i % 4]);
  std::vector<std::string> expected;
  for (const std::string& path : scantest::expectedWalk(music)) {
    if (path.find("/t1") != std::string::npos) {  // every file whose number starts with 1: not audio
      ASSERT_TRUE(testing_support::writeFile(path, std::string(3000, 'x')));
    } else {
      expected.push_back(path);
    }
  }
  ASSERT_GT(expected.size(), 150u);

  // x/y is queued again: its files are counted a second time, stored once.
  const std::vector<std::string> visitsOfY = scantest::expectedWalk(music + "/x/y");
  int storedOfY = 0;
  for (const std::string& path : visitsOfY) storedOfY += path.find("/t1") == std::string::npos ? 1 : 0;
  EXPECT_EQ(scanProcessed({music, music + "/x/y"}), int(expected.size()) + storedOfY);
  EXPECT_EQ(scantest::pathsInInsertOrder(databasePath), expected);
}

TEST_F(ScannerRescan, StopEndsTheScanPromptlyAndStoresNothingReadAfterIt) {
  makeTinyFiles(music, "new", 1500);
  const Stopped stopped = scanStoppedAt({music}, 20);
  const int processed = stopped.scanned.processed;
  EXPECT_GE(stopped.seen, 20);
  EXPECT_LE(processed - stopped.seen, 4) << "files were handled after the stop request";
  EXPECT_LT(stopped.secondsToEnd, 5.0) << "a stop waits for one file at most";
  EXPECT_EQ(scantest::rowCount(databasePath, "trackInfo"), processed);
  EXPECT_FALSE(database->inTransaction());
}

}  // namespace
