// Gapless playback in the window with cross-fade off: consecutive entries
// join in the mixed output without a gap, the playing entry and the title
// follow within a tick, and every change of what comes next while a track is
// queued is heard to take effect.

#include "PlaybackHarness.h"

#include "playlist/TrackSwitching.h"
#include "widgets/MySlider.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace FX;
using namespace testing_support;
using namespace playback_test;

namespace {

constexpr double kTick = 0.5;

class GaplessPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start("volume=100\n"); }
  static void TearDownTestSuite() { stop(); }
  void TearDown() override {
    window().playback().setShuffle(false);
    if (window().playback().repeat()) command(PlayerWindow::ID_REPEAT);
    window().playback().clear(true);
  }
  static PlaylistModel& playlist() { return window().playback().playlist(); }
  static double fullLevel() {
    static const double level = fixtureLevel("tone-440.wav", 440);
    return level;
  }
};

// Where a tone stops in the output: the first 20 ms window at or after
// `fromSeconds` in which its level fell below a third.
double toneEnds(const Audio& audio, double frequency, double level, double fromSeconds) {
  for (double t = fromSeconds; t + 0.02 <= audio.seconds(); t += 0.002)
    if (toneLevel(audio, frequency, t, t + 0.02) < level / 3) return t;
  return -1;
}

double decodedSeconds(const std::string& fixture) {
  const Audio decoded = readWav(fixture);
  return decoded.rate > 0 ? decoded.seconds() : 0.0;
}

}  // namespace

TEST_F(GaplessPlayback, AListOfFormatsAndRatesPlaysAsOneStreamAndTheDisplayFollows) {
  // WAV at 44.1 and 48 kHz, MP3, Ogg and FLAC, back to back.
  const std::vector<std::string> paths = {fixturePath("tone-440.wav"), fixturePath("gapless-660-48k.wav"),
                                          fixturePath("tone-587.mp3"), fixturePath("tone-698.ogg"),
                                          fixturePath("tone-523.flac")};
  load(paths, 0);
  const double pressedAt = outputSeconds();
  command(PlayerWindow::ID_PLAYPAUSE);
  // Each time the playing entry changes: when (the output's clock) and the title then.
  struct Change {
    double at;
    int index;
    FXString title;
  };
  std::vector<Change> changes;
  int index = playlist().playingIndex();
  while (status() != "Stopped" && outputSeconds() < pressedAt + 20) {
    pump(0.02);
    if (playlist().playingIndex() != index) {
      index = playlist().playingIndex();
      changes.push_back({outputSeconds(), index, window().getTitleLabel()->getText()});
    }
  }
  EXPECT_EQ(status(), "Stopped");
  EXPECT_EQ(playlist().playingIndex(), 4);

  const Audio heard = output();
  const long first = firstSoundFrame(heard, static_cast<long>((pressedAt - 0.05) * heard.rate));
  const long last = lastSoundFrame(heard);
  ASSERT_GE(first, 0);
  EXPECT_LE(longestSilenceSeconds(heard, first, last), 0.001) << "no gap between first and last sound";
  // The WAV decode of each fixture by the test's own reader stands for the
  // exact length of the 44.1/48 kHz WAVs; the compressed ones are exact 3 s.
  const double total = decodedSeconds(paths[0]) + decodedSeconds(paths[1]) + 3.0 + 3.0 + 3.0;
  EXPECT_NEAR(static_cast<double>(last + 1 - first) / heard.rate, total, 0.005);

  // The entry and the title change at each join, within a tick.
  ASSERT_EQ(changes.size(), 4u);
  const double starts[] = {3.0, 5.0, 8.0, 11.0};
  const char* titles[] = {"660", "587", "698", "523"};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const double join = static_cast<double>(first) / heard.rate + starts[i];
    EXPECT_EQ(changes[i].index, static_cast<int>(i) + 1);
    EXPECT_GE(changes[i].at, join - 0.05) << "join " << i;
    EXPECT_LE(changes[i].at, join + kTick + 0.25) << "join " << i;
    EXPECT_NE(changes[i].title.find(titles[i]), -1) << changes[i].title.text();
  }
}

// What comes after tone-440.wav (3 s), changed while the next entry is
// queued (from 1 s before the end on: the queue is made 2 s before).
TEST_F(GaplessPlayback, ChangesWhileQueuedDecideWhatFollows) {
  const std::string a = fixturePath("tone-440.wav"), b = fixturePath("tone-523.flac"),
                    c = fixturePath("tone-587.mp3");
  const struct {
    const char* name;
    std::vector<std::string> paths;
    int start;                  // the entry of tone-440
    std::function<void()> act;  // at 2.1 s into tone-440
    double follows;             // the tone heard after tone-440's end; 0 for silence
    int playing;                // the playing entry afterwards
    bool gapless;
  } cases[] = {
      {"nothing changes", {a, b, c}, 0, [] {}, 523, 1, true},
      {"moving the last entry up", {a, b, c}, 0, [] { playlist().move(1, 2); }, 587, 1, true},
      {"removing the next entry", {a, b, c}, 0, [] { playlist().remove(1); }, 587, 1, true},
      {"adding after the last entry", {a}, 0, [&] { window().playback().addPaths({c}, -1); }, 587, 1, true},
      {"repeat turned on at the last entry", {b, a}, 1, [] { command(PlayerWindow::ID_REPEAT); }, 523, 0, true},
      {"clearing the list", {a, b}, 0, [] { window().playback().clear(false); }, 0, -1, false},
      {"seeking near the end",
       {a, b},
       0,
       [] {
         window().getPositionSlider()->setValue(2700);
         command(PlayerWindow::ID_POSITION);
       },
       523, 1, true},
      {"stop", {a, b}, 0, [] { command(PlayerWindow::ID_STOP); }, 0, 0, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    load(test.paths, test.start);
    command(PlayerWindow::ID_PLAYPAUSE);
    pump(2.1);
    test.act();
    const double actedAt = outputSeconds();
    pump(2.4);
    EXPECT_EQ(playlist().playingIndex(), test.playing);

    const Audio heard = output();
    if (test.follows == 0) {
      const double end = outputSeconds();
      EXPECT_LT(rmsLevel(heard, end - 0.5, end - 0.05), 1e-4) << "nothing follows";
      continue;
    }
    // After a seek's own short refill.
    const double ends = toneEnds(heard, 440, fullLevel(), actedAt + 0.15);
    ASSERT_GT(ends, actedAt);
    if (!test.gapless) {
      // Passed over as before: at the next tick.
      const double arrives = toneArrives(heard, test.follows, 0.8 * fullLevel(), ends);
      EXPECT_GT(arrives, ends);
      EXPECT_LT(arrives, ends + kTick + 0.3);
      continue;
    }
    EXPECT_NEAR(toneLevel(heard, test.follows, ends + 0.1, ends + 0.6), fullLevel(), 0.2 * fullLevel())
        << "the tone that follows";
    const double from = std::max(ends - 0.3, actedAt + 0.15);
    EXPECT_LE(longestSilenceSeconds(heard, static_cast<long>(from * heard.rate),
                                    static_cast<long>((ends + 0.3) * heard.rate)),
              0.001);
  }
}

// A pause across the end and a shuffle toggle keep the join exact; a skip
// while queued starts the next entry at once, and the one after it still
// joins without a gap.
TEST_F(GaplessPlayback, PauseShuffleAndSkipWhileQueued) {
  const std::vector<std::string> three = {fixturePath("tone-440.wav"), fixturePath("tone-523.flac"),
                                          fixturePath("tone-587.mp3")};
  const double tones[] = {440, 523, 587};
  {
    SCOPED_TRACE("pause");
    load(three, 0);
    command(PlayerWindow::ID_PLAYPAUSE);
    pump(2.8);
    command(PlayerWindow::ID_PLAYPAUSE);
    pump(0.6);
    EXPECT_EQ(status(), "Paused");
    const double resumedAt = outputSeconds();
    command(PlayerWindow::ID_PLAYPAUSE);
    pump(1.2);
    EXPECT_EQ(playlist().playingIndex(), 1);
    const Audio heard = output();
    const double ends = toneEnds(heard, 440, fullLevel(), firstSoundSeconds(heard, resumedAt - 0.05));
    ASSERT_GT(ends, resumedAt);
    EXPECT_NEAR(toneLevel(heard, 523, ends + 0.1, ends + 0.5), fullLevel(), 0.2 * fullLevel());
    EXPECT_LE(longestSilenceSeconds(heard, static_cast<long>((ends - 0.1) * heard.rate),
                                    static_cast<long>((ends + 0.3) * heard.rate)),
              0.001);
  }
  {
    SCOPED_TRACE("shuffle turned on while queued");
    load(three, 0);
    command(PlayerWindow::ID_PLAYPAUSE);
    pump(2.1);
    window().playback().setShuffle(true);
    PlayOrder order = playlist().order();
    const int expected = switchTrack(order, 3, playlist().playingIndex(), 1, false, true);
    ASSERT_GE(expected, 0);
    pump(1.5);
    EXPECT_EQ(playlist().playingIndex(), expected);
    const Audio heard = output();
    const double ends = toneEnds(heard, 440, fullLevel(), outputSeconds() - 1.6);
    ASSERT_GT(ends, 0.0);
    EXPECT_NEAR(toneLevel(heard, tones[expected], ends + 0.1, ends + 0.5), fullLevel(), 0.2 * fullLevel());
    EXPECT_LE(longestSilenceSeconds(heard, static_cast<long>((ends - 0.1) * heard.rate),
                                    static_cast<long>((ends + 0.3) * heard.rate)),
              0.001);
    window().playback().setShuffle(false);
  }
  {
    SCOPED_TRACE("next while queued");
    load(three, 0);
    command(PlayerWindow::ID_PLAYPAUSE);
    pump(2.2);
    const double pressedAt = outputSeconds();
    command(PlayerWindow::ID_NEXT);
    pump(3.6);
    EXPECT_EQ(playlist().playingIndex(), 2);
    const Audio heard = output();
    const double arrives = toneArrives(heard, 523, 0.8 * fullLevel(), pressedAt - 0.1);
    ASSERT_GT(arrives, 0.0);
    EXPECT_LT(arrives, pressedAt + 0.5);
    const double ends = toneEnds(heard, 523, fullLevel(), arrives + 0.5);
    ASSERT_GT(ends, arrives);
    EXPECT_NEAR(toneLevel(heard, 587, ends + 0.1, ends + 0.3), fullLevel(), 0.2 * fullLevel());
    EXPECT_LE(longestSilenceSeconds(heard, static_cast<long>((ends - 0.1) * heard.rate),
                                    static_cast<long>((ends + 0.2) * heard.rate)),
              0.001);
  }
}

// The next file, measured when it was added, is damaged before it is queued:
// its open fails, and the end of the track passes it over as before.
TEST_F(GaplessPlayback, ANextFileThatFailsToOpenIsPassedOverAsBefore) {
  const std::string damaged = makeTempFolder("gapless") + "/damaged.flac";
  ASSERT_TRUE(writeFile(damaged, readFile(fixturePath("tone-523.flac"))));
  load({fixturePath("tone-440.wav"), damaged, fixturePath("tone-587.mp3")}, 0);
  pump(0.5);  // the playlist window measures the entries
  ASSERT_TRUE(writeFile(damaged, std::string(4096, '\x55')));
  command(PlayerWindow::ID_PLAYPAUSE);
  pump(4.2);
  EXPECT_EQ(playlist().playingIndex(), 2);
  EXPECT_EQ(playlist().count(), 3) << "a file that cannot be opened stays in the list";
  const Audio heard = output();
  const double ends = toneEnds(heard, 440, fullLevel(), outputSeconds() - 2.0);
  ASSERT_GT(ends, 0.0);
  const double arrives = toneArrives(heard, 587, 0.8 * fullLevel(), ends);
  EXPECT_GT(arrives, ends);
  EXPECT_LT(arrives, ends + kTick + 0.3) << "at the next tick, as before";
}
