// Moving between entries through the window's next and previous commands,
// and what happens at the end of a track with cross-fade off: the playing
// index, the status word and what the mixed output holds.

#include "PlaybackHarness.h"

#include "playlist/TrackSwitching.h"
#include "widgets/MySlider.h"
#include "TestSupport.h"

#include <gtest/gtest.h>


using namespace FX;
using namespace testing_support;
using namespace playback_test;

namespace {

// Three 3-second tones, one per entry, so the output tells which one plays.
const double kTones[] = {440, 523, 587};

std::vector<std::string> threeTones() {
  return {fixturePath("tone-440.wav"), fixturePath("tone-523.flac"), fixturePath("tone-587.mp3")};
}

class TrackSwitching : public ::testing::Test {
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
  // Level of each of the three tones over the last 0.3 s of output.
  static std::vector<double> recentLevels() {
    const Audio heard = output();
    const double end = heard.seconds();
    std::vector<double> levels;
    for (double tone : kTones) levels.push_back(toneLevel(heard, tone, end - 0.35, end - 0.05));
    return levels;
  }
  // The output ends in `index`'s tone at full level and nothing else, or in
  // silence for -1.
  static void expectHearing(int index, const std::string& label) {
    const std::vector<double> levels = recentLevels();
    for (int i = 0; i < 3; ++i) {
      if (i == index) {
        EXPECT_NEAR(levels[i], fullLevel(), 0.15 * fullLevel()) << label << " tone " << kTones[i];
      } else {
        EXPECT_LT(levels[i], 0.05 * fullLevel()) << label << " tone " << kTones[i];
      }
    }
  }
};

}  // namespace

// The rule itself is checked as a table of cases beside the play order;
// these two cases check that the window follows it, heard in the output.
TEST_F(TrackSwitching, NextAndPreviousFollowTheRuleInTheWindow) {
  const struct {
    const char* name;
    bool shuffle, repeat, playing;
    int place;      // where it starts: list index, or position in the play order
    int direction;  // 1 next, -1 previous
  } cases[] = {
      {"list order, next from the middle while playing", false, false, true, 1, 1},
      {"shuffle with repeat, previous from the first while stopped", true, true, false, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window().playback().setShuffle(false);
    load(threeTones(), c.shuffle ? 0 : c.place);
    if (window().playback().repeat() != c.repeat) command(PlayerWindow::ID_REPEAT);
    PlaylistModel& list = window().playback().playlist();
    if (c.shuffle) {
      window().playback().setShuffle(true);
      list.order().setPosition(c.place);
      list.setPlaying(list.order().current());
      window().openCurrent();
    }
    command(c.playing ? PlayerWindow::ID_PLAYPAUSE : PlayerWindow::ID_STOP);
    pump(0.2);
    PlayOrder expectedOrder = list.order();
    const int expected =
        switchTrack(expectedOrder, list.count(), list.playingIndex(), c.direction, c.repeat, c.shuffle);
    ASSERT_NE(expected, -1);

    command(c.direction == 1 ? PlayerWindow::ID_NEXT : PlayerWindow::ID_PREVIOUS);
    pump(0.45);
    EXPECT_EQ(list.playingIndex(), expected);
    EXPECT_EQ(status(), c.playing ? "Playing" : "Stopped");
    expectHearing(c.playing ? expected : -1, c.name);
    if (!c.playing) {
      // Loaded and waiting paused at its beginning for the play command.
      bool paused = false;
      const TrackStream& current = window().playback().currentStream();
      ASSERT_TRUE(current.channel);
      current.channel.getPaused(paused);
      EXPECT_TRUE(paused);
      EXPECT_EQ(window().getPositionSlider()->getValue(), 0);
    }
  }
}

TEST_F(TrackSwitching, SkipWhileStoppedThenPlayStartsTheNewEntryFromItsBeginning) {
  load(threeTones(), 0);
  command(PlayerWindow::ID_STOP);
  command(PlayerWindow::ID_NEXT);
  pump(0.5);
  expectHearing(-1, "after the skip");
  const double pressedAt = outputSeconds();
  command(PlayerWindow::ID_PLAYPAUSE);
  pump(0.6);
  EXPECT_EQ(status(), "Playing");
  expectHearing(1, "after play");
  const double start = firstSoundSeconds(output(), pressedAt - 0.1);
  EXPECT_GE(start, 0.0);
  EXPECT_LT(start, pressedAt + 0.5);  // output latency, on a busy machine too
}

TEST_F(TrackSwitching, TheLastEntryStopsRewoundAndPlayStartsItAgain) {
  load({fixturePath("tone-523.flac"), fixturePath("tone-440.wav")}, 1);
  command(PlayerWindow::ID_PLAYPAUSE);
  const double startedAt = outputSeconds();
  pump(3.8);  // the 3-second track ends; the tick notices within 0.5 s
  EXPECT_EQ(status(), "Stopped");
  EXPECT_EQ(playlist().playingIndex(), 1);
  EXPECT_EQ(window().getPositionSlider()->getValue(), 0);
  const Audio heard = output();
  EXPECT_NEAR(toneLevel(heard, 440, startedAt + 2.4, startedAt + 2.8), fullLevel(), 0.15 * fullLevel())
      << "the track plays to its end";
  expectHearing(-1, "after the end");

  const double againAt = outputSeconds();
  command(PlayerWindow::ID_PLAYPAUSE);
  pump(0.6);
  EXPECT_EQ(status(), "Playing");
  expectHearing(0, "played again");
  pump(3.2);
  // From its beginning: the whole 3 s are heard again, then it stops again.
  const Audio again = output();
  const double resumed = firstSoundSeconds(again, againAt);
  ASSERT_GE(resumed, 0.0);
  EXPECT_NEAR(toneLevel(again, 440, resumed + 2.5, resumed + 2.9), fullLevel(), 0.15 * fullLevel());
  EXPECT_LT(toneLevel(again, 440, resumed + 3.05, resumed + 3.2), 0.05 * fullLevel());
  EXPECT_EQ(status(), "Stopped");
}

TEST_F(TrackSwitching, AtTheEndRepeatGoesToTheFirstEntryAfterTheWholeTrack) {
  // engine-short.wav is 0.3 s of 880 Hz; with cross-fade off the next entry
  // starts only once the position reaches the length.
  command(PlayerWindow::ID_REPEAT);
  load({fixturePath("tone-440.wav"), fixturePath("engine-short.wav")}, 1);
  const double pressedAt = outputSeconds();
  command(PlayerWindow::ID_PLAYPAUSE);
  pump(1.2);
  EXPECT_EQ(playlist().playingIndex(), 0);
  EXPECT_EQ(status(), "Playing");
  expectHearing(0, "after the wrap");
  const Audio heard = output();
  const double shortStart = firstSoundSeconds(heard, pressedAt - 0.05);
  ASSERT_GE(shortStart, 0.0);
  const double shortLevel = toneLevel(readWav(fixturePath("engine-short.wav")), 880, 0.05, 0.25);
  EXPECT_NEAR(toneLevel(heard, 880, shortStart + 0.05, shortStart + 0.28), shortLevel, 0.15 * shortLevel)
      << "the short track is heard to its end";
}

TEST_F(TrackSwitching, ShuffleWithoutRepeatStopsAtTheEndOfThePlayOrder) {
  load({fixturePath("engine-short.wav"), fixturePath("engine-short.wav")}, 0);
  window().playback().setShuffle(true);
  PlayOrder& order = playlist().order();
  order.setPosition(1);
  playlist().setPlaying(order.current());
  window().openCurrent();
  const int last = playlist().playingIndex();
  EXPECT_TRUE(window().isLastEntry());
  command(PlayerWindow::ID_PLAYPAUSE);
  pump(1.3);
  EXPECT_EQ(status(), "Stopped");
  EXPECT_EQ(playlist().playingIndex(), last);
  EXPECT_LT(rmsLevel(output(), outputSeconds() - 0.5, outputSeconds() - 0.05), 1e-4);
}

TEST_F(TrackSwitching, AppendingNothingLeavesThePlayingTrackAlone) {
  // A second launch or a queued library result naming a file that is gone.
  load(threeTones(), 0);
  command(PlayerWindow::ID_PLAYPAUSE);
  pump(0.3);
  const FXString title = window().getTitleLabel()->getText();
  window().playback().addPaths({"/nonexistent/gone.mp3"}, -1);
  pump(0.5);
  EXPECT_EQ(playlist().count(), 3);
  EXPECT_EQ(status(), "Playing");
  EXPECT_EQ(window().getTitleLabel()->getText(), title);
  expectHearing(0, "after appending nothing");
}
