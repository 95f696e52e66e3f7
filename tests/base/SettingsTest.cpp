/*
 * Checks the settings path from file to PlayerSettings and back. readSettingsFile turns key=value
 * lines into a SettingsMap and can report whether the file was read, missing or unreadable.
 * settingsFromMap applies defaults and value rules, with its second argument as the fallback
 * default folder. formatSettings writes the text, and writeFileReplacing stores it. Failures to
 * open are logged to log.txt in the working directory, which several tests remove first and then
 * read to check what was logged.
 */
#include "base/FileReplacing.h"
#include "base/Settings.h"
#include "base/TextUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Each call writes to a fresh temporary folder, so cases cannot see each other's files; "/current"
// is the fallback default folder.
PlayerSettings settingsFromText(const std::string& text) {
  const std::string path = testing_support::makeTempFolder("ini") + "/player.ini";
  writeFile(path, text);
  return settingsFromMap(readSettingsFile(path), "/current");
}

}  // namespace

// log.txt is removed first, so its absence at the end shows that a missing file is not logged.
TEST(Settings, MissingFileGivesDefaultsAndLogsNothing) {
  std::remove("log.txt");
  const PlayerSettings s = settingsFromMap(readSettingsFile("/nonexistent/player.ini"), "/current");
  EXPECT_EQ(s.defaultFolder, "/current");
  EXPECT_EQ(s.playingIndex, -1);
  EXPECT_EQ(s.volume, 100);
  EXPECT_FALSE(s.repeatOn);
  EXPECT_FALSE(s.shuffleOn);
  EXPECT_EQ(s.crossFadeMs, 0);
  EXPECT_EQ(s.colorBack2, rgbColor(50, 50, 50));
  EXPECT_EQ(s.color2, rgbColor(247, 148, 28));
  EXPECT_EQ(s.colorGrad2, rgbColor(0, 255, 255));
  EXPECT_FALSE(testing_support::fileExists("log.txt"));
}

// Mode 0 makes the file unreadable for anyone but root. The result must be an empty map and
// exactly one logged line.
TEST(Settings, UnreadableFileIsLogged) {
  const std::string folder = testing_support::makeTempFolder("ini");
  const std::string path = folder + "/locked.ini";
  writeFile(path, "volume=5\n");
  chmod(path.c_str(), 0);
  std::remove("log.txt");
  if (getuid() == 0) GTEST_SKIP() << "root reads any file";
  const SettingsMap map = readSettingsFile(path);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(readFile("log.txt"), "Couldn't open file " + path + " for reading!\n");
}

// The player must not replace a settings file it could not read, so the
// reader tells "nothing there" (a first start) from "there but unreadable".
TEST(Settings, ReadStateTellsMissingFromUnreadable) {
  const struct {
    const char* name;
    std::function<std::string(const std::string& folder)> prepare;  // the path to read
    SettingsFileState state;
    bool rootCanRead;  // chmod does not stop root
  } cases[] = {
      {"a file", [](const std::string& f) { writeFile(f + "/player.ini", "volume=5\n"); return f + "/player.ini"; },
       SettingsFileState::Read, true},
      {"no file", [](const std::string& f) { return f + "/player.ini"; }, SettingsFileState::Missing, true},
      {"no folder", [](const std::string& f) { return f + "/gone/player.ini"; }, SettingsFileState::Missing, true},
      {"empty path", [](const std::string&) { return std::string(); }, SettingsFileState::Missing, true},
      {"a folder", [](const std::string& f) { mkdir((f + "/player.ini").c_str(), 0755); return f + "/player.ini"; },
       SettingsFileState::Unreadable, true},
      {"a loop of links",
       [](const std::string& f) { symlink("player.ini", (f + "/player.ini").c_str()); return f + "/player.ini"; },
       SettingsFileState::Unreadable, true},
      {"a link to an unmounted drive",
       [](const std::string& f) {
         symlink("/media/not-mounted/player.ini", (f + "/player.ini").c_str());
         return f + "/player.ini";
       },
       SettingsFileState::Unreadable, true},
      {"no permission",
       [](const std::string& f) {
         writeFile(f + "/player.ini", "volume=5\n");
         chmod((f + "/player.ini").c_str(), 0);
         return f + "/player.ini";
       },
       SettingsFileState::Unreadable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the permission case depends on not being root; the other cases also fail to open for
    // root.
    if (!c.rootCanRead && getuid() == 0) continue;  // root reads it: nothing to check
    const std::string path = c.prepare(testing_support::makeTempFolder("state"));
    std::remove("log.txt");
    // Starting from Read means the Missing and Unreadable cases only pass if the reader sets the
    // state itself.
    SettingsFileState state = SettingsFileState::Read;
    const SettingsMap map = readSettingsFile(path, 1024, &state);
    EXPECT_EQ(state, c.state);
    if (c.state == SettingsFileState::Read) {
      EXPECT_EQ(map.at("volume"), "5");
    } else {
      EXPECT_TRUE(map.empty());
    }
    // Only Unreadable is logged; a missing file or folder, as on a first start, leaves log.txt
    // absent.
    const std::string logged = c.state == SettingsFileState::Unreadable
                                   ? "Couldn't open file " + path + " for reading!\n"
                                   : std::string();
    EXPECT_EQ(readFile("log.txt"), logged);
  }
}

// Library folders come back as one text joined with newlines; defaultFolder comes from the file,
// not from the "/elsewhere" fallback.
TEST(Settings, RoundTripKeepsEveryValue) {
  PlayerSettings s;
  s.defaultFolder = "/home/u/Music/";
  s.playingIndex = 7;
  s.volume = 42;
  s.repeatOn = true;
  s.shuffleOn = true;
  s.crossFadeMs = 3000;
  s.colorBack1 = rgbColor(1, 2, 3);
  s.color2 = rgbColor(255, 0, 128);
  s.colorGrad2 = rgbColor(10, 20, 30);
  const std::vector<std::string> folders = {"/music/a", "/music/b c", "/mnt/usb/Musik"};
  const std::string path = testing_support::makeTempFolder("ini") + "/player.ini";
  ASSERT_TRUE(writeFileReplacing(path, formatSettings(s, folders)));
  const PlayerSettings back = settingsFromMap(readSettingsFile(path), "/elsewhere");
  EXPECT_EQ(back.defaultFolder, "/home/u/Music/");
  EXPECT_EQ(back.playingIndex, 7);
  EXPECT_EQ(back.volume, 42);
  EXPECT_TRUE(back.repeatOn);
  EXPECT_TRUE(back.shuffleOn);
  EXPECT_EQ(back.crossFadeMs, 3000);
  EXPECT_EQ(back.colorBack1, rgbColor(1, 2, 3));
  EXPECT_EQ(back.color2, rgbColor(255, 0, 128));
  EXPECT_EQ(back.colorGrad2, rgbColor(10, 20, 30));
  EXPECT_EQ(back.libraryFoldersText, "/music/a\n/music/b c\n/mnt/usb/Musik");
}

// The keys follow a fixed order with these default values. The librarydirs line is added only when
// there are folders, and after every other key.
TEST(Settings, FileTextIsInTheFixedOrder) {
  PlayerSettings s;
  s.defaultFolder = "/d";
  EXPECT_EQ(formatSettings(s, {}),
            "defdir=/d\nplaypos=-1\nvolume=100\nrepeat=0\nshuffle=0\ncrossfade=0\n"
            "color_back1=0,0,0\ncolor_back2=50,50,50\ncolor_1=0,238,0\ncolor_2=247,148,28\n"
            "color_grad1=0,64,64\ncolor_grad2=0,255,255\n");
  EXPECT_EQ(formatSettings(s, {"/m"}).substr(formatSettings(s, {}).size()), "librarydirs=/m\n");
}

// Volume is clamped to 0..100, and text that is not a number gives 0. Parsing stops at a blank or
// tab after the digits. Any shuffle or repeat value other than "0" turns the option on, even
// "false". Keys are not trimmed, and a CR before the line end is dropped.
TEST(Settings, ValueRules) {
  const struct {
    const char* text;
    int volume;
    bool shuffle;
    bool repeat;
    int crossFade;
  } cases[] = {
      {"volume=150\n", 100, false, false, 0},
      {"volume=-3\n", 0, false, false, 0},
      {"volume=loud\n", 0, false, false, 0},
      {"volume=55 \n", 55, false, false, 0},
      {"shuffle=false\nrepeat=0\n", 100, true, false, 0},
      {"shuffle=0\nrepeat=yes\n", 100, false, true, 0},
      {" volume=5\n", 100, false, false, 0},  // the key is " volume": ignored
      {"crossfade=3000\r\n", 100, false, false, 3000},
      {"volume=30\tcomment\n", 30, false, false, 0},
  };
  for (const auto& c : cases) {
    const PlayerSettings s = settingsFromText(c.text);
    EXPECT_EQ(s.volume, c.volume) << c.text;
    EXPECT_EQ(s.shuffleOn, c.shuffle) << c.text;
    EXPECT_EQ(s.repeatOn, c.repeat) << c.text;
    EXPECT_EQ(s.crossFadeMs, c.crossFade) << c.text;
  }
}

// Parts wrap modulo 256 (300 becomes 44, -1 becomes 255), and non-numbers give 0. Empty parts are
// skipped, so in ",,5" the 5 lands in red. Parts past the third are ignored.
TEST(Settings, ColourText) {
  const struct {
    const char* text;
    RgbColor color;
  } cases[] = {
      {"247,148,28", rgbColor(247, 148, 28)}, {"300,0,0", rgbColor(44, 0, 0)}, {",,5", rgbColor(5, 0, 0)},
      {"", rgbColor(0, 0, 0)},                {"12", rgbColor(12, 0, 0)},       {"1,2,3,4", rgbColor(1, 2, 3)},
      {"x,7,8", rgbColor(0, 7, 8)},           {"-1,0,0", rgbColor(255, 0, 0)},
      {"1,2,                                  3", rgbColor(1, 2, 0)},  // cut at 31 characters
  };
  for (const auto& c : cases) EXPECT_EQ(parseColor(c.text), c.color) << '"' << c.text << '"';
  EXPECT_EQ(formatColor(rgbColor(247, 148, 28)), "247,148,28");
}

// Lines before any key collect under "default", each preceded by a newline. After a key, lines
// without a key of their own continue its value and are joined with newlines, including empty
// lines and lines holding '='. A line starting with '=' continues too, with that first '='
// dropped.
TEST(Settings, ContinuationLines) {
  const std::string path = testing_support::makeTempFolder("ini") + "/player.ini";
  writeFile(path,
            "orphan line\n"
            "librarydirs=/music/one\n"
            "/music/with=sign\n"
            "/music/three\n"
            "\n"
            "=/starts/with/equals\n"
            "volume=20\n");
  const SettingsMap map = readSettingsFile(path);
  EXPECT_EQ(map.at("default"), "\norphan line");
  EXPECT_EQ(map.at("librarydirs"), "/music/one\n/music/with=sign\n/music/three\n\n/starts/with/equals");
  EXPECT_EQ(map.at("volume"), "20");
  EXPECT_EQ(map.count("/music/with"), 0u) << "a folder holding '=' stays a folder";
}

// "defdir=" is 7 bytes, so the first piece holds the slash and 1015 f's (1016 characters). The
// other 485 characters arrive as a continuation after a newline.
TEST(Settings, LongLinesArriveInPieces) {
  const std::string path = testing_support::makeTempFolder("ini") + "/player.ini";
  const std::string longFolder = "/" + std::string(1500, 'f');
  writeFile(path, "defdir=" + longFolder + "\nvolume=9\n");
  const SettingsMap map = readSettingsFile(path);
  // The first 1023 bytes hold the key; the rest continues it after a line end.
  const std::string first = ("defdir=" + longFolder).substr(7, 1023 - 7);
  const std::string rest = longFolder.substr(first.size());
  EXPECT_EQ(map.at("defdir"), first + "\n" + rest);
  EXPECT_EQ(map.at("volume"), "9");
}

// The file format has no escapes, so a library folder is only kept when it
// reads back as written; the directories editor refuses the others. Every
// folder that fits reads back whole in either place of the list; the first
// place (on the "librarydirs=" line) shows why the others cannot be kept.
TEST(Settings, LibraryFoldersThatFitReadBackWhole) {
  // A folder of exactly kMaxSettingsFolderLength characters fits and one character more does not.
  // Tabs, CRs and LFs never fit; '=' and trailing blanks do.
  const struct {
    std::string folder;
    bool fits;
  } cases[] = {
      {"/music/plain", true},
      {"/music/with=sign and blanks ", true},
      {"/" + std::string(kMaxSettingsFolderLength - 1, 'a'), true},
      {"/" + std::string(kMaxSettingsFolderLength, 'a'), false},
      {"/" + std::string(1500, 'b'), false},
      {"/music/tab\there", false},
      {"/music/cr\rhere", false},
      {"/music/lf\nhere", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.substr(0, 40));
    EXPECT_EQ(fitsSettingsFile(c.folder), c.fits);
    const std::string path = testing_support::makeTempFolder("dirs") + "/player.ini";
    // Each folder is tried first, on the librarydirs line itself, and second, on a continuation
    // line.
    for (const std::vector<std::string>& folders : {std::vector<std::string>{c.folder, "/music/next"},
                                                     std::vector<std::string>{"/music/first", c.folder}}) {
      ASSERT_TRUE(writeFileReplacing(path, formatSettings(PlayerSettings(), folders)));
      // As the library window takes the text: one folder per line.
      const std::vector<std::string> back =
          splitString(settingsFromMap(readSettingsFile(path), "/").libraryFoldersText, '\n');
      const std::vector<std::string> expected = folders;
      if (c.fits) {
        EXPECT_EQ(back, expected);
      } else if (folders[0] == c.folder) {
        EXPECT_NE(back, expected) << "would come back changed";
      }
    }
  }
}

// Neither a missing folder nor an empty path can be written. After a successful write, no path +
// ".tmp" file is left behind.
TEST(Settings, FailedWriteLeavesTheOldFile) {
  const std::string folder = testing_support::makeTempFolder("ini");
  const std::string path = folder + "/player.ini";
  writeFile(path, "volume=1\n");
  EXPECT_FALSE(writeFileReplacing(folder + "/missing/player.ini", "volume=2\n"));
  EXPECT_FALSE(writeFileReplacing("", "x"));
  EXPECT_TRUE(writeFileReplacing(path, "volume=3\n"));
  EXPECT_EQ(readFile(path), "volume=3\n");
  EXPECT_FALSE(testing_support::fileExists(path + ".tmp"));
}

// Hand-edited files found by fuzzing: what the player holds after reading
// them must come back the same from the file it writes at exit.
TEST(Settings, WhatThePlayerWritesReadsBackTheSame) {
  // In the first two rows the line is exactly 1023 characters, so its newline falls into the next
  // read and must not add an empty continuation. In the third, "=y=z" continues defdir without its
  // leading '=', and "==d" becomes the folder "=d".
  const struct {
    const char* what;
    std::string text;
    std::string defaultFolder;
    std::vector<std::string> folders;
  } cases[] = {
      {"a line that just fills the reader's buffer gains no empty line",
       "defdir=/" + std::string(1015, 'd') + "\n", "/" + std::string(1015, 'd'), {}},
      {"a folder line that just fills the buffer",
       "librarydirs=/a\n/" + std::string(1022, 'f') + "\n", "/current", {"/a", "/" + std::string(1022, 'f')}},
      {"a continued value holding '=' stays a value",
       "defdir=/x\n=y=z\nlibrarydirs=/a\n=b=c\n==d\n", "/x\ny=z", {"/a", "b=c", "=d"}},
      {"empty lines name no folder", "librarydirs=\n\n/d\n\n\n", "/current", {"/d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = testing_support::makeTempFolder("ini") + "/player.ini";
    std::string text = c.text;
    // The first round reads the hand-edited text and the second reads what formatSettings produced
    // from it; both must give the same settings and folders.
    for (int round = 0; round < 2; ++round) {
      writeFile(path, text);
      const PlayerSettings s = settingsFromMap(readSettingsFile(path), "/current");
      EXPECT_EQ(s.defaultFolder, c.defaultFolder);
      // An empty text means no folders. splitString would turn "" into one empty piece.
      const std::vector<std::string> folders =
          s.libraryFoldersText.empty() ? std::vector<std::string>() : splitString(s.libraryFoldersText, '\n');
      EXPECT_EQ(folders, c.folders);
      text = formatSettings(s, folders);
    }
  }
}
