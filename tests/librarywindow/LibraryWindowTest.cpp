// The library window with a real library service and database: layout, the
// start-up decision, searching with field, order and limit, scans asked of
// the service, and play starts and lengths handed to it.

#include "LibraryHarness.h"
#include "TestSupport.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "library/LibraryService.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <utime.h>

using namespace FX;
using namespace library_harness;

namespace {

// The database file and the services live for the whole process, so emptying the library before
// each test is what keeps the tests apart.
class LibraryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { freshLibrary(); }

  // Five tracks in /music/a, varied in every searched field.
  static std::vector<LibraryTrack> fiveTracks() {
    // Changed times fall from 5000 to 1000, and in title order the tracks are Alpha Song, Beat It,
    // Billie Jean, Cold Water, Delta. "beat" matches a title, an album and an artist of three
    // different tracks, and the fifth track lies in /music/b.
    return {makeTrack("/music/a", "1.mp3", "Beat It", "Michael Jackson", "Pop", "Thriller", 5000),
            makeTrack("/music/a", "2.mp3", "Billie Jean", "Michael Jackson", "Pop", "Thriller", 4000),
            makeTrack("/music/a", "3.mp3", "Alpha Song", "Zed Band", "Rock", "Beat Album", 3000),
            makeTrack("/music/a", "4.mp3", "Cold Water", "Ann Other", "Jazz", "Night", 2000),
            makeTrack("/music/b", "5.mp3", "Delta", "Beatniks", "Rock", "Morning", 1000)};
  }

  // Sets both access and modification time to now minus seconds; a negative value puts them in the
  // future, so -100 lands 100 s ahead.
  static void setDatabaseAge(long seconds) {
    const std::time_t when = std::time(nullptr) - seconds;
    const utimbuf times{when, when};
    ASSERT_EQ(utime(databasePath().c_str(), &times), 0);
  }

  // What the service's next write-back does, now.
  static void writeBack() {
    std::string error;
    ASSERT_TRUE(library().writePendingNow(&error)) << error;
  }
};

}  // namespace

// Built without create(): the window exists but its start-up has not run, so it shows the initial
// status and every control is still disabled.
TEST_F(LibraryWindowTest, LayoutAndIdentifiers) {
  WindowFixture f(std::vector<std::string>{}, false);
  LibraryWindow* w = f.window;
  EXPECT_STREQ(w->getTitle().text(), "Media Library");
  EXPECT_EQ(w->getWidth(), 1000);
  EXPECT_EQ(w->getHeight(), 640);
  EXPECT_FALSE(w->shown());
  EXPECT_EQ(f.status(), "Initializing Library...");
  EXPECT_EQ(f.enabledControls(), "000000") << "disabled until created";

  FXCustomTable* table = w->getResultTable();
  const char* titles[] = {"Title", "Artist", "Genre", "Album", "#Played", "Filename"};
  const FXint widths[] = {259, 205, 120, 205, 64, 180};
  ASSERT_EQ(table->getNumColumns(), 6);
  for (FXint c = 0; c < 6; ++c) {
    EXPECT_STREQ(table->getColumnText(c).text(), titles[c]);
    EXPECT_EQ(table->getColumnWidth(c), widths[c]);
  }
  EXPECT_EQ(table->getRowHeaderWidth(), 0);
  EXPECT_EQ(w->getSearchInBox()->getNumItems(), 5);
  EXPECT_EQ(w->getOrderByBox()->getNumItems(), 4);
  EXPECT_STREQ(w->getResultLimitBox()->getItem(5).text(), "1000");
  EXPECT_STREQ(w->getResultLimitBox()->getText().text(), "All");

  // The table's three commands arrive under these numbers; nothing else of the window takes them.
  EXPECT_EQ(LibraryWindow::ID_TABLE, 62);
  EXPECT_EQ(LibraryWindow::ID_OPTIONS, 76);
  EXPECT_EQ(LibraryWindow::ID_TABLE_RETURN, 84);
  EXPECT_EQ(LibraryWindow::ID_FOCUS_SEARCH, 85);
  EXPECT_EQ(LibraryWindow::ID_TYPE_AHEAD, 86);
}

// Every line end splits, and empty pieces are kept. The second call adds to the two folders
// already set, giving /music/one, /music/two, /x, an empty entry and /y, so entry 3 is the empty
// one.
TEST_F(LibraryWindowTest, SetDirectoriesSplitsAtLineEnds) {
  WindowFixture f(std::vector<std::string>{}, false);
  f.window->setDirectories("/music/one\n/music/two\n");
  EXPECT_EQ(f.window->getDirectories(), (std::vector<FXString>{"/music/one", "/music/two"}));
  f.window->setDirectories("/x\n\n/y");
  EXPECT_EQ(f.window->getDirectories().size(), 5u);
  EXPECT_STREQ(f.window->getDirectories()[3].text(), "") << "two line ends in a row give an empty folder";
}

// Each case empties the library, inserts made-up entries whose files do not exist, and builds the
// window with a chosen database age. Age 14400 keeps the library while 14401 rescans, so the
// threshold lies between them. A missing file (-1) or a future time (-100) rescans, and so does
// the unfinished mark even at age 0.
TEST_F(LibraryWindowTest, StartUpDecision) {
  const std::string music = fixtureFolder();
  struct Case {
    long age;  // seconds; -1: no database file when the window is built
    bool unfinished;  // the last scan did not finish (killed, stopped)
    bool rescans;
  } cases[] = {{0, false, false}, {14400, false, false}, {14401, false, true},
               {-1, false, true}, {-100, false, true}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    SCOPED_TRACE(c.unfinished);
    freshLibrary();
    insertTracks(fiveTracks());
    if (c.unfinished) {
      ASSERT_TRUE(database().markScanUnfinished());
    }
    const std::string db = databasePath();
    // The file is away only while the fixture is built, because that is when the window reads the
    // modification time.
    if (c.age == -1) {
      ASSERT_EQ(std::rename(db.c_str(), (db + ".away").c_str()), 0);
    } else {
      setDatabaseAge(c.age);
    }
    // createNow is false so that construction, which reads the time, and create(), which makes the
    // start-up decision, can be separated by the rename back.
    WindowFixture f({music}, false);
    if (c.age == -1) {
      ASSERT_EQ(std::rename((db + ".away").c_str(), db.c_str()), 0);
    }
    f.create();
    EXPECT_EQ(f.window->isScanning(), c.rescans);
    ASSERT_TRUE(f.waitForScan());
    // A rescan replaces the five made-up entries by the five fixture files.
    EXPECT_EQ(f.status(), "Found 5 tracks.");
    EXPECT_EQ(f.enabledControls(), "111111");
    const std::vector<std::string> titles = f.column(0);
    ASSERT_EQ(titles.size(), 5u);
    // In title order the made-up library starts with Alpha Song, while the rescanned fixtures
    // start with the FLAC tone.
    EXPECT_EQ(titles[0], c.rescans ? "Tone 523 Hz" : "Alpha Song");
  }
}

// Settings missing or without folders: the library is listed as it is, and
// neither the start nor "R" empties it.
TEST_F(LibraryWindowTest, StartUpWithoutFoldersKeepsTheLibrary) {
  insertTracks(fiveTracks());
  WindowFixture f(std::vector<std::string>{});
  LibraryWindow* w = f.window;
  EXPECT_FALSE(w->isScanning());
  EXPECT_EQ(f.status(), "Found 5 tracks.");
  EXPECT_EQ(f.enabledControls(), "111110") << "no \"R\" without folders";
  // The command goes straight to the handler, past the disabled button, to show that the handler
  // itself refuses to rescan without folders.
  w->handle(w, FXSEL(SEL_COMMAND, LibraryWindow::ID_REFRESH), nullptr);
  EXPECT_FALSE(w->isScanning());
  // The test's own connection confirms that the five entries are still in the file.
  EXPECT_EQ(database().SelectAll(SearchOrder::Title, ResultLimit{})->size(), 5u);
}

TEST_F(LibraryWindowTest, SearchFindsOneNoneAndEverything) {
  insertTracks(fiveTracks());
  WindowFixture f({"/music"});  // fresh database: lists at once
  ASSERT_EQ(f.status(), "Found 5 tracks.");

  // Matching ignores case: "billie" finds Billie Jean.
  f.search("billie");
  EXPECT_EQ(f.column(0), (std::vector<std::string>{"Billie Jean"}));
  EXPECT_EQ(f.status(), "Found one track.");
  EXPECT_EQ(f.window->getRowPaths(), (std::vector<FXString>{"/music/a/2.mp3"}));
  // Column 4 is the play count, 0 for a new entry; column 5 is the file name.
  EXPECT_EQ(f.column(4), (std::vector<std::string>{"0"}));
  EXPECT_EQ(f.column(5), (std::vector<std::string>{"2.mp3"}));
  FXCustomTable* table = f.window->getResultTable();
  EXPECT_EQ(table->getItemJustify(0, 0), FXuint(FXCustomTableItem::LEFT));
  EXPECT_EQ(table->getItemJustify(0, 4), 0u) << "the play count is centred";

  f.search("nothing here");
  EXPECT_EQ(table->getNumRows(), 0);
  EXPECT_EQ(f.status(), "Found 0 tracks.");
  EXPECT_TRUE(f.window->getRowPaths().empty());

  f.search("beat");  // "Beat It", "Beat Album", "Beatniks": all fields
  // The default order is by title, so the three matches come alphabetically.
  EXPECT_EQ(f.column(0), (std::vector<std::string>{"Alpha Song", "Beat It", "Delta"}));
  // Item 2 of the search-in box limits the match to the artist, which leaves only the Beatniks
  // track.
  f.choose(f.window->getSearchInBox(), 2);  // Artist
  EXPECT_EQ(f.column(0), (std::vector<std::string>{"Delta"}));

  f.search("");
  EXPECT_EQ(f.window->getResultTable()->getNumRows(), 5) << "an empty text lists the whole library";
  // In title order the last row is Delta, the one track in /music/b.
  EXPECT_EQ(f.window->getRowPaths().back(), FXString("/music/b/5.mp3"));
}

// A key release only shows the searching status and arms the timer, so the table keeps its five
// rows until the timer fires; runUntil gives it up to 3 s.
TEST_F(LibraryWindowTest, TypingIsDebounced) {
  insertTracks(fiveTracks());
  WindowFixture f({"/music"});
  LibraryWindow* w = f.window;
  w->getSearchField()->setText("cold");
  w->handle(w->getSearchField(), FXSEL(SEL_KEYRELEASE, LibraryWindow::ID_SEARCH_FIELD), nullptr);
  EXPECT_EQ(f.status(), "Searching, bark bark...");
  EXPECT_EQ(w->getResultTable()->getNumRows(), 5) << "no query per keystroke";
  ASSERT_TRUE(runUntil([&] { return f.status() == "Found one track."; }, 3000));
  EXPECT_EQ(f.column(0), (std::vector<std::string>{"Cold Water"}));

  // Erasing the text lists everything again after the delay.
  w->getSearchField()->setText("");
  w->handle(w->getSearchField(), FXSEL(SEL_KEYRELEASE, LibraryWindow::ID_SEARCH_FIELD), nullptr);
  ASSERT_TRUE(runUntil([&] { return w->getResultTable()->getNumRows() == 5; }, 3000));
}

// 81 tracks: 80 titled "Match N" and one "Other". Item 1 of the limit box cuts the 80 matches to
// 50 rows and 50 paths, and the status then gives the shown count.
TEST_F(LibraryWindowTest, LimitCutsTheList) {
  std::vector<LibraryTrack> tracks;
  for (int i = 0; i < 80; ++i) {
    tracks.push_back(makeTrack("/music/many", std::to_string(i) + ".mp3", "Match " + std::to_string(i), "Someone"));
  }
  tracks.push_back(makeTrack("/music/many", "x.mp3", "Other", "Someone"));
  insertTracks(tracks);
  WindowFixture f({"/music"});
  f.search("match");
  EXPECT_EQ(f.status(), "Found 80 tracks.");
  f.choose(f.window->getResultLimitBox(), 1);  // 50
  EXPECT_EQ(f.window->getResultTable()->getNumRows(), 50);
  EXPECT_EQ(f.status(), "Found 50 tracks.");
  EXPECT_EQ(f.window->getRowPaths().size(), 50u);
}

// Plays reach the service as recordTrackUpdate(md5, time, -1) and are written only by writeBack.
// The write-back between the two Cold Water plays makes them count as two plays. This gives Cold
// Water 2 plays with latest 200, and Delta 1 play at 900. Order 1 follows changed time downward
// (5000 Beat It … 1000 Delta); order 2 lists only played tracks, most played first; order 3 lists
// them by latest play first.
TEST_F(LibraryWindowTest, FourOrders) {
  const std::vector<LibraryTrack> tracks = fiveTracks();
  insertTracks(tracks);
  WindowFixture f({"/music"});
  // Cold Water played twice (latest long ago), Delta once (most recently).
  f.window->recordTrackUpdate(tracks[3].md5, 100, -1);
  writeBack();
  f.window->recordTrackUpdate(tracks[3].md5, 200, -1);
  f.window->recordTrackUpdate(tracks[4].md5, 900, -1);
  writeBack();

  struct Case {
    FXint order;
    std::vector<std::string> titles;
  } cases[] = {
      {0, {"Alpha Song", "Beat It", "Billie Jean", "Cold Water", "Delta"}},
      {1, {"Beat It", "Billie Jean", "Alpha Song", "Cold Water", "Delta"}},
      {2, {"Cold Water", "Delta"}},
      {3, {"Delta", "Cold Water"}},
  };
  for (const Case& c : cases) {
    f.choose(f.window->getOrderByBox(), c.order);
    EXPECT_EQ(f.column(0), c.titles) << "order " << c.order;
  }
  // After order 3 the rows are Delta then Cold Water, so the play column reads 1 then 2.
  EXPECT_EQ(f.column(4), (std::vector<std::string>{"1", "2"}));
}

// Two plays queued before one write-back count once and keep the later time: 1111 and 2222 become
// count 1 with last_played 2222. A call with time 0 and length 245 records only the length.
TEST_F(LibraryWindowTest, TwoPlaysBetweenFlushesCountOnce) {
  const std::vector<LibraryTrack> tracks = fiveTracks();
  insertTracks(tracks);
  WindowFixture f({"/music"});
  const std::string md5 = tracks[0].md5.text();
  f.window->recordTrackUpdate(md5.c_str(), 1111, -1);
  f.window->recordTrackUpdate(md5.c_str(), 0, 245);  // a measured length leaves the play alone
  f.window->recordTrackUpdate(md5.c_str(), 2222, -1);
  EXPECT_EQ(playStats(md5), std::make_pair(0, 0)) << "nothing written before the write-back";
  writeBack();
  EXPECT_EQ(playStats(md5), std::make_pair(1, 2222));
  EXPECT_EQ(database().getLength(md5.c_str(), tracks[0].fullPath(), tracks[0].changed), 245);
  // A second write-back with nothing queued leaves the row unchanged.
  writeBack();
  EXPECT_EQ(playStats(md5), std::make_pair(1, 2222)) << "written once";
}

// The window hands a play to the service whether or not its scan runs; the
// service writes it between two files of the scan (LibraryServiceTest shows
// the order), so the window's scan never holds it back.
TEST_F(LibraryWindowTest, PlaysDuringAScanAreNotHeldBack) {
  const std::string music = fixtureFolder();
  // The entry's changed time is the file's real modification time, and its fingerprint comes from
  // the real path, so the scan treats the entry as unchanged and keeps it together with its play.
  insertTracks({makeTrack(music, "tone-698.ogg", "Old entry", "Someone", "Rock", "Album",
                          static_cast<int>(FXStat::modified((music + "/tone-698.ogg").c_str())))});
  WindowFixture f({music});
  f.window->rescan();
  ASSERT_TRUE(f.window->isScanning());
  // Every control is disabled while the window's scan runs.
  EXPECT_EQ(f.enabledControls(), "000000");
  const std::string md5 = fingerprint((music + "/tone-698.ogg").c_str()).text();
  f.window->recordTrackUpdate(md5.c_str(), 4242, -1);
  writeBack();
  EXPECT_EQ(playStats(md5), std::make_pair(1, 4242));
  EXPECT_TRUE(f.window->isScanning()) << "the window has not seen its scan end";
  ASSERT_TRUE(f.waitForScan());
  EXPECT_EQ(playStats(md5), std::make_pair(1, 4242)) << "the scan kept the unchanged entry and its play";
}

// The status is sampled on each loop pass until the scan ends, and only the last sample is
// checked: Found 5 tracks for the five fixtures.
TEST_F(LibraryWindowTest, ScanEndsWithTheResultAndIgnoresOptionsMeanwhile) {
  const std::string music = fixtureFolder();
  WindowFixture f({music});
  f.window->rescan();
  std::vector<std::string> seen;
  ASSERT_TRUE(runUntil([&] {
    if (seen.empty() || seen.back() != f.status()) seen.push_back(f.status());
    return !f.window->isScanning();
  }, 30000));
  EXPECT_EQ(seen.back(), "Found 5 tracks.");
  EXPECT_EQ(f.enabledControls(), "111111");
  // The options and "R" are ignored while a scan runs.
  f.window->handle(f.window, FXSEL(SEL_COMMAND, LibraryWindow::ID_REFRESH), nullptr);
  ASSERT_TRUE(f.window->isScanning());
  // Order item 2 is chosen mid-scan. The table keeps its rows, but the choice is kept: after the
  // scan, the follow-up search in that order lists only played tracks, and there are none.
  f.choose(f.window->getOrderByBox(), 2);
  EXPECT_EQ(f.window->getResultTable()->getNumRows(), 5) << "no search during the scan";
  ASSERT_TRUE(f.waitForScan());
  EXPECT_EQ(f.window->getResultTable()->getNumRows(), 0) << "the follow-up search uses the chosen order";
}

// The refresh starts a scan while the debounce timer is armed, and the timer is then fired by
// hand. The window holds the query back and runs it with text 698 once the scan is over, finding
// the single Ogg tone.
TEST_F(LibraryWindowTest, SearchTimerDuringAScanWaitsForItsEnd) {
  const std::string music = fixtureFolder();
  WindowFixture f({music});
  f.window->rescan();
  ASSERT_TRUE(f.waitForScan());
  LibraryWindow* w = f.window;
  w->getSearchField()->setText("698");
  w->handle(w->getSearchField(), FXSEL(SEL_KEYRELEASE, LibraryWindow::ID_SEARCH_FIELD), nullptr);
  w->handle(w, FXSEL(SEL_COMMAND, LibraryWindow::ID_REFRESH), nullptr);  // "R" within the 500 ms
  ASSERT_TRUE(w->isScanning());
  w->handle(&app(), FXSEL(SEL_TIMEOUT, LibraryWindow::ID_SEARCH_TIMER), nullptr);
  EXPECT_EQ(w->getResultTable()->getNumRows(), 5) << "no query under the scanner's transaction";
  ASSERT_TRUE(f.waitForScan());
  EXPECT_EQ(f.column(0), (std::vector<std::string>{"Tone 698 Hz"}));
  EXPECT_EQ(f.status(), "Found one track.");
}

// The plays and lengths of the last seconds before the window goes (the
// player's exit) are written, also when a scan was running then.
TEST_F(LibraryWindowTest, UpdatesQueuedAtTheEndAreWrittenWhenTheWindowGoes) {
  // 3000 copies of a small MP3 make a scan that is still running when the fixture is destroyed at
  // its closing brace.
  const std::string big = testing_support::makeTempFolder("big");
  const std::string tiny = testing_support::readFile(testing_support::fixturePath("scan-tiny.mp3"));
  for (int i = 0; i < 3000; ++i) testing_support::writeFile(big + "/t" + std::to_string(i) + ".mp3", tiny);
  for (bool scanRunning : {false, true}) {
    SCOPED_TRACE(scanRunning ? "while a scan runs" : "idle");
    freshLibrary();
    const std::vector<LibraryTrack> tracks = fiveTracks();
    insertTracks(tracks);
    const std::string md5 = tracks[1].md5.text();
    {
      // The fixture is scoped so that its destruction, and whatever the window writes as it goes,
      // happen before playStats reads the file.
      WindowFixture f({"/music"});
      if (scanRunning) {
        // One folder with no line end is added to /music, so the rescan takes on the big folder.
        f.window->setDirectories(big.c_str());
        f.window->rescan();
        ASSERT_TRUE(f.window->isScanning());
      }
      f.window->recordTrackUpdate(md5.c_str(), 5555, 301);
    }
    EXPECT_EQ(playStats(md5), std::make_pair(1, 5555));
    EXPECT_EQ(database().getLength(md5.c_str(), tracks[1].fullPath(), tracks[1].changed), 301);
  }
}

TEST_F(LibraryWindowTest, ProgressWhileScanningAndStopWhenDestroyed) {
  // Enough files that the scan is still at work when the window polls and goes.
  const std::string music = testing_support::makeTempFolder("big");
  // Each file holds the first 8192 bytes of an MP3 fixture.
  const std::string bytes = testing_support::readFile(testing_support::fixturePath("tone-587.mp3")).substr(0, 8192);
  for (int i = 0; i < 2000; ++i) testing_support::writeFile(music + "/t" + std::to_string(i) + ".mp3", bytes);
  {
    WindowFixture f({music});
    f.window->rescan();
    ASSERT_TRUE(f.window->isScanning());
    // The scan timer's handler is called once by hand to take a progress reading; sscanf returning
    // 1 shows the status is in the processing format with a number in it.
    f.window->handle(&app(), FXSEL(SEL_TIMEOUT, LibraryWindow::ID_SCAN_TIMER), nullptr);
    int done = -1;
    EXPECT_EQ(std::sscanf(f.status().c_str(), "Processing: %d tracks done.", &done), 1) << f.status();
    EXPECT_TRUE(f.window->isScanning());
  }
  // The window's going stopped the scan and waited for its end: the writer
  // let go of the file.
  EXPECT_FALSE(library().scanProgress().running);
  EXPECT_TRUE(database().beginTransaction()) << "the database is usable again";
  EXPECT_TRUE(database().insertTrack(makeTrack("/after", "a.mp3", "After", "Someone")));
  EXPECT_TRUE(database().endTransaction());
}
