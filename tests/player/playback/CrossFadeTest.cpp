// Cross-fades measured in the mixed output, with "crossfade=3000" in the
// settings: the old track's tone falls linearly to silence while the new one
// starts at full level; a skip fades over 5 s; a second skip, a stop and a
// missing next file during a fade; a track shorter than the cross-fade.

#include "PlaybackHarness.h"

#include "playlist/PlaylistModel.h"
#include "widgets/MySlider.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace FX;
using namespace testing_support;
using namespace playback_test;

namespace {

class CrossFade : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { start("crossfade=3000\nvolume=100\n"); }
  static void TearDownTestSuite() { stop(); }
  void TearDown() override {
    window().playback().clear(true);
    pump(5.5);  // the next test starts in silence: a fade ends within 5 s
    pump(0.3);
  }
  static PlaylistModel& playlist() { return window().playback().playlist(); }

  // Starts entry 0 of `paths`; the output time at which it is first heard.
  static double playFirst(const std::vector<std::string>& paths) {
    load(paths, 0);
    const double pressed = outputSeconds();
    command(PlayerWindow::ID_PLAYPAUSE);
    pump(0.3);
    const double heard = firstSoundSeconds(output(), pressed);
    EXPECT_GE(heard, 0.0) << "the first entry is heard";
    return heard;
  }

  // The tone's level over 100 ms windows from `from` to `to` follows a
  // straight line from `full` at `fadeStart` to 0 at `fadeEnd`, within the
  // 250 ms steps of the fade timer.
  static void expectLinearFall(const Audio& heard, double tone, double full, double fadeStart, double fadeEnd,
                               double from, double to) {
    const double length = fadeEnd - fadeStart;
    for (double t = from; t + 0.1 <= to; t += 0.1) {
      const double expected = full * (1.0 - (t + 0.05 - fadeStart) / length);
      EXPECT_NEAR(toneLevel(heard, tone, t, t + 0.1), expected, 0.25 / length * full + 0.05 * full)
          << "tone " << tone << " at " << t - fadeStart << " s into the fade";
    }
  }
};

const std::string kLong = "engine-30s.mp3";  // 330 Hz, 30 s

}  // namespace

TEST_F(CrossFade, EndOfTrackHandsOverAndFadesTheOldToneLinearlyToSilence) {
  const double full660 = fixtureLevel("play-660-6s.wav", 660);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double start = playFirst({fixturePath("play-660-6s.wav"), fixturePath("play-880-6s.wav")});
  pump(6.6);
  EXPECT_EQ(playlist().playingIndex(), 1);
  EXPECT_EQ(status(), "Playing");

  const Audio heard = output();
  const double handOver = toneArrives(heard, 880, 0.5 * full880, start);
  ASSERT_GE(handOver, 0.0) << "the next track starts";
  // Within the last 3 s of the old track, no later than one tick after.
  EXPECT_GE(handOver - start, 2.95);
  EXPECT_LE(handOver - start, 3.7);
  const double oldEnd = start + 6.0;
  EXPECT_NEAR(toneLevel(heard, 660, start + 0.5, handOver - 0.1), full660, 0.1 * full660)
      << "full level before the fade";
  EXPECT_NEAR(toneLevel(heard, 880, handOver + 0.06, handOver + 1.0), full880, 0.1 * full880)
      << "the new track starts at full level";
  expectLinearFall(heard, 660, full660, handOver, oldEnd, handOver + 0.3, oldEnd - 0.1);
  EXPECT_LT(toneLevel(heard, 660, oldEnd - 0.25, oldEnd), 0.15 * full660) << "close to silence at its end";
  EXPECT_LT(toneLevel(heard, 660, oldEnd + 0.05, oldEnd + 0.5), 0.02 * full660) << "the old track is gone";
}

TEST_F(CrossFade, SkipFadesOverFiveSecondsThenStopsTheOldTrack) {
  const double start = playFirst({fixturePath(kLong), fixturePath("play-880-6s.wav")});
  pump(0.8);
  const double full330 = toneLevel(output(), 330, start + 0.3, start + 1.0);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double pressed = outputSeconds();
  command(PlayerWindow::ID_NEXT);
  pump(0.5);
  EXPECT_EQ(playlist().playingIndex(), 1);
  EXPECT_EQ(status(), "Playing");
  pump(5.3);
  const Audio heard = output();
  const double skip = toneArrives(heard, 880, 0.5 * full880, pressed - 0.3);
  ASSERT_GE(skip, 0.0);
  EXPECT_NEAR(toneLevel(heard, 880, skip + 0.06, skip + 1.0), full880, 0.1 * full880);
  expectLinearFall(heard, 330, full330, skip, skip + 5.0, skip + 0.3, skip + 4.8);
  EXPECT_LT(toneLevel(heard, 330, skip + 5.3, skip + 5.7), 0.02 * full330) << "stopped when its fade ended";
}

TEST_F(CrossFade, SecondSkipStopsTheFadingTrackAndFadesThePlayingOne) {
  const double full660 = fixtureLevel("play-660-6s.wav", 660);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  playFirst({fixturePath(kLong), fixturePath("play-660-6s.wav"), fixturePath("play-880-6s.wav")});
  command(PlayerWindow::ID_NEXT);
  pump(1.0);
  const double second = outputSeconds();
  command(PlayerWindow::ID_NEXT);
  pump(1.2);
  EXPECT_EQ(playlist().playingIndex(), 2);
  const Audio heard = output();
  const double arrived = toneArrives(heard, 880, 0.5 * full880, second - 0.3);
  ASSERT_GE(arrived, 0.0);
  EXPECT_LT(toneLevel(heard, 330, arrived + 0.05, arrived + 1.0), 0.02 * full660) << "the first fade ended at once";
  EXPECT_GT(toneLevel(heard, 660, arrived + 0.3, arrived + 0.6), 0.75 * full660) << "the playing track fades from full";
  EXPECT_LT(toneLevel(heard, 660, arrived + 0.3, arrived + 0.6), 0.98 * full660);
  EXPECT_NEAR(toneLevel(heard, 880, arrived + 0.06, arrived + 1.0), full880, 0.1 * full880);
}

TEST_F(CrossFade, StopDuringAFadePausesTheNewTrackWhileTheOldOneFadesOn) {
  const double start = playFirst({fixturePath(kLong), fixturePath("play-660-6s.wav")});
  pump(0.5);
  const double full330 = toneLevel(output(), 330, start + 0.2, start + 0.7);
  const double skip = outputSeconds();
  command(PlayerWindow::ID_NEXT);
  pump(0.8);
  const double stopped = outputSeconds();
  command(PlayerWindow::ID_STOP);
  pump(1.2);
  EXPECT_EQ(status(), "Stopped");
  EXPECT_EQ(window().getPositionSlider()->getValue(), 0);
  bool paused = false;
  window().playback().currentStream().channel.getPaused(paused);
  EXPECT_TRUE(paused);
  Audio heard = output();
  // From half a second on: the output file can lag the clock on a busy machine.
  EXPECT_LT(toneLevel(heard, 660, stopped + 0.5, stopped + 1.1), 0.02 * full330) << "the new track is paused";
  EXPECT_GT(toneLevel(heard, 330, stopped + 0.5, stopped + 1.1), 0.3 * full330) << "the old one still fades";
  pump(skip + 5.5 - outputSeconds());
  heard = output();
  EXPECT_LT(rmsLevel(heard, heard.seconds() - 0.3, heard.seconds()), 1e-3) << "and ends in silence";
}

TEST_F(CrossFade, MissingNextFileDuringAFadeGoesOnToTheFollowingEntry) {
  const std::string gone = makeTempFolder("gone") + "/deleted.wav";
  ASSERT_EQ(runProcess({"cp", fixturePath("tone-440.wav"), gone}).exitCode, 0);
  const double start = playFirst({fixturePath(kLong), gone, fixturePath("play-880-6s.wav")});
  ASSERT_EQ(playlist().count(), 3);
  ASSERT_EQ(unlink(gone.c_str()), 0);
  pump(0.5);
  const double full330 = toneLevel(output(), 330, start + 0.2, start + 0.7);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double pressed = outputSeconds();
  command(PlayerWindow::ID_NEXT);
  pump(1.5);
  EXPECT_EQ(playlist().count(), 2) << "the missing entry is removed";
  EXPECT_EQ(playlist().playingIndex(), 1);
  EXPECT_EQ(status(), "Playing");
  const Audio heard = output();
  const double arrived = toneArrives(heard, 880, 0.5 * full880, pressed - 0.3);
  ASSERT_GE(arrived, 0.0);
  EXPECT_NEAR(toneLevel(heard, 880, arrived + 0.06, arrived + 1.0), full880, 0.1 * full880);
  EXPECT_GT(toneLevel(heard, 330, arrived + 0.3, arrived + 0.8), 0.6 * full330) << "the old track fades out";
  pump(4.0);  // the fade runs to its end without touching freed handles
  EXPECT_EQ(window().playback().fadingStream().sound, nullptr);
  EXPECT_EQ(status(), "Playing");
}

TEST_F(CrossFade, FadeStartsFromTheSlidersVolume) {
  window().getVolumeSlider()->setValue(50);
  command(PlayerWindow::ID_VOLUME);
  const double start = playFirst({fixturePath(kLong), fixturePath("play-880-6s.wav")});
  pump(0.5);
  // The long MP3 is made like tone-440.wav, at the same amplitude.
  const double full330 = fixtureLevel("tone-440.wav", 440);
  EXPECT_NEAR(toneLevel(output(), 330, start + 0.1, start + 0.6), 0.5 * full330, 0.05 * full330);
  const double full880 = fixtureLevel("play-880-6s.wav", 880);
  const double pressed = outputSeconds();
  command(PlayerWindow::ID_NEXT);
  pump(2.3);
  const Audio heard = output();
  const double skip = toneArrives(heard, 880, 0.25 * full880, pressed - 0.3);
  window().getVolumeSlider()->setValue(100);
  ASSERT_GE(skip, 0.0);
  EXPECT_NEAR(toneLevel(heard, 880, skip + 0.06, skip + 1.0), 0.5 * full880, 0.05 * full880)
      << "the new track plays at the slider's volume";
  expectLinearFall(heard, 330, 0.5 * full330, skip, skip + 5.0, skip + 0.3, skip + 2.0);
}

// Runs last: the cross-fade check box only knows 8000 and 0.
TEST_F(CrossFade, TrackShorterThanTheCrossFadeIsHeardBeforeItHandsOver) {
  command(PlayerWindow::ID_CROSSFADE);
  EXPECT_EQ(window().playback().crossFadeMs(), 0);
  command(PlayerWindow::ID_CROSSFADE);
  ASSERT_EQ(window().playback().crossFadeMs(), 8000);
  const double full = fixtureLevel("tone-440.wav", 440);
  const double start = playFirst({fixturePath("tone-440.wav"), fixturePath("tone-523.flac")});
  pump(3.3);
  EXPECT_EQ(playlist().playingIndex(), 1);
  const Audio heard = output();
  const double handOver = toneArrives(heard, 523, 0.5 * full, start);
  ASSERT_GE(handOver, 0.0);
  // The fade is half the 3-second track: handed over at 1.5 s (one tick late at most).
  EXPECT_GE(handOver - start, 1.45);
  EXPECT_LE(handOver - start, 2.2);
  EXPECT_NEAR(toneLevel(heard, 440, start + 0.1, start + 1.4), full, 0.1 * full);
  expectLinearFall(heard, 440, full, handOver, start + 3.0, handOver + 0.3, start + 2.9);
  EXPECT_LT(toneLevel(heard, 440, start + 3.05, start + 3.4), 0.02 * full);
}
