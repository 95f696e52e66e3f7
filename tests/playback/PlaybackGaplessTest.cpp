// Gapless playback with cross-fade off: consecutive entries join in the
// mixed output without a gap, the playing entry and the title follow in the
// block of the join, and every change of what comes next while a track is
// queued is heard to take effect.

#include "PlaybackDriver.h"

#include "playlist/TrackSwitching.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace testing_support;
using namespace playback_test;

namespace {

constexpr double kBlock = PlaybackDriver::kBlockSeconds;
// toneEnds answers once its 20 ms window holds less than a third of the
// tone: that far before the tone's last sample at most.
constexpr double kEndWindow = 0.02;

double fullLevel() {
  static const double level = fixtureLevel("tone-440.wav", 440);
  return level;
}

double decodedSeconds(const std::string& fixture) {
  const Audio decoded = readWav(fixture);
  return decoded.rate > 0 ? decoded.seconds() : 0.0;
}

long frameAt(const Audio& audio, double seconds) { return std::lround(seconds * audio.rate); }

// The output holds sound without a gap from `from` to `to`.
void expectNoGap(const Audio& heard, double from, double to) {
  EXPECT_LE(longestSilenceSeconds(heard, frameAt(heard, from), frameAt(heard, to)), 0.001)
      << "between " << from << " and " << to << " s";
}

// tone-440.wav's end, `end` seconds into the output, is followed at once by
// `follows` at full level; the output is continuous from `from`.
void expectJoin(const Audio& heard, double end, double follows, double from) {
  const double ends = toneEnds(heard, 440, fullLevel(), from);
  EXPECT_GE(ends, end - kEndWindow);
  EXPECT_LE(ends, end);
  EXPECT_NEAR(toneLevel(heard, follows, end + 0.1, end + 0.5), fullLevel(), 0.1 * fullLevel())
      << "the tone that follows";
  expectNoGap(heard, from, end + 0.3);
}

}  // namespace

TEST(PlaybackGapless, AListOfFormatsAndRatesPlaysAsOneStreamAndTheDisplayFollows) {
  // WAV at 44.1 and 48 kHz, MP3, Ogg and FLAC, back to back.
  const std::vector<std::string> paths = {fixturePath("tone-440.wav"), fixturePath("gapless-660-48k.wav"),
                                          fixturePath("tone-587.mp3"), fixturePath("tone-698.ogg"),
                                          fixturePath("tone-523.flac")};
  PlaybackDriver d;
  d.load(paths, 0);
  const double pressed = d.now();
  d.playback().togglePause();
  // Each time the playing entry changes: when (the output's clock) and the title then.
  struct Change {
    double at;
    int index;
    std::string title;
  };
  std::vector<Change> changes;
  int index = d.playlist().playingIndex();
  d.renderUntil(
      [&] {
        if (d.playlist().playingIndex() != index) {
          index = d.playlist().playingIndex();
          changes.push_back({d.now(), index, d.playback().loadedTrack().title.text()});
        }
        return d.playback().state() == PlayState::Stopped;
      },
      20.0);
  EXPECT_EQ(d.playback().state(), PlayState::Stopped);
  EXPECT_EQ(d.playlist().playingIndex(), 4);
  d.render(0.2);

  const Audio heard = d.output();
  const long first = firstSoundFrame(heard, frameAt(heard, pressed));
  const long last = lastSoundFrame(heard);
  EXPECT_LE(first - frameAt(heard, pressed), 1) << "heard from the block play was pressed before";
  EXPECT_LE(longestSilenceSeconds(heard, first, last), 0.001) << "no gap between first and last sound";
  // The WAV decode of each fixture by the test's own reader stands for the
  // exact length of the 44.1/48 kHz WAVs; the compressed ones are exact 3 s.
  const double total = decodedSeconds(paths[0]) + decodedSeconds(paths[1]) + 3.0 + 3.0 + 3.0;
  // Every sample of every track is heard once: the joins add none and drop
  // none (the first and the last sample of a sine may lie under the
  // threshold of sound).
  EXPECT_NEAR(static_cast<double>(last + 1 - first), total * heard.rate, 2.0);

  // The entry and the title change in the block that reached each join.
  ASSERT_EQ(changes.size(), 4u);
  const double starts[] = {3.0, 5.0, 8.0, 11.0};
  const char* titles[] = {"660", "587", "698", "523"};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const double join = static_cast<double>(first) / heard.rate + starts[i];
    EXPECT_EQ(changes[i].index, static_cast<int>(i) + 1);
    EXPECT_GE(changes[i].at, join - 0.001) << "join " << i;
    EXPECT_LE(changes[i].at, join + kBlock + 0.001) << "join " << i;
    EXPECT_NE(changes[i].title.find(titles[i]), std::string::npos) << changes[i].title;
  }
}

// What comes after tone-440.wav (3 s), changed while the next entry is
// queued (it is queued as the track starts).
TEST(PlaybackGapless, ChangesWhileQueuedDecideWhatFollows) {
  const std::string a = fixturePath("tone-440.wav"), b = fixturePath("tone-523.flac"),
                    c = fixturePath("tone-587.mp3");
  const struct {
    const char* name;
    std::vector<std::string> paths;
    int start;                              // the entry of tone-440
    std::function<void(Playback&)> act;     // at 2.1 s into tone-440
    double follows;                         // the tone heard after tone-440's end; 0 for silence
    int playing;                            // the playing entry afterwards
    double endsAfterAct;                    // where tone-440 ends, from the act
  } cases[] = {
      {"nothing changes", {a, b, c}, 0, [](Playback&) {}, 523, 1, 0.9},
      {"moving the last entry up", {a, b, c}, 0, [](Playback& p) { p.moveEntry(1, 2); }, 587, 1, 0.9},
      {"removing the next entry", {a, b, c}, 0, [](Playback& p) { p.removeEntry(1); }, 587, 1, 0.9},
      {"adding after the last entry", {a}, 0, [&](Playback& p) { p.addPaths({c}, -1); }, 587, 1, 0.9},
      {"repeat turned on at the last entry", {b, a}, 1, [](Playback& p) { p.setRepeat(true); }, 523, 0, 0.9},
      {"clearing the list", {a, b}, 0, [](Playback& p) { p.clear(false); }, 0, -1, 0.9},
      {"seeking near the end", {a, b}, 0, [](Playback& p) { p.seek(2700); }, 523, 1, 0.3},
      {"stop", {a, b}, 0, [](Playback& p) { p.stop(); }, 0, 0, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    PlaybackDriver d;
    d.load(test.paths, test.start);
    d.playback().togglePause();
    d.render(2.1);
    const double actedAt = d.now();
    test.act(d.playback());
    d.render(2.4);
    EXPECT_EQ(d.playlist().playingIndex(), test.playing);

    const Audio heard = d.output();
    const double end = actedAt + test.endsAfterAct;
    if (test.follows == 0) {
      EXPECT_LT(rmsLevel(heard, end + 0.001, d.now()), 1e-4) << "nothing follows";
      continue;
    }
    // A seek jumps in the block after it, without a gap.
    expectJoin(heard, end, test.follows, actedAt - 0.3);
  }
}

// A pause across the end and a shuffle toggle keep the join exact; a skip
// while queued starts the next entry at once, and the one after it still
// joins without a gap.
TEST(PlaybackGapless, PauseShuffleAndSkipWhileQueued) {
  const std::vector<std::string> three = {fixturePath("tone-440.wav"), fixturePath("tone-523.flac"),
                                          fixturePath("tone-587.mp3")};
  const double tones[] = {440, 523, 587};
  {
    SCOPED_TRACE("pause");
    PlaybackDriver d;
    d.load(three, 0);
    d.playback().togglePause();
    d.render(2.8);
    d.playback().togglePause();
    d.render(0.6);
    EXPECT_EQ(d.playback().state(), PlayState::Paused);
    const double resumed = d.now();
    d.playback().togglePause();
    d.render(1.2);
    EXPECT_EQ(d.playlist().playingIndex(), 1);
    const Audio heard = d.output();
    EXPECT_NEAR(firstSoundSeconds(heard, resumed - 0.5), resumed, 0.001) << "silent while paused";
    expectJoin(heard, resumed + 0.2, 523, resumed);
  }
  {
    SCOPED_TRACE("shuffle turned on while queued");
    PlaybackDriver d;
    d.load(three, 0);
    d.playback().togglePause();
    d.render(2.1);
    d.playback().setShuffle(true);
    PlayOrder order = d.playlist().order();
    const int expected = switchTrack(order, 3, d.playlist().playingIndex(), 1, false, true);
    ASSERT_GE(expected, 0);
    d.render(1.5);
    EXPECT_EQ(d.playlist().playingIndex(), expected);
    expectJoin(d.output(), 3.0, tones[expected], 2.0);
  }
  {
    SCOPED_TRACE("next while queued");
    PlaybackDriver d;
    d.load(three, 0);
    d.playback().togglePause();
    d.render(2.2);
    const double pressed = d.now();
    ASSERT_TRUE(d.playback().next());
    d.render(3.6);
    EXPECT_EQ(d.playlist().playingIndex(), 2);
    const Audio heard = d.output();
    EXPECT_LT(toneLevel(heard, 440, pressed + 0.001, pressed + 0.5), 0.02 * fullLevel());
    EXPECT_NEAR(toneLevel(heard, 523, pressed + 0.001, pressed + 0.5), fullLevel(), 0.1 * fullLevel())
        << "the next entry starts at once";
    const double ends = toneEnds(heard, 523, fullLevel(), pressed + 2.5);
    EXPECT_GE(ends, pressed + 3.0 - kEndWindow);
    EXPECT_LE(ends, pressed + 3.0);
    EXPECT_NEAR(toneLevel(heard, 587, pressed + 3.1, pressed + 3.5), fullLevel(), 0.1 * fullLevel());
    expectNoGap(heard, pressed - 0.1, pressed + 3.5);
  }
}

// The next file is damaged after it was added and before it is queued (as
// the track starts): its open fails, and the move at the end of the track
// passes it over as it passes over any file that cannot be opened.
TEST(PlaybackGapless, ANextFileThatFailsToOpenIsPassedOverAsBefore) {
  const std::string damaged = makeTempFolder("gapless") + "/damaged.flac";
  ASSERT_TRUE(writeFile(damaged, readFile(fixturePath("tone-523.flac"))));
  PlaybackDriver d;
  d.load({fixturePath("tone-440.wav"), damaged, fixturePath("tone-587.mp3")}, 0);
  ASSERT_TRUE(writeFile(damaged, std::string(4096, '\x55')));
  const double started = d.now();
  d.playback().togglePause();
  d.render(4.2);
  EXPECT_EQ(d.playlist().playingIndex(), 2);
  EXPECT_EQ(d.playlist().count(), 3) << "a file that cannot be opened stays in the list";
  const Audio heard = d.output();
  const double end = started + 3.0;
  const double ends = toneEnds(heard, 440, fullLevel(), end - 0.5);
  EXPECT_GE(ends, end - kEndWindow);
  EXPECT_LE(ends, end);
  // The move at the end opens the entries in the block after the end.
  EXPECT_NEAR(toneLevel(heard, 587, end + kBlock + 0.001, end + kBlock + 0.1), fullLevel(), 0.1 * fullLevel());
  EXPECT_LT(toneLevel(heard, 587, end - 0.1, end), 0.02 * fullLevel());
}
