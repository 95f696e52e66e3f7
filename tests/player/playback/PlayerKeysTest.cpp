// The real program under Xvfb with real key events: the transport keys and
// arrows heard in its output, accelerators firing on key release, Alt+E and
// Alt+L opening their windows, Alt+F4 ending it; and ten second launches in
// quick succession handing their files over while it plays.

#include "GuiDriving.h"
#include "TestSupport.h"
#include "WavAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <unistd.h>

#include <X11/XKBlib.h>  // last: its macros clash with other headers

using namespace testing_support;

namespace {


class PlayerKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = makeTempFolder("bin");
    ASSERT_EQ(runProcess({"cp", buildFolder() + "/tarnwick", bin + "/tarnwick"}).exitCode, 0);
    dataHome = makeTempFolder("data");
    dataFolder = dataHome + "/TarnwickAudioPlayer";
    ASSERT_EQ(runProcess({"mkdir", "-p", dataFolder}).exitCode, 0);
    wav = bin + "/mixed.wav";
  }
  void TearDown() override {
    if (player.pid > 0) waitProcess(player, 1);  // kills it if a failed test left it running
  }

  void start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {bin + "/tarnwick"};
    argv.insert(argv.end(), args.begin(), args.end());
    player = startProcess(argv, env(), {}, bin + "/output.txt");
    ASSERT_GT(player.pid, 0);
    window = waitForWindow("^Tarnwick Audio Player$", 40);
    ASSERT_FALSE(window.empty()) << readFile(bin + "/output.txt");
  }
  std::vector<std::string> env() const {
    return {"TARNWICK_AUDIO_OUTPUT=wav:" + wav, "XDG_DATA_HOME=" + dataHome};
  }

  static void xdotool(const std::string& window, const std::string& action, const std::string& keys) {
    runProcess({"xdotool", "windowfocus", "--sync", window});
    runProcess({"xdotool", action, "--clearmodifiers", keys});
  }
  // How many seconds the player's output file holds so far: the output's own
  // clock. A key's effect is looked for after the point the output had
  // reached when the key went out, so a busy machine delaying the output
  // thread (which then catches up) cannot shift the two apart.
  double outputSeconds() const {
    std::FILE* file = std::fopen(wav.c_str(), "rb");
    if (!file) return 0.0;
    unsigned char header[44] = {};
    const bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    if (!whole) return 0.0;
    const auto field = [&](int at, int bytes) {
      unsigned long value = 0;
      for (int i = bytes - 1; i >= 0; --i) value = value << 8 | header[at + i];
      return value;
    };
    const unsigned long frameBytes = field(22, 2) * field(34, 2) / 8;  // channels x bits
    const unsigned long rate = field(24, 4);
    if (frameBytes == 0 || rate == 0) return 0.0;
    return static_cast<double>(size - 44) / frameBytes / rate;
  }
  void wait(double seconds) { usleep(static_cast<useconds_t>(seconds * 1e6)); }

  std::string bin, dataHome, dataFolder, wav, window;
  BackgroundProcess player;
};

// Sets the X server's key repetition: a held key repeats after `delayMs`,
// every `intervalMs`.
void setKeyRepeat(unsigned delayMs, unsigned intervalMs) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delayMs, intervalMs);
  XSync(display, False);
  XCloseDisplay(display);
}

// One stretch of the run: from `from` to `to` seconds into the output file it
// carries `tone` at `level` times full volume (0: silence).
struct Stretch {
  std::string what;
  double from, to, tone, level;
};

}  // namespace

TEST_F(PlayerKeys, TransportKeysArrowsAndAcceleratorsDriveTheRealProgram) {
  // play-steps.wav: 440 Hz for 5 s, 660 Hz, 880 Hz; then a 523 Hz track.
  // A third entry would play if x fired more than once.
  writeFile(dataFolder + "/last.m3u", fixturePath("play-steps.wav") + "\n" + fixturePath("tone-523.flac") + "\n" +
                                          fixturePath("tone-587.mp3") + "\n");
  writeFile(dataFolder + "/player.ini", "playpos=0\nvolume=100\n");
  start({});
  wait(0.8);

  std::vector<Stretch> stretches;
  // The key goes out, then `hold` seconds pass; the output is measured
  // inside that stretch of the output file, away from its edges (the player
  // takes a moment to react to the key).
  auto step = [&](const std::string& what, double tone, double level, double hold = 1.0) {
    const double at = outputSeconds();  // just after the key went out
    wait(hold);
    const double margin = std::min(0.3, hold / 4);
    stretches.push_back({what, at + margin, outputSeconds() - margin, tone, level});
  };
  setKeyRepeat(200, 30);  // x below is held long enough to repeat
  xdotool(window, "key", "c");
  step("c plays the loaded entry", 440, 1.0);
  xdotool(window, "keydown", "x");
  step("x held down (the server repeats it) does nothing yet", 440, 1.0);
  xdotool(window, "keyup", "x");
  step("x released: next entry", 523, 1.0);
  xdotool(window, "key", "z");
  step("z: previous entry from its beginning", 440, 1.0);
  // Released before the server's repeat delay (a repeated press moves the
  // slider again): one 5-second step.
  setKeyRepeat(30000, 30);
  xdotool(window, "keydown", "Right");
  step("Right held: the slider moves, the sound does not", 440, 1.0, 0.6);
  xdotool(window, "keyup", "Right");
  step("Right released: 5 s further", 660, 1.0);
  xdotool(window, "key", "Left");
  step("Left: 5 s back", 440, 1.0);
  xdotool(window, "key", "v");
  step("v stops", 440, 0.0, 0.6);
  xdotool(window, "key", "Down");
  xdotool(window, "key", "Down");
  xdotool(window, "key", "c");
  step("Down twice while stopped, c: from the beginning at volume 90", 440, 0.9);
  xdotool(window, "key", "Up");
  xdotool(window, "key", "Up");
  // Still the first 5 s of the track only if the play above began at 0.
  step("Up twice: volume 100", 440, 1.0);
  xdotool(window, "key", "v");
  step("v stops again", 440, 0.0, 0.6);

  xdotool(window, "key", "alt+e");
  EXPECT_TRUE(waitUntil([] { return !findWindow("^Playlist$").empty(); }, 5)) << "Alt+E shows the playlist";
  xdotool(window, "key", "alt+e");
  EXPECT_TRUE(waitUntil([] { return findWindow("^Playlist$").empty(); }, 5)) << "Alt+E again hides it";
  xdotool(window, "key", "alt+l");
  std::string dialog;
  EXPECT_TRUE(waitUntil([&] { return !(dialog = findWindow("^Load Files$")).empty(); }, 5))
      << "Alt+L opens the open-files dialog";
  if (!dialog.empty()) {
    xdotool(dialog, "key", "Escape");
    EXPECT_TRUE(waitUntil([] { return findWindow("^Load Files$").empty(); }, 5));
  }
  xdotool(window, "key", "alt+F4");
  EXPECT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");

  const Audio heard = readWav(wav);
  const double full = toneLevel(readWav(fixturePath("play-steps.wav")), 440, 0.5, 1.0);
  for (const Stretch& s : stretches) {
    ASSERT_GT(s.to - s.from, 0.1) << s.what << ": the output file did not grow while the key was held";
    const double level = toneLevel(heard, s.tone, s.from, s.to);
    std::ostringstream heardTones;  // what was heard instead, for the failure message
    heardTones << " (" << s.from << " s to " << s.to << " s)";
    for (double tone : {440.0, 523.0, 587.0, 660.0, 880.0})
      heardTones << " " << tone << " Hz: " << toneLevel(heard, tone, s.from, s.to);
    if (s.level == 0.0) {
      EXPECT_LT(rmsLevel(heard, s.from, s.to), 1e-4) << s.what << heardTones.str();
    } else {
      // Tight enough to tell volume 90 from 100; a busy machine's short
      // gaps in the output only lower a level.
      EXPECT_GT(level, (s.level - 0.07) * full) << s.what << heardTones.str();
      EXPECT_LT(level, (s.level + 0.04) * full) << s.what << heardTones.str();
    }
  }
}

TEST_F(PlayerKeys, TenSecondLaunchesWhilePlayingAllEndInThePlaylistInOrder) {
  std::vector<std::string> handed;
  const std::string music = makeTempFolder("music");
  for (int i = 0; i < 10; ++i) {
    handed.push_back(music + "/handed-" + std::to_string(i) + ".wav");
    ASSERT_EQ(runProcess({"cp", fixturePath("tone-440.wav"), handed.back()}).exitCode, 0);
  }
  start({fixturePath("engine-30s.mp3")});
  wait(0.5);
  for (const std::string& path : handed) {
    const ProcessResult second = runProcess({bin + "/tarnwick", path}, env(), 20);
    EXPECT_EQ(second.exitCode, 0) << second.output;
  }
  wait(1.5);  // three ticks
  xdotool(window, "key", "alt+F4");
  ASSERT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");

  // The saved playlist: the playing file, then the ten in launch order.
  const std::string saved = readFile(dataFolder + "/last.m3u");
  std::vector<std::string> paths;
  std::istringstream lines(saved);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') paths.push_back(line);
  }
  std::vector<std::string> expected = {fixturePath("engine-30s.mp3")};
  expected.insert(expected.end(), handed.begin(), handed.end());
  EXPECT_EQ(paths, expected) << saved;
  EXPECT_FALSE(fileExists(bin + "/toadd.m3u"));
  EXPECT_FALSE(fileExists(bin + "/toadd-taken.m3u"));

  // Playback went on the whole time: the first file's tone, without a gap.
  const Audio heard = readWav(wav);
  const double origin = firstSoundSeconds(heard);
  ASSERT_GE(origin, 0.0);
  const double full = toneLevel(heard, 330, origin + 0.1, origin + 0.4);
  ASSERT_GT(full, 0.01);
  for (double t = origin + 0.1; t + 0.25 < heard.seconds() - 0.3; t += 0.25) {
    EXPECT_NEAR(toneLevel(heard, 330, t, t + 0.25), full, 0.1 * full) << "at " << t - origin << " s";
  }
}
