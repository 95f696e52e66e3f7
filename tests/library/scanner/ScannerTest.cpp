// The library scanner over real folder trees of fixture files, with a real
// database file and the real engine opening new files open-only.

#include "library/DirectoryScanner.h"

#include "ScannerFixture.h"
#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "library/PendingUpdates.h"
#include "audio/tags/TagReader.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using scantest::copyFixture;
using scantest::expectedWalk;
using scantest::readLibrary;
using testing_support::makeTempFolder;

namespace {


std::set<std::string> keysOf(const std::map<std::string, scantest::Row>& rows) {
  std::set<std::string> keys;
  for (const auto& entry : rows) keys.insert(entry.first);
  return keys;
}

TEST_F(ScannerTest, FirstScanStoresEveryTaggedKindInAnyLetterCaseAndNothingElse) {
  copyFixture("tone-587.mp3", music + "/tone-587.mp3");
  copyFixture("tone-523.flac", music + "/tone-523.flac");
  copyFixture("tone-698.ogg", music + "/tone-698.ogg");
  copyFixture("tone-784.wma", music + "/sub/deeper/tone-784.wma");
  copyFixture("tone-587.mp3", music + "/SONG.MP3");
  copyFixture("tone-523.flac", music + "/Upper.Flac");
  copyFixture("tone-698.ogg", music + "/folder.mp3/inside.ogg");  // a folder with an audio extension
  // The further kinds, WAV and AIFF among them: they carry tags too.
  copyFixture("format-opus.opus", music + "/kinds/a.opus");
  copyFixture("format-flac.oga", music + "/kinds/b.oga");
  copyFixture("format-aac.m4a", music + "/kinds/c.m4a");
  copyFixture("format-alac.m4a", music + "/kinds/d.M4A");
  copyFixture("format-adts.aac", music + "/kinds/e.aac");
  copyFixture("format-ape.ape", music + "/kinds/f.ape");
  copyFixture("format-wavpack.wv", music + "/kinds/g.wv");
  copyFixture("format-aiff.aiff", music + "/kinds/h.aiff");
  copyFixture("tone-440.wav", music + "/kinds/i.wav");
  copyFixture("tone-440.wav", music + "/fake.mp3");  // the content decides the kind
  // Left out: hidden files and folders, other extensions, MIDI and modules, a pipe.
  copyFixture("tone-587.mp3", music + "/.hidden.mp3");
  copyFixture("tone-587.mp3", music + "/.hidden-folder/visible.mp3");
  copyFixture("tone-587.mp3", music + "/tone.mp3.bak");
  copyFixture("tone.mid", music + "/tone.mid");
  copyFixture("tone.xm", music + "/tone.xm");
  ASSERT_EQ(mkfifo((music + "/pipe.ogg").c_str(), 0644), 0);

  EXPECT_EQ(scanProcessed({music}), 17);

  const struct {
    const char* file;
    const char* type;
    const char* title;
  } expected[] = {
      {"/tone-587.mp3", "MP3", "Tone 587 Hz"},         {"/tone-523.flac", "FLAC", "Tone 523 Hz"},
      {"/tone-698.ogg", "OGG", "Tone 698 Hz"},         {"/sub/deeper/tone-784.wma", "WMA", "Tone 784 Hz"},
      {"/SONG.MP3", "MP3", "Tone 587 Hz"},             {"/Upper.Flac", "FLAC", "Tone 523 Hz"},
      {"/folder.mp3/inside.ogg", "OGG", "Tone 698 Hz"},
      {"/kinds/a.opus", "OPUS", "Tone 392 Hz"},        {"/kinds/b.oga", "OGA", "Tone 415 Hz"},
      {"/kinds/c.m4a", "AAC", "Tone 466 Hz"},          {"/kinds/d.M4A", "ALAC", "Tone 494 Hz"},
      {"/kinds/e.aac", "AAC", "Tone 740 Hz"},          {"/kinds/f.ape", "APE", "Tone 1047 Hz"},
      {"/kinds/g.wv", "WV", "Tone 831 Hz"},            {"/kinds/h.aiff", "AIFF", "Tone 932 Hz"},
      {"/kinds/i.wav", "WAV", "Tone 440 Hz"},          {"/fake.mp3", "WAV", "Tone 440 Hz"},
  };
  const auto rows = library();
  ASSERT_EQ(rows.size(), std::size(expected)) << ::testing::PrintToString(keysOf(rows));
  for (const auto& want : expected) {
    const std::string path = music + want.file;
    ASSERT_EQ(rows.count(path), 1u) << path;
    const scantest::Row& row = rows.at(path);
    EXPECT_EQ(row.type, want.type) << path;
    EXPECT_EQ(row.title, want.title) << path;
    EXPECT_EQ(row.artist, "Fixture Artist") << path;
    EXPECT_EQ(row.md5, fingerprint(path.c_str()).text()) << path;
    EXPECT_EQ(row.changed, scantest::modifiedOf(path)) << path;
    EXPECT_EQ(row.found, -1) << path << ": a row inserted by the scan keeps its mark NULL";
  }
  EXPECT_EQ(scantest::rowCount(databasePath, "extraInfo"), 17);
}

TEST_F(ScannerTest, WalksFilesBeforeSubfoldersInListingOrder) {
  for (const char* folder : {"", "/b", "/b/inner", "/a", "/c"}) makeTinyFiles(music + folder, "t", 4);
  EXPECT_EQ(scanProcessed({music}), 20);
  EXPECT_EQ(scantest::pathsInInsertOrder(databasePath), expectedWalk(music));
}

TEST_F(ScannerTest, UnchangedRescanInsertsDeletesAndOpensNothing) {
  copyFixture("tone-587.mp3", music + "/a.mp3");
  copyFixture("tone-523.flac", music + "/b.flac");
  copyFixture("tone-698.ogg", music + "/sub/c.ogg");
  copyFixture("tone-784.wma", music + "/sub/d.wma");
  ASSERT_EQ(scanProcessed({music}), 4);
  const auto before = library();

  // Same name, folder and time, but no longer audio: only an open would notice.
  const std::string garbled = music + "/sub/c.ogg";
  const time_t modified = scantest::modifiedOf(garbled);
  ASSERT_TRUE(testing_support::writeFile(garbled, std::string(4000, 'x')));
  scantest::setModified(garbled, modified);

  EXPECT_EQ(scanProcessed({music}), 4);
  const auto after = library();
  ASSERT_EQ(keysOf(after), keysOf(before));
  for (const auto& [path, row] : after) {
    EXPECT_EQ(row.rowid, before.at(path).rowid) << path;
    EXPECT_EQ(row.found, 1) << path;
    EXPECT_EQ(row.type, before.at(path).type) << path;
  }
}

TEST_F(ScannerTest, DeletedTouchedAndMovedFiles) {
  copyFixture("tone-587.mp3", music + "/keep.mp3");
  copyFixture("tone-698.ogg", music + "/gone.ogg");
  copyFixture("tone-523.flac", music + "/touched.flac");
  copyFixture("tone-784.wma", music + "/moving.wma");
  scantest::makeFolders(music + "/other");
  ASSERT_EQ(scanProcessed({music}), 4);
  const auto before = library();
  for (const char* name : {"/keep.mp3", "/touched.flac"}) {
    ASSERT_TRUE(database->updatePlayed(before.at(music + name).md5.c_str(), 1234));
  }

  ASSERT_EQ(unlink((music + "/gone.ogg").c_str()), 0);
  scantest::setModified(music + "/touched.flac", scantest::modifiedOf(music + "/touched.flac") + 100);
  ASSERT_EQ(rename((music + "/moving.wma").c_str(), (music + "/other/moving.wma").c_str()), 0);
  EXPECT_EQ(scanProcessed({music}), 3);

  const auto after = library();
  ASSERT_EQ(keysOf(after), (std::set<std::string>{music + "/keep.mp3", music + "/touched.flac",
                                                   music + "/other/moving.wma"}));
  const scantest::Row& keep = after.at(music + "/keep.mp3");
  EXPECT_EQ(keep.rowid, before.at(music + "/keep.mp3").rowid);
  EXPECT_EQ(keep.numPlayed, 1);
  const scantest::Row& touched = after.at(music + "/touched.flac");
  EXPECT_NE(touched.rowid, before.at(music + "/touched.flac").rowid) << "a changed file is a new entry";
  EXPECT_EQ(touched.numPlayed, 0);
  EXPECT_EQ(touched.changed, scantest::modifiedOf(music + "/touched.flac"));
  EXPECT_EQ(after.at(music + "/other/moving.wma").md5, fingerprint((music + "/other/moving.wma").c_str()).text());
  EXPECT_EQ(scantest::rowCount(databasePath, "trackInfo"), 3);
  EXPECT_EQ(scantest::rowCount(databasePath, "extraInfo"), 3);
}

TEST_F(ScannerTest, FolderQueuedTwiceIsWalkedTwiceButStoredOnce) {
  copyFixture("tone-587.mp3", music + "/a.mp3");
  copyFixture("tone-698.ogg", music + "/sub/b.ogg");

  // Nested: the subfolder's file is counted twice, stored once.
  EXPECT_EQ(scanProcessed({music, music + "/sub"}), 3);
  EXPECT_EQ(library().size(), 2u);

  // Twice, with a changed file: its replaced entry must not make the second
  // visit insert it again.
  scantest::setModified(music + "/a.mp3", scantest::modifiedOf(music + "/a.mp3") + 60);
  EXPECT_EQ(scanProcessed({music, music}), 4);
  auto rows = library();
  ASSERT_EQ(keysOf(rows), (std::set<std::string>{music + "/a.mp3", music + "/sub/b.ogg"}));
  EXPECT_EQ(rows.at(music + "/a.mp3").changed, scantest::modifiedOf(music + "/a.mp3"));
  EXPECT_EQ(scantest::rowCount(databasePath, "trackInfo"), 2);

  // A trailing separator on the queued folder names the same entries.
  EXPECT_EQ(scanProcessed({music + "/"}), 2);
  rows = library();
  ASSERT_EQ(keysOf(rows), (std::set<std::string>{music + "/a.mp3", music + "/sub/b.ogg"}));
  for (const auto& [path, row] : rows) EXPECT_EQ(row.found, 1) << path;
}

TEST_F(ScannerTest, CommitsEvery2048CountedTracks) {
  makeTinyFiles(music + "/x", "t", 2000);
  makeTinyFiles(music + "/y", "t", 47);
  auto watchCommits = [](RunningScan& scanner) { scantest::CommitRecorder::watch(&scanner.processed); };

  // Watching starts after the scan did; the first commit is thousands of files away.
  ScanResult scanned = scan({music}, watchCommits);
  EXPECT_EQ(scanned.processed, 2047);
  EXPECT_EQ(scantest::CommitRecorder::take(), std::vector<int>{2047}) << "2047 tracks commit once, at the end";
  EXPECT_EQ(library().size(), 2047u);

  // Unchanged tracks count too: the 2048th counted track commits.
  makeTinyFiles(music + "/z", "t", 2);
  scanned = scan({music}, watchCommits);
  EXPECT_EQ(scanned.processed, 2049);
  EXPECT_EQ(scantest::CommitRecorder::take(), (std::vector<int>{2048, 2049}));
  EXPECT_EQ(library().size(), 2049u);
  EXPECT_FALSE(database->inTransaction());
}

TEST_F(ScannerTest, StopRequestEndsTheScanCommittedAndSweepsNothing) {
  const std::string other = makeTempFolder("other");
  copyFixture("tone-587.mp3", music + "/first.mp3");
  copyFixture("tone-698.ogg", other + "/kept.ogg");
  ASSERT_EQ(scanProcessed({music, other}), 2);
  makeTinyFiles(music, "new", 1500);

  const ScanResult stopped = scan({music, other}, [](RunningScan& running) {
    while (running.running.load() && running.processed.load() < 20) std::this_thread::yield();
    running.requestStop();
  });
  const int processed = stopped.processed;
  EXPECT_GE(processed, 20);
  EXPECT_LT(processed, 1501) << "the scan went on after the stop request";
  EXPECT_FALSE(stopped.outcome.complete);
  EXPECT_FALSE(database->inTransaction());
  EXPECT_TRUE(database->scanUnfinished()) << "the next start scans again";

  // What was inserted before the stop is committed (visible to another
  // connection); the folder never reached keeps its entry.
  const auto rows = library();
  EXPECT_EQ(rows.count(other + "/kept.ogg"), 1u);
  EXPECT_EQ(rows.count(music + "/first.mp3"), 1u);
  EXPECT_GE(rows.size(), std::size_t(processed));

  // A later scan runs to the end.
  EXPECT_EQ(scanProcessed({music, other}), 1502);
  EXPECT_FALSE(database->scanUnfinished());
}

// What shares the scan's thread (the library's write-back) is given the
// connection between two files, with the scan's batch committed and no
// transaction open, and the scan goes on as if nothing happened.
TEST_F(ScannerTest, BreaksTakeTheConnectionBetweenTwoFilesWithTheBatchCommitted) {
  makeTinyFiles(music, "t", 200);
  const std::string played = scantest::expectedWalk(music)[9];

  // Wants the connection once, as soon as 50 files are counted, and writes a
  // play of the tenth file the walk met. The scan asks after every file it
  // counted, wherever the walk has got to meanwhile.
  class AfterFifty : public ScanBreaks {
   public:
    AfterFifty(const std::atomic<int>& counted, FX::FXString md5) : processed(counted), md5(std::move(md5)) {}
    bool due() override { return !taken && processed.load() >= 50; }
    void run(DBHandler& database) noexcept override {
      taken = true;
      processedAtTurn = processed.load();
      transactionOpenAtTurn = database.inTransaction();
      PendingUpdates pending;
      pending.record(md5, 4242, 300);
      written = pending.flush(database);
    }

    bool taken = false;
    int processedAtTurn = -1;
    bool transactionOpenAtTurn = true;
    bool written = false;

   private:
    const std::atomic<int>& processed;
    const FX::FXString md5;
  };

  DirectoryScanner scanner(*database, tagReader, *system_);
  AfterFifty breaks(scanner.processed, fingerprint(played.c_str()));
  const std::atomic<bool> stop{false};
  EXPECT_TRUE(scanner.scan({music.c_str()}, stop, &breaks).complete);
  ASSERT_TRUE(breaks.taken);
  EXPECT_EQ(breaks.processedAtTurn, 50) << "between the 50th file and the 51st";
  EXPECT_FALSE(breaks.transactionOpenAtTurn);
  EXPECT_TRUE(breaks.written);
  const auto rows = library();
  EXPECT_EQ(rows.size(), 200u);
  EXPECT_EQ(rows.at(played).numPlayed, 1) << "the play found the entry committed before its turn";
  EXPECT_FALSE(database->inTransaction());
  EXPECT_FALSE(database->scanUnfinished());
}

TEST_F(ScannerTest, FolderLinksAreFollowedOnceSoLoopsEnd) {
  const std::string outside = makeTempFolder("outside");
  copyFixture("tone-587.mp3", music + "/a.mp3");
  copyFixture("tone-698.ogg", music + "/sub/b.ogg");
  copyFixture("tone-523.flac", outside + "/c.flac");
  for (const auto& [target, link] : std::vector<std::pair<std::string, std::string>>{
           {"..", music + "/sub/up"},           // back to the queued folder
           {".", music + "/self"},              // to itself
           {outside, music + "/out"},           // a folder elsewhere ...
           {outside, music + "/sub/out-again"},  // ... reached twice
           {music + "/nowhere", music + "/dangling.mp3"}}) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  }

  EXPECT_EQ(scanProcessed({music}), 3);
  const auto rows = library();
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.count(music + "/a.mp3"), 1u);
  EXPECT_EQ(rows.count(music + "/sub/b.ogg"), 1u);
  EXPECT_EQ(rows.count(music + "/out/c.flac") + rows.count(music + "/sub/out-again/c.flac"), 1u);
}

TEST_F(ScannerTest, UnreadableFoldersAndFilesAreSkipped) {
  copyFixture("tone-587.mp3", music + "/a.mp3");
  copyFixture("tone-698.ogg", music + "/open/b.ogg");
  copyFixture("tone-523.flac", music + "/locked/c.flac");
  copyFixture("tone-784.wma", music + "/unreadable.wma");
  ASSERT_EQ(chmod((music + "/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((music + "/unreadable.wma").c_str(), 0), 0);

  int processed = 0;
  {
    scantest::WithoutFileOverride asOrdinaryUser;  // the scanner thread inherits it
    processed = scanProcessed({music + "/missing", music});
  }
  chmod((music + "/locked").c_str(), 0755);
  EXPECT_EQ(processed, 2);
  EXPECT_EQ(keysOf(library()), (std::set<std::string>{music + "/a.mp3", music + "/open/b.ogg"}));
}

TEST_F(ScannerTest, TransactionThatCannotBeginRemovesNothing) {
  copyFixture("tone-587.mp3", music + "/a.mp3");
  copyFixture("tone-698.ogg", music + "/b.ogg");
  ASSERT_EQ(scanProcessed({music}), 2);
  const std::size_t logOffset = scantest::logSize();

  ASSERT_TRUE(database->beginTransaction());  // another transaction on the handler outlasts the wait
  const ScanResult scanned = scan({music});
  EXPECT_TRUE(database->endTransaction());

  EXPECT_EQ(scanned.processed, 0);
  EXPECT_NE(scantest::logSince(logOffset).find("DirectoryThread transaction order failed. Error: "),
            std::string::npos);
  EXPECT_FALSE(scanned.outcome.complete) << "nothing was walked";
  EXPECT_EQ(library().size(), 2u) << "entries the scan never saw were swept";
  EXPECT_TRUE(database->scanUnfinished());
}

// A folder the scan cannot list (a library folder on a drive that is not
// there, a library folder left empty by a drive not mounted on it, a
// subfolder without permission, a folder link whose target is gone) keeps
// its entries and their plays, and is named; a file deleted from a
// folder that is there is still swept. Once the folder is back, nothing
// was lost.
TEST_F(ScannerTest, FoldersThatCannotBeListedKeepTheirEntries) {
  struct Case {
    const char* what;
    std::string unavailable;        // the folder the scan cannot list
    std::vector<std::string> kept;  // the entries in it
    std::function<void()> takeAway, bringBack;
  };
  auto cases = [](const std::string& music, const std::string& away, const std::string& outside) {
    return std::vector<Case>{
        {"a library folder that is not there", away, {away + "/a.mp3", away + "/sub/b.flac"},
         [=] { ASSERT_EQ(rename(away.c_str(), (away + ".off").c_str()), 0); },
         [=] { ASSERT_EQ(rename((away + ".off").c_str(), away.c_str()), 0); }},
        {"a library folder that lists nothing (its drive not mounted)", away, {away + "/a.mp3", away + "/sub/b.flac"},
         [=] {
           ASSERT_EQ(rename(away.c_str(), (away + ".off").c_str()), 0);
           ASSERT_EQ(mkdir(away.c_str(), 0755), 0);
         },
         [=] {
           ASSERT_EQ(rmdir(away.c_str()), 0);
           ASSERT_EQ(rename((away + ".off").c_str(), away.c_str()), 0);
         }},
        {"a subfolder without permission", music + "/locked", {music + "/locked/c.wma"},
         [=] { ASSERT_EQ(chmod((music + "/locked").c_str(), 0), 0); },
         [=] { ASSERT_EQ(chmod((music + "/locked").c_str(), 0755), 0); }},
        {"a folder link whose target is gone", music + "/link", {music + "/link/d.ogg"},
         [=] { ASSERT_EQ(rename(outside.c_str(), (outside + ".off").c_str()), 0); },
         [=] { ASSERT_EQ(rename((outside + ".off").c_str(), outside.c_str()), 0); }},
    };
  };
  for (std::size_t index = 0; index < cases("", "", "").size(); ++index) {
    const std::string music = makeTempFolder("music"), away = makeTempFolder("away"),
                      outside = makeTempFolder("outside");
    const Case c = cases(music, away, outside)[index];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(database->clearLibrary());
    copyFixture("tone-587.mp3", music + "/keep.mp3");
    copyFixture("tone-698.ogg", music + "/gone.ogg");
    copyFixture("tone-784.wma", music + "/locked/c.wma");
    copyFixture("tone-698.ogg", outside + "/d.ogg");
    ASSERT_EQ(symlink(outside.c_str(), (music + "/link").c_str()), 0);
    copyFixture("tone-587.mp3", away + "/a.mp3");
    copyFixture("tone-523.flac", away + "/sub/b.flac");
    ASSERT_EQ(scanProcessed({music, away}), 6);
    const auto before = library();
    for (const std::string& path : c.kept) ASSERT_TRUE(database->updatePlayed(before.at(path).md5.c_str(), 1234));

    c.takeAway();
    ASSERT_EQ(unlink((music + "/gone.ogg").c_str()), 0);
    ScanResult scanned;
    {
      scantest::WithoutFileOverride asOrdinaryUser;  // the scanner thread inherits it
      scanned = scan({music, away});
    }
    c.bringBack();
    EXPECT_EQ(scanned.outcome.skippedFolders, std::vector<FX::FXString>{c.unavailable.c_str()});
    EXPECT_TRUE(scanned.outcome.complete);
    auto rows = library();
    std::set<std::string> expected = keysOf(before);
    expected.erase(music + "/gone.ogg");
    EXPECT_EQ(keysOf(rows), expected);
    for (const std::string& path : c.kept) EXPECT_EQ(rows.at(path).numPlayed, 1) << path;
    EXPECT_FALSE(database->scanUnfinished()) << "the scan was complete as far as it could go";

    scanned = scan({music, away});
    EXPECT_TRUE(scanned.outcome.skippedFolders.empty());
    rows = library();
    EXPECT_EQ(keysOf(rows), expected);
    for (const std::string& path : c.kept) {
      EXPECT_EQ(rows.at(path).numPlayed, 1) << path;
      EXPECT_EQ(rows.at(path).rowid, before.at(path).rowid) << path << " is the same entry";
    }
  }
}

}  // namespace

// Settings that lost their folders ask for a scan of none: that says nothing
// of the files, so every entry stays, with its plays.
TEST_F(ScannerTest, ScanOverNoFoldersRemovesNothing) {
  copyFixture("tone-587.mp3", music + "/a.mp3");
  copyFixture("tone-698.ogg", music + "/b.ogg");
  ASSERT_EQ(scanProcessed({music}), 2);
  const auto before = library();
  ASSERT_TRUE(database->updatePlayed(before.at(music + "/a.mp3").md5.c_str(), 1234));

  const ScanResult scanned = scan({});
  EXPECT_FALSE(scanned.outcome.complete) << "nothing was scanned";
  const auto rows = library();
  EXPECT_EQ(keysOf(rows), keysOf(before));
  EXPECT_EQ(rows.at(music + "/a.mp3").numPlayed, 1);
}

// An empty library folder under which nothing is stored is just empty: it is
// not reported as away.
TEST_F(ScannerTest, EmptyLibraryFolderWithoutEntriesIsNotReported) {
  copyFixture("tone-587.mp3", music + "/a.mp3");
  const std::string empty = makeTempFolder("empty");
  const ScanResult scanned = scan({music, empty});
  EXPECT_TRUE(scanned.outcome.complete);
  EXPECT_TRUE(scanned.outcome.skippedFolders.empty());
  EXPECT_EQ(library().size(), 1u);
}

namespace {

// Another program's connection to the library file, on a thread of its own:
// it takes an exclusive lock when asked and holds it until the scan has met
// it (the log says a write of the scan was held up), then commits.
class OtherProgramsLock {
 public:
  explicit OtherProgramsLock(const std::string& path, std::size_t logOffset) : path(path), logOffset(logOffset) {}
  ~OtherProgramsLock() {
    if (holder.joinable()) holder.join();
  }

  // Returns once the lock is held.
  void take() {
    holder = std::thread([this] { hold(); });
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return held || failed; });
  }

  bool wasHeld() {
    std::lock_guard<std::mutex> lock(mutex);
    return held && !failed;
  }

 private:
  void hold() {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
    sqlite3_busy_timeout(db, 10000);
    ok = ok && sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = ok;
      failed = !ok;
    }
    changed.notify_all();
    // Released once a write of the scan has waited out its busy timeout: it
    // either failed or is trying again.
    while (ok) {
      const std::string log = scantest::logSince(logOffset);
      if (log.find("database is locked") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ok) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  const std::string path;
  const std::size_t logOffset;
  std::thread holder;
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;    // guarded by mutex
  bool failed = false;  // guarded by mutex
};

}  // namespace

// Another program holds the library file past the busy timeout in the middle
// of a first scan: the insert that meets its lock waits and tries again, and
// no file is left out.
TEST_F(ScannerTest, InsertThatMeetsAnotherProgramsLockWaitsItOut) {
  makeTinyFiles(music, "t", 300);
  OtherProgramsLock other(databasePath, scantest::logSize());

  // Between two batches (no lock of ours held), once 50 files are counted.
  class LockAfterFifty : public ScanBreaks {
   public:
    LockAfterFifty(const std::atomic<int>& counted, OtherProgramsLock& other) : processed(counted), other(other) {}
    bool due() override { return !taken && processed.load() >= 50; }
    void run(DBHandler&) noexcept override {
      taken = true;
      other.take();
    }
    bool taken = false;

   private:
    const std::atomic<int>& processed;
    OtherProgramsLock& other;
  };

  DirectoryScanner scanner(*database, tagReader, *system_);
  LockAfterFifty breaks(scanner.processed, other);
  const std::atomic<bool> stop{false};
  const bool complete = scanner.scan({music.c_str()}, stop, &breaks).complete;
  ASSERT_TRUE(breaks.taken);
  ASSERT_TRUE(other.wasHeld());
  EXPECT_TRUE(complete);
  EXPECT_EQ(library().size(), 300u);
  EXPECT_FALSE(database->scanUnfinished());
}

// A file the scan could not insert is owed: the scan is not complete, the
// mark of an unfinished scan stays (the next start scans again), and the
// next scan stores it.
TEST_F(ScannerTest, ScanThatLeftAFileOutIsNotFinished) {
  copyFixture("tone-587.mp3", music + "/a.mp3");
  copyFixture("tone-698.ogg", music + "/refused.ogg");
  copyFixture("tone-523.flac", music + "/c.flac");
  const std::string refusedMd5 = fingerprint((music + "/refused.ogg").c_str()).text();  // hex digits only
  ASSERT_TRUE(database->execute(("CREATE TRIGGER refuse BEFORE INSERT ON trackInfo WHEN NEW.md5='" + refusedMd5 +
                                 "' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                    .c_str()));
  const ScanResult refused = scan({music});
  EXPECT_FALSE(refused.outcome.complete);
  EXPECT_EQ(keysOf(library()), (std::set<std::string>{music + "/a.mp3", music + "/c.flac"}));
  EXPECT_TRUE(database->scanUnfinished());

  ASSERT_TRUE(database->execute("DROP TRIGGER refuse"));
  EXPECT_TRUE(scan({music}).outcome.complete);
  EXPECT_EQ(library().size(), 3u);
  EXPECT_FALSE(database->scanUnfinished());
}
