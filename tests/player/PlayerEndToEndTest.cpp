// The real program under Xvfb: started with a file it plays at once, closed
// with Alt+F4, started again to find its playlist restored; a start whose
// library database cannot be opened shows "Init Error" and keeps the
// user's files; an exit save that fails or must not happen keeps the old
// files; two sessions of one program keep their hand-off files apart;
// several files come in order, and a launch without files raises the window.

#include "GuiDriving.h"
#include "TestSupport.h"
#include "WavAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <sstream>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

using namespace testing_support;

namespace {

// The sandbox has no session bus: the player says so once at start-up.
const std::string kNoBusLine = "Media controls are off: no session bus (No such file or directory).\n";

class PlayerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = makeTempFolder("bin");
    ASSERT_EQ(runProcess({"cp", buildFolder() + "/tarnwick", bin + "/tarnwick"}).exitCode, 0);
    dataHome = makeTempFolder("data");  // each test starts as a new user
    dataFolder = dataHome + "/TarnwickAudioPlayer";
  }

  BackgroundProcess start(const std::vector<std::string>& args, const std::string& wavPath) {
    std::vector<std::string> argv = {bin + "/tarnwick"};
    argv.insert(argv.end(), args.begin(), args.end());
    return startProcess(argv,
                        {"TARNWICK_AUDIO_OUTPUT=" + (wavPath.empty() ? "none" : "wav:" + wavPath),
                         "XDG_DATA_HOME=" + dataHome},
                        {}, bin + "/output.txt");
  }

  std::string bin, dataHome, dataFolder;
};

}  // namespace

TEST_F(PlayerProcess, PlaysItsArgumentSavesAtExitAndRestoresTheEntry) {
  const std::string wav = bin + "/first.wav";
  BackgroundProcess player = start({fixturePath("tone-440.wav")}, wav);
  const std::string window = waitForWindow("^Tarnwick Audio Player$", 40);
  ASSERT_FALSE(window.empty()) << readFile(bin + "/output.txt");
  // It plays: the output holds more than half a second of sound, and a second in all.
  ASSERT_TRUE(waitUntil([&] { return secondsAfterFirstSound(wav) > 0.6 && wavFileSeconds(wav) > 1.1; }, 20))
      << readFile(bin + "/output.txt");
  pressKeys(window, "alt+F4");
  ASSERT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");

  const Audio heard = readWav(wav);
  ASSERT_GT(heard.seconds(), 1.0);
  const double soundStart = firstSoundSeconds(heard);
  ASSERT_GE(soundStart, 0.0) << "the output holds sound";
  const double fixtureLevel = toneLevel(readWav(fixturePath("tone-440.wav")), 440, 0.05, 0.55);
  EXPECT_NEAR(toneLevel(heard, 440, soundStart + 0.05, soundStart + 0.55), fixtureLevel, 0.1 * fixtureLevel)
      << "the fixture's tone is heard at full volume";

  const std::string ini = readFile(dataFolder + "/player.ini");
  EXPECT_NE(ini.find("playpos=0\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("volume=100\n"), std::string::npos) << ini;
  EXPECT_NE(readFile(dataFolder + "/last.m3u").find(fixturePath("tone-440.wav")), std::string::npos);

  // Second start without an argument: the entry is back, loaded, not playing.
  const std::string silent = bin + "/second.wav";
  BackgroundProcess again = start({}, silent);
  const std::string window2 = waitForWindow("^Tarnwick Audio Player$", 40);
  ASSERT_FALSE(window2.empty());
  ASSERT_TRUE(waitUntil([&] { return wavFileSeconds(silent) > 1.1; }, 20)) << "the output runs";
  pressKeys(window2, "alt+F4");
  ASSERT_EQ(waitProcess(again, 20), 0);
  EXPECT_LT(rmsLevel(readWav(silent), 0.0, 1.0), 1e-4) << "a restored entry waits for the play command";
  EXPECT_NE(readFile(dataFolder + "/last.m3u").find(fixturePath("tone-440.wav")), std::string::npos);
}

TEST_F(PlayerProcess, InitErrorKeepsTheSavedFiles) {
  ASSERT_EQ(runProcess({"mkdir", "-p", dataFolder + "/MusicLibrary.db"}).exitCode, 0);  // a folder: no database
  writeFile(dataFolder + "/player.ini", "volume=42\n");
  writeFile(dataFolder + "/last.m3u", "/music/keep.mp3\n");
  BackgroundProcess player = start({}, {});
  const std::string box = waitForWindow("^Init Error$", 40);
  ASSERT_FALSE(box.empty()) << readFile(bin + "/output.txt");
  runProcess({"import", "-window", "root", bin + "/init-error.png"});
  pressKeys(box, "Return");
  EXPECT_EQ(waitProcess(player, 20), 1);
  EXPECT_EQ(readFile(dataFolder + "/player.ini"), "volume=42\n");
  EXPECT_EQ(readFile(dataFolder + "/last.m3u"), "/music/keep.mp3\n");
}

// A session's end while another part's box is up (here the length-failure
// box the playlist's measuring brings up by itself for a file that is not
// audio): the box is ended, and the player saves and exits normally, with no
// use of the window after its end (the box's caller goes on first).
TEST_F(PlayerProcess, ACloseSignalOverAnotherPartsBoxEndsItNormally) {
  const std::string bad = bin + "/noise.mp3";
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u + 13u) % 251u);
  ASSERT_TRUE(writeFile(bad, noise));
  BackgroundProcess player = start({fixturePath("tone-440.wav"), bad}, "");
  ASSERT_FALSE(waitForWindow("^Tarnwick Audio Player$", 40).empty()) << readFile(bin + "/output.txt");
  ASSERT_FALSE(waitForWindow("^Error$", 40).empty()) << "the length-failure box";
  ASSERT_EQ(kill(player.pid, SIGTERM), 0);
  EXPECT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");
  EXPECT_NE(readFile(dataFolder + "/last.m3u").find(fixturePath("tone-440.wav")), std::string::npos);
}

// A second close signal 20 ms after the first (as timeout and logind send):
// the player saves and exits normally, the second signal never reaching the
// toolkit while it is taken down.
TEST_F(PlayerProcess, TwoCloseSignalsInARowEndItNormally) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(runProcess({"rm", "-rf", dataFolder}).exitCode, 0);
    BackgroundProcess player = start({fixturePath("tone-440.wav")}, "");
    ASSERT_FALSE(waitForWindow("^Tarnwick Audio Player$", 40).empty()) << readFile(bin + "/output.txt");
    ASSERT_EQ(kill(player.pid, SIGTERM), 0);
    usleep(20000);
    kill(player.pid, SIGHUP);  // may come after the end
    EXPECT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");
    EXPECT_NE(readFile(dataFolder + "/last.m3u").find(fixturePath("tone-440.wav")), std::string::npos);
  }
}

// The end of a session (SIGTERM), Ctrl+C in a terminal (SIGINT) and a closed
// terminal (SIGHUP) close the player like its window's close: it saves and
// exits normally, also with the sound device open.
TEST_F(PlayerProcess, SignalsCloseThePlayerAndItSaves) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(runProcess({"rm", "-rf", dataFolder}).exitCode, 0);
    BackgroundProcess player =
        startProcess({bin + "/tarnwick", fixturePath("tone-440.wav")},
                     {"TARNWICK_AUDIO_OUTPUT=", "SDL_AUDIODRIVER=dummy", "TARNWICK_AUDIO_FAKE_DRIVERS=SDL dummy",
                      "XDG_DATA_HOME=" + dataHome},
                     {}, bin + "/output.txt");
    ASSERT_FALSE(waitForWindow("^Tarnwick Audio Player$", 40).empty()) << readFile(bin + "/output.txt");
    usleep(500000);
    ASSERT_EQ(kill(player.pid, signal), 0);
    EXPECT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");
    EXPECT_NE(readFile(dataFolder + "/last.m3u").find(fixturePath("tone-440.wav")), std::string::npos);
    EXPECT_NE(readFile(dataFolder + "/player.ini").find("volume=100\n"), std::string::npos);
  }
}

namespace {

bool isFolderAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string linkAt(const std::string& path) {
  char buffer[4096];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The first column of the first row of a query on a library file; -1 when
// there is none.
int queryNumber(const std::string& database, const char* sql) {
  int value = -1;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

}  // namespace

// A full disk at exit, made by a file-size limit on the running player:
// whatever cannot be written keeps its old file, the log says why, and a
// close the user asked for shows it while the end of a session does not wait
// for anyone, not even when it comes while the box is up. The saved playing
// index belongs to the saved playlist, so a failed settings file leaves the
// playlist alone too.
TEST_F(PlayerProcess, FullDiskAtExitKeepsTheOldFiles) {
  const std::string tone = fixturePath("tone-440.wav");
  const std::string iniPath = dataFolder + "/player.ini";
  const std::string listPath = dataFolder + "/last.m3u";
  const std::string bigIni = "defdir=/" + std::string(700, 'd') + "/\nvolume=42\n";  // written back whole
  const std::string smallIni = "volume=42\n";
  std::string longList;  // no "#EXTM3U": a rewritten list would have it
  for (int i = 0; i < 20; ++i) longList += tone + "\n";
  const std::string settingsFailed =
      "Could not save the settings to " + iniPath + ": File too large\nThe playlist was not saved either.\n";
  enum class Close { AltF4, Signal, AltF4ThenSignal };
  const struct {
    const char* name;
    std::string oldIni, oldList;
    Close close;
    bool iniKept;
    std::string logged;
  } cases[] = {
      {"settings too big, Alt+F4", bigIni, tone + "\n", Close::AltF4, true, settingsFailed},
      {"playlist too big, SIGTERM", smallIni, longList, Close::Signal, false,
       "Could not save the playlist to " + listPath + ": File too large\n"},
      {"settings too big, SIGTERM while the box is up", bigIni, tone + "\n", Close::AltF4ThenSignal, true,
       settingsFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(runProcess({"mkdir", "-p", dataFolder}).exitCode, 0);
    writeFile(iniPath, c.oldIni);
    writeFile(listPath, c.oldList);
    BackgroundProcess player = start({}, {});
    const std::string window = waitForWindow("^Tarnwick Audio Player$", 40);
    ASSERT_FALSE(window.empty()) << readFile(bin + "/output.txt");
    std::remove((bin + "/log.txt").c_str());
    // Below the file that must fail, above the other one and the log.
    const rlimit limit{600, 600};
    ASSERT_GT(std::max(c.oldIni.size(), c.oldList.size()), limit.rlim_cur);
    ASSERT_EQ(prlimit(player.pid, RLIMIT_FSIZE, &limit, nullptr), 0);
    if (c.close == Close::Signal) {
      ASSERT_EQ(kill(player.pid, SIGTERM), 0);
    } else {
      pressKeys(window, "alt+F4");
      const std::string box = waitForWindow("^Error$", 20);
      ASSERT_FALSE(box.empty()) << "the failure is shown";
      runProcess({"import", "-window", "root", bin + "/exit-save-error.png"});
      if (c.close == Close::AltF4) {
        pressKeys(box, "Return");
      } else {
        ASSERT_EQ(kill(player.pid, SIGTERM), 0);
      }
    }
    EXPECT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");
    if (c.iniKept) {
      EXPECT_EQ(readFile(iniPath), c.oldIni);
    } else {
      EXPECT_NE(readFile(iniPath).find("volume=42\n"), std::string::npos) << "written";
      EXPECT_NE(readFile(iniPath), c.oldIni) << "written";
    }
    EXPECT_EQ(readFile(listPath), c.oldList);
    EXPECT_EQ(readFile(bin + "/log.txt"), c.logged);
    EXPECT_FALSE(fileExists(iniPath + ".tmp") || fileExists(listPath + ".tmp")) << "no half-written file left";
  }
}

// A player.ini that is there but cannot be read (a folder, a loop of links,
// no permission) is the user's: the player runs with the defaults and leaves
// it exactly as it was at exit, and still saves its playlist. Its library
// folders are unknown, not absent, so the library keeps every track and play
// count, even when it is old enough to be scanned again.
TEST_F(PlayerProcess, UnreadableSettingsFileSurvivesTheExit) {
  const std::string tone = fixturePath("tone-440.wav");
  const std::string iniPath = dataFolder + "/player.ini";
  const std::string database = dataFolder + "/MusicLibrary.db";
  const std::string savedLibrary = bin + "/library.db";
  {
    // The player makes the library from a readable file; it is played 7 times.
    const std::string music = makeTempFolder("music");
    ASSERT_TRUE(writeFile(music + "/tone.flac", readFile(fixturePath("tone-523.flac"))));
    ASSERT_EQ(runProcess({"mkdir", "-p", dataFolder}).exitCode, 0);
    ASSERT_TRUE(writeFile(iniPath, "librarydirs=" + music + "\n"));
    BackgroundProcess scan = start({}, {});
    ASSERT_TRUE(waitUntil([&] { return queryNumber(database, "SELECT COUNT(*) FROM trackInfo") == 1; }, 40))
        << readFile(bin + "/output.txt");
    ASSERT_EQ(kill(scan.pid, SIGTERM), 0);
    ASSERT_EQ(waitProcess(scan, 20), 0);
    ASSERT_EQ(queryNumber(database, "UPDATE trackInfo SET num_played = 7 RETURNING num_played"), 7);
    ASSERT_EQ(runProcess({"cp", database, savedLibrary}).exitCode, 0);
  }
  const struct {
    const char* name;
    std::function<void()> make;
    std::function<bool()> unchanged;
    bool rootCanRead;
  } cases[] = {
      {"a folder", [&] { mkdir(iniPath.c_str(), 0755); }, [&] { return isFolderAt(iniPath); }, true},
      {"a loop of links", [&] { symlink("player.ini", iniPath.c_str()); },
       [&] { return linkAt(iniPath) == "player.ini"; }, true},
      {"no permission",
       [&] {
         writeFile(iniPath, "volume=42\n");
         chmod(iniPath.c_str(), 0);
       },
       [&] { chmod(iniPath.c_str(), 0644); return readFile(iniPath) == "volume=42\n"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.rootCanRead && getuid() == 0) continue;  // root reads it: the other cases stand for it
    ASSERT_EQ(runProcess({"rm", "-rf", dataFolder}).exitCode, 0);
    ASSERT_EQ(runProcess({"mkdir", "-p", dataFolder}).exitCode, 0);
    ASSERT_EQ(runProcess({"cp", savedLibrary, database}).exitCode, 0);
    const timeval fiveHoursAgo[2] = {{time(nullptr) - 5 * 3600, 0}, {time(nullptr) - 5 * 3600, 0}};
    ASSERT_EQ(utimes(database.c_str(), fiveHoursAgo), 0);
    c.make();
    std::remove((bin + "/log.txt").c_str());
    BackgroundProcess player = start({tone}, {});
    const std::string window = waitForWindow("^Tarnwick Audio Player$", 40);
    ASSERT_FALSE(window.empty()) << readFile(bin + "/output.txt");
    usleep(2000000);  // time for a scan of the old library, would one start
    pressKeys(window, "alt+F4");
    EXPECT_EQ(waitProcess(player, 20), 0) << "no box: nothing failed";
    EXPECT_TRUE(c.unchanged());
    EXPECT_NE(readFile(dataFolder + "/last.m3u").find(tone), std::string::npos) << "the playlist is saved";
    EXPECT_EQ(readFile(bin + "/log.txt"), "Couldn't open file " + iniPath + " for reading!\n" + kNoBusLine + "Left " +
                                              iniPath + " as it was: it could not be read at start-up.\n");
    EXPECT_EQ(queryNumber(database, "SELECT num_played FROM trackInfo"), 7) << "the library keeps its play counts";
  }
}

// Two desktop sessions (or two users) run the same program from one
// writable folder, each with its own runtime and data folder and its own
// running player. Files handed to a second launch in one session reach that
// session's player only.
TEST_F(PlayerProcess, TwoSessionsOfOneProgramKeepTheirHandOffsApart) {
  struct Session {
    std::string runtime, data;
    BackgroundProcess player;
    std::vector<std::string> env() const {
      return {"TARNWICK_AUDIO_OUTPUT=none", "XDG_RUNTIME_DIR=" + runtime, "XDG_DATA_HOME=" + data};
    }
  } sessions[2];
  const std::string music = makeTempFolder("music");
  for (int s = 0; s < 2; ++s) {
    sessions[s].runtime = makeTempFolder("runtime");
    sessions[s].data = makeTempFolder("data");
    sessions[s].player = startProcess({bin + "/tarnwick"}, sessions[s].env(), {}, bin + "/output.txt");
    // Each waits for its window, so the second is a first launch in its own session.
    ASSERT_TRUE(waitUntil(
        [&] {
          const ProcessResult r = runProcess({"xdotool", "search", "--onlyvisible", "--name", "^Tarnwick Audio Player$"});
          return std::count(r.output.begin(), r.output.end(), '\n') == s + 1;
        },
        40))
        << readFile(bin + "/output.txt");
  }
  for (int i = 0; i < 6; ++i) {
    const std::string file = music + "/session" + std::to_string(i % 2) + "-" + std::to_string(i) + ".wav";
    ASSERT_EQ(runProcess({"cp", fixturePath("tone-440.wav"), file}).exitCode, 0);
    EXPECT_EQ(runProcess({bin + "/tarnwick", file}, sessions[i % 2].env()).exitCode, 0);
  }
  EXPECT_FALSE(fileExists(bin + "/toadd.m3u")) << "never in the shared program folder";
  for (Session& session : sessions) {
    const std::string folder = session.runtime + "/TarnwickAudioPlayer";
    EXPECT_TRUE(waitUntil([&] { return !fileExists(folder + "/toadd.m3u") && !fileExists(folder + "/toadd-taken.m3u"); },
                          10))
        << "the player picks its hand-offs up";
    ASSERT_EQ(kill(session.player.pid, SIGTERM), 0);
    EXPECT_EQ(waitProcess(session.player, 20), 0);
  }
  for (int s = 0; s < 2; ++s) {
    const std::string list = readFile(sessions[s].data + "/TarnwickAudioPlayer/last.m3u");
    for (int i = 0; i < 6; ++i) {
      const std::string name = "/session" + std::to_string(i % 2) + "-" + std::to_string(i) + ".wav";
      EXPECT_EQ(list.find(name) != std::string::npos, i % 2 == s) << "session " << s << ": " << name << "\n" << list;
    }
  }
}

// Several files on the command line are all added, in order, and the first
// plays; a second launch with several files hands all of them over in
// order; a second launch without files brings the window back to the front.
// The five 3-second tracks play through as one stream: no gap at any join.
TEST_F(PlayerProcess, SeveralFilesAndALaunchWithoutFiles) {
  const std::string music = makeTempFolder("several");
  std::vector<std::string> first, second;
  for (const char* name : {"c.wav", "a.flac", "b.ogg"}) first.push_back(music + "/" + name);
  for (const char* name : {"e.mp3", "d.wav"}) second.push_back(music + "/" + name);
  const char* sources[] = {"tone-440.wav", "tone-523.flac", "tone-698.ogg", "tone-587.mp3", "tone-440.wav"};
  std::vector<std::string> all = first;
  all.insert(all.end(), second.begin(), second.end());
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(runProcess({"cp", fixturePath(sources[i]), all[i]}).exitCode, 0);

  const std::string wav = bin + "/several.wav";
  BackgroundProcess player = start(first, wav);
  const std::string window = waitForWindow("^Tarnwick Audio Player$", 40);
  ASSERT_FALSE(window.empty()) << readFile(bin + "/output.txt");
  ASSERT_TRUE(waitUntil([&] { return secondsAfterFirstSound(wav) > 0.6; }, 20)) << "the first file plays";

  std::vector<std::string> secondLaunch = {bin + "/tarnwick"};
  secondLaunch.insert(secondLaunch.end(), second.begin(), second.end());
  EXPECT_EQ(runProcess(secondLaunch, {"TARNWICK_AUDIO_OUTPUT=none", "XDG_DATA_HOME=" + dataHome}).exitCode, 0);

  // Unmapped (as when minimised), the window comes back for a launch without files.
  ASSERT_EQ(runProcess({"xdotool", "windowunmap", "--sync", window}).exitCode, 0);
  EXPECT_EQ(runProcess({bin + "/tarnwick"}, {"TARNWICK_AUDIO_OUTPUT=none", "XDG_DATA_HOME=" + dataHome}).exitCode, 0);
  EXPECT_TRUE(waitUntil(
      [&] {
        const ProcessResult r = runProcess({"xdotool", "search", "--onlyvisible", "--name", "^Tarnwick Audio Player$"});
        return r.output.find(window) != std::string::npos;
      },
      20))
      << "the running player's window is shown again";
  EXPECT_TRUE(waitUntil([&] { return secondsAfterFirstSound(wav) > 15.5; }, 40)) << "all five play";

  ASSERT_EQ(kill(player.pid, SIGTERM), 0);
  ASSERT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");
  const Audio heard = readWav(wav);
  const double soundStart = firstSoundSeconds(heard);
  ASSERT_GE(soundStart, 0.0);
  const double fixtureLevel = toneLevel(readWav(fixturePath("tone-440.wav")), 440, 0.05, 0.5);
  EXPECT_GT(toneLevel(heard, 440, soundStart + 0.05, soundStart + 0.5), 0.5 * fixtureLevel)
      << "c.wav (440 Hz) played first";
  const long firstFrame = firstSoundFrame(heard), lastFrame = lastSoundFrame(heard);
  EXPECT_LE(longestSilenceSeconds(heard, firstFrame, lastFrame), 0.001) << "no gap between the tracks";
  EXPECT_NEAR(static_cast<double>(lastFrame + 1 - firstFrame) / heard.rate, 15.0, 0.005) << "nothing dropped or repeated";
  std::vector<std::string> listed;
  std::istringstream lines(readFile(dataFolder + "/last.m3u"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '/') listed.push_back(line);
  }
  EXPECT_EQ(listed, all) << "every file, in the order given";
}
