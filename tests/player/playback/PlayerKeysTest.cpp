// The real program under Xvfb with real key events: the transport keys and
// arrows heard in its output, accelerators firing on key release, Alt+E and
// Alt+L opening their windows, Alt+F4 ending it; and ten second launches in
// quick succession handing their files over while it plays.

#include "GuiDriving.h"
#include "TestSupport.h"
#include "WavAnalysis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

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
  double outputSeconds() const { return wavFileSeconds(wav); }
  // Waits until the output file holds `seconds`.
  void waitForOutput(double seconds) const {
    EXPECT_TRUE(waitUntil([&] { return outputSeconds() >= seconds; }, seconds - outputSeconds() + 20))
        << "the output stopped at " << outputSeconds() << " s";
  }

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

// One step of the run: its key went out when the output file was `sent`
// seconds long; within kReaction seconds the output carries `tone` at `level`
// times full volume (0: silence), and holds it for `hold` seconds.
struct Step {
  std::string what;
  double sent, tone, level, hold;
};
constexpr double kReaction = 1.0;

// Whether `audio` carries the step's sound from `from` to `to` seconds:
// tight enough to tell volume 90 from 100 (`full` is the level at 100); a
// busy machine's short gaps in the output only lower a level.
bool carries(const Audio& audio, const Step& s, double full, double from, double to) {
  if (s.level == 0.0) return rmsLevel(audio, from, to) < 1e-4;
  const double level = toneLevel(audio, s.tone, from, to);
  return level > (s.level - 0.07) * full && level < (s.level + 0.04) * full;
}

// The player's reaction to the step's key, sent at `sent` seconds: the start
// of the first tenth of a second, up to kReaction later, that carries the
// step's sound; -1 if none (so far).
double reaction(const Audio& audio, const Step& s, double full, double sent) {
  for (double t = sent; t <= sent + kReaction && t + 0.1 <= audio.seconds(); t += 0.01) {
    if (carries(audio, s, full, t, t + 0.1)) return t;
  }
  return -1;
}

}  // namespace

TEST_F(PlayerKeys, TransportKeysArrowsAndAcceleratorsDriveTheRealProgram) {
  // play-steps.wav: 440 Hz for 5 s, 660 Hz, 880 Hz; then a 523 Hz track.
  // A third entry would play if x fired more than once.
  writeFile(dataFolder + "/last.m3u", fixturePath("play-steps.wav") + "\n" + fixturePath("tone-523.flac") + "\n" +
                                          fixturePath("tone-587.mp3") + "\n");
  writeFile(dataFolder + "/player.ini", "playpos=0\nvolume=100\n");
  start({});
  waitForOutput(0.5);

  const double full = toneLevel(readWav(fixturePath("play-steps.wav")), 440, 0.5, 1.0);
  std::vector<Step> steps;
  // The key has just gone out. The next one goes once the output carries the
  // step's sound (or the time to react is up) and has held it for `hold`.
  // The whole output is measured once the program has ended.
  auto step = [&](const std::string& what, double tone, double level, double hold = 1.0) {
    const Step s{what, outputSeconds(), tone, level, hold};
    double reacted = -1;
    waitUntil([&] {
      const Audio recent = readWavFrom(wav, s.sent);  // its times count from the key
      reacted = reaction(recent, s, full, 0.0);
      return reacted >= 0 || recent.seconds() > kReaction + 0.1;
    }, 20);
    waitForOutput(s.sent + (reacted < 0 ? kReaction : reacted) + hold);
    steps.push_back(s);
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
  // What was heard instead, for the failure message.
  const auto heardTones = [&](double from, double to) {
    std::ostringstream text;
    text << " (" << from << " s to " << to << " s) rms " << rmsLevel(heard, from, to);
    for (double tone : {440.0, 523.0, 587.0, 660.0, 880.0})
      text << ", " << tone << " Hz: " << toneLevel(heard, tone, from, to) / full;
    return text.str();
  };
  for (const Step& s : steps) {
    const double reacted = reaction(heard, s, full, s.sent);
    EXPECT_GE(reacted, 0.0) << s.what << ": not within " << kReaction << " s of the key"
                            << heardTones(s.sent, s.sent + kReaction + s.hold);
    if (reacted < 0) continue;
    EXPECT_TRUE(carries(heard, s, full, reacted + 0.1, reacted + s.hold))
        << s.what << heardTones(reacted + 0.1, reacted + s.hold);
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
  ASSERT_TRUE(waitUntil([&] { return secondsAfterFirstSound(wav) > 0.3; }, 20)) << "it plays";
  for (const std::string& path : handed) {
    const ProcessResult second = runProcess({bin + "/tarnwick", path}, env(), 20);
    EXPECT_EQ(second.exitCode, 0) << second.output;
  }
  // The player's tick takes the hand-off file, adds its files, then deletes it.
  const std::string handOff = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/TarnwickAudioPlayer";
  ASSERT_TRUE(fileExists(handOff)) << "the hand-off folder, beside the instance lock";
  const auto handedOver = [&] {
    return !fileExists(handOff + "/toadd.m3u") && !fileExists(handOff + "/toadd-taken.m3u");
  };
  EXPECT_TRUE(waitUntil(handedOver, 20));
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
  EXPECT_TRUE(handedOver());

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
