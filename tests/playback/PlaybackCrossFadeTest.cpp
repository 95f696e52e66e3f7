// Cross-fades measured in the mixed output, with a cross-fade of 3000 ms: at
// the marker the old track's tone falls linearly to silence while the new
// one starts at full level; a skip fades over 5 s; a second skip, a stop and
// a missing next file during a fade; a track shorter than the cross-fade.
// The fades are ramps in the mixer: their level follows the line within the
// measurement, and no 5 ms window's level steps from the one before by more
// than the ramp's own slope allows.

#include "PlaybackDriver.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

using namespace testing_support;
using namespace playback_test;

namespace {

const std::string kLong = "engine-30s.mp3";  // 330 Hz, 30 s
constexpr double kBlock = PlaybackDriver::kBlockSeconds;

class CrossFade : public ::testing::Test {
 protected:
  void SetUp() override { d.playback().setCrossFadeMs(3000); }

  // Starts entry 0 of `paths`; the output time from which it is heard.
  double playFirst(const std::vector<std::string>& paths) {
    d.load(paths, 0);
    const double pressed = d.now();
    d.playback().togglePause();
    d.render(0.3);
    EXPECT_NEAR(firstSoundSeconds(d.output(), pressed), pressed, 0.001) << "the first entry is heard at once";
    return pressed;
  }

  // Renders until the playing entry is `index`: the output time from which
  // that entry is heard (commands, and the hand-over, take effect at the
  // start of the next block).
  double renderUntilPlaying(int index, double seconds) {
    EXPECT_TRUE(d.renderUntil([&] { return d.playlist().playingIndex() == index; }, seconds));
    return d.now();
  }

  void renderTo(double seconds) {
    if (seconds > d.now()) d.render(seconds - d.now());
  }

  PlaybackDriver d;
};

// The tones of the other tracks that play while a tone is measured.
using Others = std::vector<double>;

// Level of `tone` over [from, to), fitted beside the `others` so that the
// other tracks' tones do not leak into it.
double levelBeside(const Audio& heard, double tone, const Others& others, double from, double to) {
  Others tones = {tone};
  tones.insert(tones.end(), others.begin(), others.end());
  return toneLevels(heard, tones, from, to)[0];
}

// The level of `tone` over 100 ms windows from `from` to `to` follows a
// straight line from `full` at `fadeStart` to 0 at `fadeEnd`.
void expectLinearFall(const Audio& heard, double tone, const Others& others, double full, double fadeStart,
                      double fadeEnd, double from, double to) {
  const double length = fadeEnd - fadeStart;
  for (double t = from; t + 0.1 <= to + 1e-9; t += 0.1) {
    const double expected = full * std::max(0.0, 1.0 - (t + 0.05 - fadeStart) / length);
    EXPECT_NEAR(levelBeside(heard, tone, others, t, t + 0.1), expected, 0.01 * full)
        << "tone " << tone << " at " << t - fadeStart << " s into the fade";
  }
}

// No 5 ms window's level of `tone` between `from` and `to` differs from the
// one before by more than a fade of `full` over `fadeSeconds` moves in 5 ms,
// plus what the measurement itself wavers by.
void expectNoStep(const Audio& heard, double tone, const Others& others, double full, double fadeSeconds, double from,
                  double to) {
  constexpr double kWindow = 0.005;
  const double allowed = full * kWindow / fadeSeconds + 0.005 * full;
  double previous = levelBeside(heard, tone, others, from, from + kWindow);
  double largest = 0;
  double largestAt = from;
  for (double t = from + kWindow; t + kWindow <= to + 1e-9; t += kWindow) {
    const double level = levelBeside(heard, tone, others, t, t + kWindow);
    if (std::fabs(level - previous) > largest) {
      largest = std::fabs(level - previous);
      largestAt = t;
    }
    previous = level;
  }
  EXPECT_LE(largest, allowed) << "tone " << tone << " steps at " << largestAt << " s";
}

}  // namespace

TEST_F(CrossFade, EndOfTrackHandsOverAtTheMarkerAndFadesTheOldToneLinearlyToSilence) {
  const double full660 = fixtureLevel("play-660-6s.wav", 660);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double start = playFirst({fixturePath("play-660-6s.wav"), fixturePath("play-880-6s.wav")});
  const double handOver = renderUntilPlaying(1, 6.6);
  // The marker sits 3 s before the end; the hand-over follows in the block after it.
  EXPECT_GE(handOver - start, 3.0 - 0.001);
  EXPECT_LE(handOver - start, 3.0 + kBlock + 0.001);
  const double oldEnd = start + 6.0;
  renderTo(start + 6.6);
  EXPECT_EQ(d.playlist().playingIndex(), 1);
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  EXPECT_EQ(d.playback().fadingStream().sound, nullptr) << "freed once its fade ended";

  const Audio heard = d.output();
  EXPECT_NEAR(levelBeside(heard, 660, {880}, start + 0.5, handOver), full660, 0.02 * full660)
      << "full level before the fade";
  EXPECT_LT(levelBeside(heard, 880, {660}, handOver - 0.1, handOver), 0.01 * full880)
      << "nothing of the new track before";
  EXPECT_NEAR(levelBeside(heard, 880, {660}, handOver, handOver + 0.005), full880, 0.05 * full880)
      << "the new track starts at full level";
  EXPECT_NEAR(levelBeside(heard, 880, {660}, handOver, handOver + 1.0), full880, 0.02 * full880);
  expectLinearFall(heard, 660, {880}, full660, handOver, oldEnd, handOver, oldEnd);
  expectNoStep(heard, 660, {880}, full660, oldEnd - handOver, handOver - 0.2, oldEnd + 0.1);
  EXPECT_LT(levelBeside(heard, 660, {880}, oldEnd - 0.05, oldEnd), 0.02 * full660) << "close to silence at its end";
  EXPECT_LT(levelBeside(heard, 660, {880}, oldEnd, oldEnd + 0.5), 0.005 * full660) << "the old track is gone";
}

TEST_F(CrossFade, SkipFadesOverFiveSecondsThenStopsTheOldTrack) {
  const double start = playFirst({fixturePath(kLong), fixturePath("play-880-6s.wav")});
  d.render(0.8);
  const double full330 = toneLevel(d.output(), 330, start + 0.3, start + 1.0);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double pressed = d.now();
  ASSERT_TRUE(d.playback().next());
  d.render(0.5);
  EXPECT_EQ(d.playlist().playingIndex(), 1);
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  EXPECT_TRUE(d.playback().fadingStream().sound);
  ASSERT_TRUE(d.renderUntil([&] { return !d.playback().fadingStream().sound; }, 5.0));
  EXPECT_NEAR(d.now() - pressed, 5.0, kBlock + 0.001) << "the old track is freed when its fade ends";
  renderTo(pressed + 5.8);

  const Audio heard = d.output();
  EXPECT_LT(levelBeside(heard, 880, {330}, pressed - 0.1, pressed), 0.01 * full880);
  EXPECT_NEAR(levelBeside(heard, 880, {330}, pressed, pressed + 0.005), full880, 0.05 * full880);
  EXPECT_NEAR(levelBeside(heard, 880, {330}, pressed, pressed + 1.0), full880, 0.02 * full880);
  expectLinearFall(heard, 330, {880}, full330, pressed, pressed + 5.0, pressed, pressed + 5.0);
  expectNoStep(heard, 330, {880}, full330, 5.0, pressed - 0.2, pressed + 5.1);
  EXPECT_LT(levelBeside(heard, 330, {880}, pressed + 5.0, pressed + 5.8), 0.005 * full330)
      << "stopped when its fade ended";
}

TEST_F(CrossFade, SecondSkipStopsTheFadingTrackAndFadesThePlayingOne) {
  const double full660 = fixtureLevel("play-660-6s.wav", 660);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double start = playFirst({fixturePath(kLong), fixturePath("play-660-6s.wav"), fixturePath("play-880-6s.wav")});
  const double full330 = toneLevel(d.output(), 330, start + 0.05, start + 0.3);
  ASSERT_TRUE(d.playback().next());
  d.render(1.0);
  const double second = d.now();
  ASSERT_TRUE(d.playback().next());
  d.render(1.2);
  EXPECT_EQ(d.playlist().playingIndex(), 2);

  const Audio heard = d.output();
  EXPECT_LT(toneLevels(heard, {330, 660, 880}, second, second + 1.2)[0], 0.005 * full330)
      << "the first fade ended at once";
  EXPECT_NEAR(levelBeside(heard, 880, {330, 660}, second, second + 1.0), full880, 0.02 * full880);
  // The playing track fades from full over 5 s, from the second skip on.
  expectLinearFall(heard, 660, {330, 880}, full660, second, second + 5.0, second, second + 1.2);
  expectNoStep(heard, 660, {330, 880}, full660, 5.0, second - 0.2, second + 1.2);
}

TEST_F(CrossFade, StopDuringAFadePausesTheNewTrackWhileTheOldOneFadesOn) {
  const double start = playFirst({fixturePath(kLong), fixturePath("play-660-6s.wav")});
  d.render(0.5);
  const double full330 = toneLevel(d.output(), 330, start + 0.2, start + 0.7);
  const double full660 = fixtureLevel("play-660-6s.wav", 660);
  const double skip = d.now();
  ASSERT_TRUE(d.playback().next());
  d.render(0.8);
  const double stopped = d.now();
  d.playback().stop();
  d.render(1.2);
  EXPECT_EQ(d.playback().state(), PlayState::Stopped);
  EXPECT_EQ(d.playback().positionMs(), 0u);
  bool paused = false;
  d.playback().currentStream().channel.getPaused(paused);
  EXPECT_TRUE(paused);
  Audio heard = d.output();
  EXPECT_LT(levelBeside(heard, 660, {330}, stopped, stopped + 1.2), 0.005 * full660) << "the new track is paused";
  expectLinearFall(heard, 330, {660}, full330, skip, skip + 5.0, stopped, stopped + 1.2);
  expectNoStep(heard, 330, {660}, full330, 5.0, skip, stopped + 1.2);
  renderTo(skip + 5.5);
  heard = d.output();
  EXPECT_LT(rmsLevel(heard, skip + 5.0, skip + 5.5), 1e-4) << "and ends in silence";
}

TEST_F(CrossFade, MissingNextFileDuringAFadeGoesOnToTheFollowingEntry) {
  const std::string gone = makeTempFolder("gone") + "/deleted.wav";
  ASSERT_TRUE(writeFile(gone, readFile(fixturePath("tone-440.wav"))));
  const double start = playFirst({fixturePath(kLong), gone, fixturePath("play-880-6s.wav")});
  ASSERT_EQ(d.playlist().count(), 3);
  ASSERT_EQ(unlink(gone.c_str()), 0);
  d.render(0.5);
  const double full330 = toneLevel(d.output(), 330, start + 0.2, start + 0.7);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double pressed = d.now();
  ASSERT_TRUE(d.playback().next());
  d.render(1.5);
  EXPECT_EQ(d.playlist().count(), 2) << "the missing entry is removed";
  EXPECT_EQ(d.playlist().playingIndex(), 1);
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  Audio heard = d.output();
  EXPECT_NEAR(levelBeside(heard, 880, {330}, pressed, pressed + 1.0), full880, 0.02 * full880);
  expectLinearFall(heard, 330, {880}, full330, pressed, pressed + 5.0, pressed, pressed + 1.5);
  // The fade runs to its end without touching freed handles.
  ASSERT_TRUE(d.renderUntil([&] { return !d.playback().fadingStream().sound; }, 4.0));
  EXPECT_NEAR(d.now() - pressed, 5.0, kBlock + 0.001);
  d.render(0.2);
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  heard = d.output();
  expectNoStep(heard, 330, {880}, full330, 5.0, pressed - 0.2, pressed + 5.1);
}

TEST_F(CrossFade, FadeStartsFromTheVolume) {
  d.playback().setVolume(50);
  const double start = playFirst({fixturePath(kLong), fixturePath("play-880-6s.wav")});
  d.render(0.5);
  // The long MP3 is made like tone-440.wav, at the same amplitude (within
  // what its encoding changes).
  const double half330 = toneLevel(d.output(), 330, start + 0.1, start + 0.6);
  EXPECT_NEAR(half330, 0.5 * fixtureLevel("tone-440.wav", 440), 0.05 * fixtureLevel("tone-440.wav", 440));
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double pressed = d.now();
  ASSERT_TRUE(d.playback().next());
  d.render(2.3);
  const Audio heard = d.output();
  EXPECT_NEAR(levelBeside(heard, 880, {330}, pressed, pressed + 1.0), 0.5 * full880, 0.02 * full880)
      << "the new track plays at the volume";
  expectLinearFall(heard, 330, {880}, half330, pressed, pressed + 5.0, pressed, pressed + 2.3);
  expectNoStep(heard, 330, {880}, half330, 5.0, pressed - 0.2, pressed + 2.3);
}

TEST_F(CrossFade, TrackShorterThanTheCrossFadeIsHeardBeforeItHandsOver) {
  // The mode switch only knows 8000 and 0.
  d.playback().toggleCrossFade();
  EXPECT_EQ(d.playback().crossFadeMs(), 0);
  d.playback().toggleCrossFade();
  ASSERT_EQ(d.playback().crossFadeMs(), 8000);
  const double full = fixtureLevel("tone-440.wav", 440);
  const double start = playFirst({fixturePath("tone-440.wav"), fixturePath("tone-523.flac")});
  // The fade is half the 3-second track: handed over at 1.5 s.
  const double handOver = renderUntilPlaying(1, 3.3);
  EXPECT_GE(handOver - start, 1.5 - 0.001);
  EXPECT_LE(handOver - start, 1.5 + kBlock + 0.001);
  renderTo(start + 3.4);
  EXPECT_EQ(d.playlist().playingIndex(), 1);
  const Audio heard = d.output();
  EXPECT_NEAR(levelBeside(heard, 440, {523}, start + 0.1, handOver), full, 0.02 * full);
  EXPECT_NEAR(levelBeside(heard, 523, {440}, handOver, start + 3.4), full, 0.02 * full);
  expectLinearFall(heard, 440, {523}, full, handOver, start + 3.0, handOver, start + 3.0);
  expectNoStep(heard, 440, {523}, full, start + 3.0 - handOver, handOver - 0.2, start + 3.1);
  EXPECT_LT(levelBeside(heard, 440, {523}, start + 3.0, start + 3.4), 0.005 * full);
}
