// Moving between entries with next and previous, and what happens at the end
// of a track with cross-fade off: the playing index, the state and what the
// mixed output holds. Commands take effect at the start of the next block,
// so what they change is heard from the output time they were given at.

#include "PlaybackDriver.h"

#include "playlist/TrackSwitching.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;
using namespace playback_test;

namespace {

// Three 3-second tones, one per entry, so the output tells which one plays.
const double kTones[] = {440, 523, 587};

std::vector<std::string> threeTones() {
  return {fixturePath("tone-440.wav"), fixturePath("tone-523.flac"), fixturePath("tone-587.mp3")};
}

double fullLevel() {
  static const double level = fixtureLevel("tone-440.wav", 440);
  return level;
}

// The output from `from` to `to` holds `index`'s tone at full level and no
// other, or silence for -1.
void expectHearing(const Audio& heard, int index, double from, double to, const std::string& label) {
  const std::vector<double> levels = toneLevels(heard, {kTones[0], kTones[1], kTones[2]}, from, to);
  for (int i = 0; i < 3; ++i) {
    const double level = levels[i];
    if (i == index) {
      EXPECT_NEAR(level, fullLevel(), 0.1 * fullLevel()) << label << " tone " << kTones[i];
    } else {
      EXPECT_LT(level, 0.02 * fullLevel()) << label << " tone " << kTones[i];
    }
  }
}

// The same over the last 0.3 s of output.
void expectHearing(const PlaybackDriver& d, int index, const std::string& label) {
  expectHearing(d.output(), index, d.now() - 0.3, d.now(), label);
}

}  // namespace

// The rule itself is checked as a table of cases beside the play order;
// these cases check that playback follows it, heard in the output from the
// block the command was given before.
TEST(PlaybackSwitching, NextAndPreviousFollowTheRule) {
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
    PlaybackDriver d;
    Playback& playback = d.playback();
    PlaylistModel& list = d.playlist();
    playback.setRepeat(c.repeat);
    d.load(threeTones(), c.shuffle ? 0 : c.place);
    if (c.shuffle) {
      playback.setShuffle(true);
      list.order().setPosition(c.place);
      playback.playEntry(list.order().current());
      if (!c.playing) playback.stop();
    } else if (c.playing) {
      playback.togglePause();
    } else {
      playback.stop();
    }
    d.render(0.2);
    const int before = list.playingIndex();
    PlayOrder expectedOrder = list.order();
    const int expected = switchTrack(expectedOrder, list.count(), before, c.direction, c.repeat, c.shuffle);
    ASSERT_NE(expected, -1);

    const double pressed = d.now();
    ASSERT_TRUE(c.direction == 1 ? playback.next() : playback.previous());
    d.render(0.45);
    EXPECT_EQ(list.playingIndex(), expected);
    EXPECT_EQ(playback.state(), c.playing ? PlayState::Playing : PlayState::Stopped);
    // Without cross-fade the old track stops and the new one starts in the
    // same block.
    const Audio heard = d.output();
    if (c.playing) expectHearing(heard, before, pressed - 0.1, pressed, "before the skip");
    expectHearing(heard, c.playing ? expected : -1, pressed + 0.002, d.now(), "after the skip");
    if (!c.playing) {
      // Loaded and waiting paused at its beginning for the play command.
      bool paused = false;
      const TrackStream& current = playback.currentStream();
      ASSERT_TRUE(current.channel);
      current.channel.getPaused(paused);
      EXPECT_TRUE(paused);
      EXPECT_EQ(playback.positionMs(), 0u);
      EXPECT_EQ(playback.loadedTrack().index, expected);
    }
  }
}

TEST(PlaybackSwitching, SkipWhileStoppedThenPlayStartsTheNewEntryFromItsBeginning) {
  PlaybackDriver d;
  d.load(threeTones(), 0);
  d.playback().stop();
  ASSERT_TRUE(d.playback().next());
  d.render(0.5);
  expectHearing(d, -1, "after the skip");
  const double pressed = d.now();
  d.playback().togglePause();
  d.render(0.6);
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  expectHearing(d, 1, "after play");
  EXPECT_NEAR(firstSoundSeconds(d.output(), pressed - 0.1), pressed, 0.001) << "heard from the block it was pressed";
  EXPECT_NEAR(d.playback().positionMs(), 600.0, 10.0) << "from its beginning";
}

TEST(PlaybackSwitching, TheLastEntryStopsRewoundAndPlayStartsItAgain) {
  PlaybackDriver d;
  Playback& playback = d.playback();
  d.load({fixturePath("tone-523.flac"), fixturePath("tone-440.wav")}, 1);
  const double started = d.now();
  playback.togglePause();
  ASSERT_TRUE(d.renderUntil([&] { return playback.state() == PlayState::Stopped; }, 4.0));
  // The engine reports the end in the block that reached it.
  EXPECT_GE(d.now() - started, 3.0 - 0.001);
  EXPECT_LE(d.now() - started, 3.0 + PlaybackDriver::kBlockSeconds + 0.001);
  d.render(0.8);
  EXPECT_EQ(playback.state(), PlayState::Stopped);
  EXPECT_EQ(d.playlist().playingIndex(), 1);
  EXPECT_EQ(playback.positionMs(), 0u);
  Audio heard = d.output();
  EXPECT_NEAR(toneLevel(heard, 440, started + 2.4, started + 2.99), fullLevel(), 0.1 * fullLevel())
      << "the track plays to its end";
  expectHearing(heard, -1, started + 3.001, d.now(), "after the end");

  const double again = d.now();
  playback.togglePause();
  d.render(0.6);
  EXPECT_EQ(playback.state(), PlayState::Playing);
  expectHearing(d, 0, "played again");
  d.render(3.2);
  // From its beginning: the whole 3 s are heard again, then it stops again.
  heard = d.output();
  const double resumed = firstSoundSeconds(heard, again);
  EXPECT_NEAR(resumed, again, 0.001);
  EXPECT_NEAR(toneLevel(heard, 440, resumed + 2.5, resumed + 2.99), fullLevel(), 0.1 * fullLevel());
  EXPECT_LT(toneLevel(heard, 440, resumed + 3.001, resumed + 3.2), 0.02 * fullLevel());
  EXPECT_EQ(playback.state(), PlayState::Stopped);
}

TEST(PlaybackSwitching, AtTheEndRepeatGoesToTheFirstEntryAfterTheWholeTrack) {
  // engine-short.wav is 0.3 s of 880 Hz; with cross-fade off the next entry
  // starts only once the whole track was heard, at the sample after its last.
  PlaybackDriver d;
  d.playback().setRepeat(true);
  d.load({fixturePath("tone-440.wav"), fixturePath("engine-short.wav")}, 1);
  const double pressed = d.now();
  d.playback().togglePause();
  d.render(1.2);
  EXPECT_EQ(d.playlist().playingIndex(), 0);
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  expectHearing(d, 0, "after the wrap");
  const Audio heard = d.output();
  const double shortStart = firstSoundSeconds(heard, pressed);
  EXPECT_NEAR(shortStart, pressed, 0.001);
  const double shortLevel = toneLevel(readWav(fixturePath("engine-short.wav")), 880, 0.05, 0.25);
  EXPECT_NEAR(toneLevel(heard, 880, shortStart + 0.01, shortStart + 0.29), shortLevel, 0.1 * shortLevel)
      << "the short track is heard to its end";
  EXPECT_LT(toneLevel(heard, 440, shortStart + 0.01, shortStart + 0.29), 0.02 * fullLevel());
  EXPECT_NEAR(toneLevel(heard, 440, shortStart + 0.301, shortStart + 0.6), fullLevel(), 0.1 * fullLevel())
      << "the first entry follows at once";
  EXPECT_LE(longestSilenceSeconds(heard, std::lround(shortStart * heard.rate),
                                  std::lround((shortStart + 0.6) * heard.rate)),
            0.001);
}

TEST(PlaybackSwitching, ShuffleWithoutRepeatStopsAtTheEndOfThePlayOrder) {
  PlaybackDriver d;
  Playback& playback = d.playback();
  d.load({fixturePath("engine-short.wav"), fixturePath("engine-short.wav")}, 0);
  playback.setShuffle(true);
  PlayOrder& order = d.playlist().order();
  order.setPosition(1);
  const double started = d.now();
  playback.playEntry(order.current());
  const int last = d.playlist().playingIndex();
  EXPECT_TRUE(playback.isLastEntry());
  ASSERT_TRUE(d.renderUntil([&] { return playback.state() == PlayState::Stopped; }, 1.3));
  EXPECT_LE(d.now() - started, 0.3 + PlaybackDriver::kBlockSeconds + 0.001) << "stopped at the track's end";
  d.render(0.5);
  EXPECT_EQ(playback.state(), PlayState::Stopped);
  EXPECT_EQ(d.playlist().playingIndex(), last);
  EXPECT_LT(rmsLevel(d.output(), started + 0.301, d.now()), 1e-4);
}

TEST(PlaybackSwitching, AppendingNothingLeavesThePlayingTrackAlone) {
  // A second launch or a queued library result naming a file that is gone.
  PlaybackDriver d;
  d.load(threeTones(), 0);
  d.playback().togglePause();
  d.render(0.3);
  const std::string title = d.playback().loadedTrack().title.text();
  d.notices.clear();
  d.playback().addPaths({"/nonexistent/gone.mp3"}, -1);
  d.render(0.5);
  EXPECT_EQ(d.playlist().count(), 3);
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  EXPECT_EQ(d.playback().loadedTrack().title.text(), title);
  EXPECT_EQ(std::count(d.notices.begin(), d.notices.end(), "track"), 0) << "the front ends are told of no change";
  expectHearing(d, 0, "after appending nothing");
}

// A restart: the saved list and its playing entry come back, and Play
// starts that entry, with shuffle on or off (and the shuffled order goes on
// from it).
TEST(PlaybackSwitching, PlayAfterARestartStartsTheSavedEntry) {
  const std::string list = makeTempFolder("restart") + "/last.m3u";
  std::string text;
  for (const std::string& path : threeTones()) text += path + "\n";
  ASSERT_TRUE(writeFile(list, text));
  for (const bool shuffle : {false, true}) {
    for (const int saved : {0, 2}) {
      SCOPED_TRACE(std::string(shuffle ? "shuffle" : "in order") + ", saved entry " + std::to_string(saved));
      PlaybackDriver d;
      d.playlist().setCachedPlayingIndex(saved);  // as the player does from its settings
      if (shuffle) d.playback().setShuffle(true);
      d.playback().startWith({}, list, saved);
      d.finishAdds();
      d.playback().togglePause();
      d.render(0.5);
      EXPECT_EQ(d.playlist().playingIndex(), saved);
      expectHearing(d, saved, "after Play");
      if (shuffle) {
        EXPECT_EQ(d.playlist().order().current(), saved);
      }
    }
  }
}
