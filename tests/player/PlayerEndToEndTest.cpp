// The real program under Xvfb: started with a file it plays at once, closed
// with Alt+F4, started again to find its playlist restored; a start whose
// library database cannot be opened shows "Init Error" and keeps the
// user's files.

#include "GuiDriving.h"
#include "TestSupport.h"
#include "WavAnalysis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <sys/stat.h>

using namespace testing_support;

namespace {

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
