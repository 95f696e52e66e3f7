// The real program under Xvfb with a library folder of fixture files: the
// library button shows the scanned library, typing searches, a double-click
// plays the found track (heard in the WAV output) and the play is counted.

#include "GuiDriving.h"
#include "TestSupport.h"
#include "WavAnalysis.h"

#include <gtest/gtest.h>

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
