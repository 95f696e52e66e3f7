// The real program under Xvfb with a library folder of fixture files: the
// library button shows the scanned library, typing searches, a double-click
// plays the found track (heard in the WAV output) and the play is counted.
// A first scan killed half-way leaves a sound library that the next start
// completes.

#include "GuiDriving.h"
#include "TestSupport.h"
#include "WavAnalysis.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

using namespace testing_support;

namespace {

void clickAt(const std::string& window, int x, int y, int clicks = 1) {
  runProcess({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "--repeat",
              std::to_string(clicks), "--delay", "80", "1"});
}

// The first column of the first row of a query with one text parameter;
// -1 when the database cannot answer (missing, or busy with a write).
int queryNumber(const std::string& database, const char* sql, const std::string& parameter) {
  int value = -1;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// The first column of the first row as text; empty when there is none.
std::string queryText(const std::string& database, const char* sql) {
  std::string value;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      value = text ? text : "";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// The library file is whole, and every entry has its row in both tables.
void expectSoundLibrary(const std::string& database) {
  EXPECT_EQ(queryText(database, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(queryText(database,
                      "SELECT (SELECT COUNT(*) FROM trackInfo t LEFT JOIN extraInfo e ON t.rowid=e.rowid "
                      "WHERE e.rowid IS NULL) || ',' || (SELECT COUNT(*) FROM extraInfo e LEFT JOIN trackInfo t "
                      "ON t.rowid=e.rowid WHERE t.rowid IS NULL)"),
            "0,0")
      << "entries without their other half";
}

int timesPlayed(const std::string& database, const std::string& file) {
  return queryNumber(database,
                     "SELECT num_played FROM trackInfo JOIN extraInfo ON trackInfo.rowid = extraInfo.rowid "
                     "WHERE extraInfo.filename = ?",
                     file);
}

int trackCount(const std::string& database) {
  return queryNumber(database, "SELECT count(*) FROM trackInfo WHERE ?1 = ?1", "");
}

// How many colours the window shows in a strip of the title column of table
// row `row` (0 the first): 1 where the row is empty, many where it has text.
int rowColours(const std::string& window, int row) {
  const std::string strip = "250x12+140+" + std::to_string(72 + 20 * row);
  const ProcessResult shown = runProcess({"import", "-window", window, "-crop", strip, "-format", "%k", "info:"});
  return shown.exitCode == 0 ? std::atoi(shown.output.c_str()) : 0;
}

// The strongest level of the tone in any half second of the output.
double loudest(const Audio& audio, double frequency) {
  double best = 0;
  for (double at = 0; at + 0.5 <= audio.seconds(); at += 0.25) {
    best = std::max(best, toneLevel(audio, frequency, at, at + 0.5));
  }
  return best;
}

}  // namespace

TEST(LibraryEndToEnd, ScanSearchByTypingAndPlay) {
  const std::string bin = makeTempFolder("bin");
  ASSERT_EQ(runProcess({"cp", buildFolder() + "/tarnwick", bin + "/tarnwick"}).exitCode, 0);
  const std::string music = makeTempFolder("music");
  for (const char* name : {"tone-523.flac", "tone-587.mp3", "tone-698.ogg"}) {
    ASSERT_TRUE(writeFile(music + "/" + name, readFile(fixturePath(name))));
  }
  const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/TarnwickAudioPlayer";
  ASSERT_EQ(runProcess({"mkdir", "-p", data}).exitCode, 0);
  ASSERT_TRUE(writeFile(data + "/player.ini", "librarydirs=" + music + "\n"));

  const std::string wav = bin + "/mix.wav";
  BackgroundProcess player =
      startProcess({bin + "/tarnwick"}, {"TARNWICK_AUDIO_OUTPUT=wav:" + wav}, {}, bin + "/output.txt");
  const std::string main = waitForWindow("^Tarnwick Audio Player$", 20);
  ASSERT_FALSE(main.empty()) << readFile(bin + "/output.txt");

  clickAt(main, 295, 61);  // the library button, right of the playlist button
  const std::string library = waitForWindow("^Media Library$", 20);
  ASSERT_FALSE(library.empty());
  const std::string database = data + "/MusicLibrary.db";
  ASSERT_TRUE(waitUntil([&] { return trackCount(database) == 3; }, 20)) << "the library folder was scanned";
  ASSERT_TRUE(waitUntil([&] { return rowColours(library, 2) > 1; }, 20)) << "the window lists the library";
  clickAt(library, 155, 22);  // the search field
  runProcess({"xdotool", "type", "--delay", "60", "698"});
  ASSERT_TRUE(waitUntil([&] { return rowColours(library, 0) > 1 && rowColours(library, 1) == 1; }, 20))
      << "the search, run 500 ms after the last key, finds one track";
  runProcess({"import", "-window", library, bin + "/library.png"});
  clickAt(library, 260, 78, 2);  // double-click the first (only) row
  EXPECT_TRUE(waitUntil([&] { return findWindow("^Media Library$").empty(); }, 5)) << "playing hides the window";
  EXPECT_TRUE(waitUntil([&] { return timesPlayed(database, "tone-698.ogg") == 1; }, 10))
      << "the play start reaches the database within four seconds";
  EXPECT_TRUE(waitUntil([&] { return secondsAfterFirstSound(wav) > 1.0; }, 20)) << "the found track plays";
  pressKeys(main, "alt+F4");
  ASSERT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");

  const Audio heard = readWav(wav);
  ASSERT_GT(heard.seconds(), 1.0);
  const double found = loudest(heard, 698);
  EXPECT_GT(found, 0.05) << "the found track is heard";
  EXPECT_LT(loudest(heard, 523), found / 10) << "and no other";
  EXPECT_NE(readFile(data + "/last.m3u").find(music + "/tone-698.ogg"), std::string::npos);
  EXPECT_EQ(timesPlayed(database, "tone-698.ogg"), 1);
}

TEST(LibraryEndToEnd, FirstScanKilledHalfWayIsCompletedAtTheNextStart) {
  constexpr int kFiles = 12000;
  const std::string bin = makeTempFolder("bin");
  ASSERT_EQ(runProcess({"cp", buildFolder() + "/tarnwick", bin + "/tarnwick"}).exitCode, 0);
  const std::string music = makeTempFolder("music");
  const std::string tiny = readFile(fixturePath("scan-tiny.mp3"));
  ASSERT_FALSE(tiny.empty());
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(writeFile(music + "/t" + std::to_string(i) + ".mp3", tiny));
  const std::string home = makeTempFolder("data-home");  // a user of its own: no library yet
  const std::string data = home + "/TarnwickAudioPlayer";
  ASSERT_EQ(runProcess({"mkdir", "-p", data}).exitCode, 0);
  ASSERT_TRUE(writeFile(data + "/player.ini", "librarydirs=" + music + "\n"));
  const std::string database = data + "/MusicLibrary.db";
  const std::vector<std::string> environment = {"XDG_DATA_HOME=" + home, "TARNWICK_AUDIO_OUTPUT=none"};

  BackgroundProcess first = startProcess({bin + "/tarnwick"}, environment, {}, bin + "/first.txt");
  ASSERT_TRUE(waitUntil([&] { return trackCount(database) > 0; }, 60)) << "the first batch was committed";
  ASSERT_EQ(kill(first.pid, SIGKILL), 0);
  waitProcess(first, 10);
  const int kept = trackCount(database);
  ASSERT_LT(kept, kFiles) << "the scan was over before the kill";
  expectSoundLibrary(database);

  // The database was written a moment ago, so only the mark of the
  // unfinished scan makes this start scan again.
  BackgroundProcess second = startProcess({bin + "/tarnwick"}, environment, {}, bin + "/second.txt");
  EXPECT_TRUE(waitUntil([&] { return trackCount(database) == kFiles; }, 120))
      << kept << " entries after the kill, " << trackCount(database) << " now";
  EXPECT_TRUE(waitUntil([&] { return queryText(database, "SELECT COUNT(*) FROM scanMarker") == "0"; }, 30))
      << "the scan completed";
  ASSERT_EQ(kill(second.pid, SIGTERM), 0);
  EXPECT_EQ(waitProcess(second, 30), 0) << readFile(bin + "/second.txt");
  expectSoundLibrary(database);
}
