// Playback through the real mixer into the WAV writer, compared with the
// ffmpeg command line's decode of the same file.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::Result;
using enginetest::Audio;
using enginetest::WavRig;
using testing_support::fixturePath;

namespace {

constexpr long kRate = 44100;

// Where `expected` (from `expectedFrom`) begins in `heard`: the first sound
// after `from`, refined over a few frames either way for safety.
long align(const Audio& heard, long from, const Audio& expected, long expectedFrom) {
  // The first frame above 1e-3 is only a rough start, and -1 means nothing audible was found. The
  // loop then tries every shift from -64 to +64 frames and keeps the one whose 2048 compared
  // frames differ least from `expected`. Because the test is a strict `<`, a tie keeps the
  // earliest shift.
  const long start = enginetest::firstSoundFrame(heard, from, 1e-3f);
  if (start < 0) return -1;
  long best = start;
  float bestDiff = 1e30f;
  for (long shift = -64; shift <= 64; ++shift) {
    const float d = enginetest::maxDifference(heard, start + shift, expected, expectedFrom, 2048);
    if (d < bestDiff) bestDiff = d, best = start + shift;
  }
  return best;
}

// Each fixture is decoded once by the reference tool and once by the engine. Both are lined up on
// their own first audible frame and compared over half a second (22050 frames). Lossless files
// must agree to 1e-6 and lossy ones to 1e-5.
TEST(EnginePlayback, DecodeMatchesTheReference) {
  const struct {
    const char* fixture;
    float tolerance;
  } cases[] = {
      {"engine-noise.wav", 1e-6f},
      {"engine-noise.flac", 1e-6f},
      {"engine-noise.mp3", 1e-5f},
      {"engine-noise.ogg", 1e-5f},
      {"engine-noise.wma", 1e-5f},
  };
  for (const auto& c : cases) {
    const Audio reference = enginetest::referenceDecode(fixturePath(c.fixture));
    // The reference must run longer than one second, so the half-second window still fits after
    // the silence before the first sound.
    ASSERT_GT(reference.frames(), kRate) << c.fixture;
    WavRig rig(kRate);
    engine::Sound* sound = rig.open(fixturePath(c.fixture));
    engine::Channel channel;
    ASSERT_EQ(rig.system().playSound(sound, false, channel), Result::Ok);
    // 900 ms of mixing leaves enough recorded frames past `start` for the 22050-frame comparison.
    rig.sleepMs(900);
    const Audio heard = rig.finish();
    ASSERT_EQ(heard.rate, kRate);
    const long start = enginetest::firstSoundFrame(heard, 0, 1e-3f);
    const long refStart = enginetest::firstSoundFrame(reference, 0, 1e-3f);
    ASSERT_GE(start, 0) << c.fixture;
    EXPECT_LT(enginetest::maxDifference(heard, start, reference, refStart, kRate / 2), c.tolerance) << c.fixture;
  }
}

TEST(EnginePlayback, ResampledToTheOutputRate) {
  // Asking the reference for 48 kHz puts both decodes through resampling. The engine's resampler
  // has to match the reference within 1e-4, which is looser than the direct-decode cases.
  const Audio reference = enginetest::referenceDecode(fixturePath("engine-noise.flac"), 48000);
  WavRig rig(48000);
  engine::Sound* sound = rig.open(fixturePath("engine-noise.flac"));
  engine::Channel channel;
  ASSERT_EQ(rig.system().playSound(sound, false, channel), Result::Ok);
  rig.sleepMs(800);
  const Audio heard = rig.finish();
  ASSERT_EQ(heard.rate, 48000);
  // After resampling, the threshold may be crossed a few frames away from where the reference
  // crosses it. The shift search in `align` finds the true offset before the 24000-frame
  // (half-second) comparison.
  const long start = align(heard, 0, reference, 0);
  EXPECT_LT(enginetest::maxDifference(heard, start, reference, 0, 24000), 1e-4f);
}

// Mono at another rate: both speakers get the full signal, resampled.
TEST(EnginePlayback, MonoPlaysOnBothSpeakers) {
  WavRig rig(44100);
  engine::Sound* sound = rig.open(fixturePath("engine-mono-22050.wav"));
  engine::Channel channel;
  ASSERT_EQ(rig.system().playSound(sound, false, channel), Result::Ok);
  rig.sleepMs(600);
  const Audio heard = rig.finish();
  const long start = enginetest::firstSoundFrame(heard, 0, 1e-3f);
  ASSERT_GE(start, 0);
  float peak = 0;
  // The window is 8000 frames, about 181 ms at 44.1 kHz, and stops at the end of the recording.
  // Equal left and right on every frame shows the mono signal was copied to both sides rather than
  // panned.
  for (long f = start; f < start + 8000 && f < heard.frames(); ++f) {
    EXPECT_FLOAT_EQ(heard.samples[f * 2], heard.samples[f * 2 + 1]);
    peak = std::max(peak, std::fabs(heard.samples[f * 2]));
  }
  EXPECT_NEAR(peak, 0.125f, 0.004f);  // the sine's own 1/8 of full scale, not 3 dB down
}

TEST(EnginePlayback, SeekLandsOnTheExactSample) {
  const struct {
    const char* fixture;
    long toleranceFrames;  // how far off the start may be
  } cases[] = {
      {"engine-noise.wav", 0}, {"engine-noise.flac", 0}, {"engine-noise.mp3", 0},
      {"engine-noise.ogg", 0}, {"engine-noise.wma", 44},  // 1 ms
  };
  const std::uint32_t targetMs = 1500;
  // Worked value: 1500 * 44100 / 1000 = 66150, the reference frame where the seek should land.
  const long target = targetMs * kRate / 1000;
  for (const auto& c : cases) {
    const Audio reference = enginetest::referenceDecode(fixturePath(c.fixture));
    WavRig rig(kRate);
    engine::Sound* sound = rig.open(fixturePath(c.fixture));
    engine::Channel channel;
    // The channel starts paused, so the seek happens before any block is mixed. The position read
    // back right after it must therefore be exactly 1500 ms.
    ASSERT_EQ(rig.system().playSound(sound, true, channel), Result::Ok);
    ASSERT_EQ(channel.setPosition(targetMs), Result::Ok);
    std::uint32_t ms = 0;
    EXPECT_EQ(channel.getPosition(ms), Result::Ok);
    EXPECT_EQ(ms, targetMs);
    rig.sleepMs(100);
    ASSERT_EQ(channel.setPaused(false), Result::Ok);
    rig.sleepMs(500);
    const Audio heard = rig.finish();
    const long start = enginetest::firstSoundFrame(heard, 0, 1e-3f);
    ASSERT_GE(start, 0) << c.fixture;
    long bestShift = 0;
    float best = 1e30f;
    // The search runs 4 frames past the tolerance on each side. A start just outside the tolerance
    // then shows up as the best shift and fails the check below, instead of going unseen. Each
    // candidate compares 4410 frames, which is 100 ms.
    for (long shift = -c.toleranceFrames - 4; shift <= c.toleranceFrames + 4; ++shift) {
      const float d = enginetest::maxDifference(heard, start, reference, target + shift, 4410);
      if (d < best) best = d, bestShift = shift;
    }
    EXPECT_LE(std::labs(bestShift), c.toleranceFrames) << c.fixture;
    // An off-sample start can never match to 1e-5, so fixtures with a frame tolerance get a loose
    // bound of 0.05.
    EXPECT_LT(best, c.toleranceFrames ? 0.05f : 1e-5f) << c.fixture;
  }
}

TEST(EnginePlayback, TwoChannelsMixAtTheirVolumes) {
  const Audio noise = enginetest::referenceDecode(fixturePath("engine-noise.flac"));
  const Audio tone = enginetest::referenceDecode(fixturePath("tone-440.wav"));
  WavRig rig(kRate);
  engine::Sound* a = rig.open(fixturePath("engine-noise.flac"));
  engine::Sound* b = rig.open(fixturePath("tone-440.wav"));
  engine::Channel first, second;
  // Both channels start paused, so both volumes are in place before either is mixed.
  ASSERT_EQ(rig.system().playSound(a, true, first), Result::Ok);
  ASSERT_EQ(rig.system().playSound(b, true, second), Result::Ok);
  EXPECT_EQ(first.setVolume(1.0f), Result::Ok);
  EXPECT_EQ(second.setVolume(0.25f), Result::Ok);
  rig.sleepMs(100);
  first.setPaused(false);
  second.setPaused(false);
  rig.sleepMs(700);
  const Audio heard = rig.finish();
  const long start = enginetest::firstSoundFrame(heard, 0, 1e-3f);
  ASSERT_GE(start, 0);
  // The two unpauses may straddle a mixing block: allow the tone to start one block later.
  float best = 1e30f;
  // The 512 is the length of one mixing block as this test assumes it. The better of the two lags
  // must keep every sample within 1e-5.
  for (long lag : {0L, 512L}) {
    float worst = 0;
    for (long f = 0; f < 20000; ++f)
      for (int c = 0; c < 2; ++c) {
        // Before the lag, the tone contributes nothing, so the expected sample is the noise alone.
        const float toneSample = f >= lag ? tone.samples[(f - lag) * 2 + c] : 0.0f;
        const float expected = noise.samples[f * 2 + c] + 0.25f * toneSample;
        worst = std::max(worst, std::fabs(heard.samples[(start + f) * 2 + c] - expected));
      }
    best = std::min(best, worst);
  }
  EXPECT_LT(best, 1e-5f);
}

TEST(EnginePlayback, PauseHoldsThePosition) {
  WavRig rig(kRate);
  engine::Sound* sound = rig.open(fixturePath("engine-noise.flac"));
  engine::Channel channel;
  ASSERT_EQ(rig.system().playSound(sound, false, channel), Result::Ok);
  rig.sleepMs(400);
  ASSERT_EQ(channel.setPaused(true), Result::Ok);
  rig.sleepMs(50);  // the block in flight
  std::uint32_t before = 0, after = 0;
  EXPECT_EQ(channel.getPosition(before), Result::Ok);
  // After 400 ms of play, a position above 200 ms shows the channel really advanced before the
  // pause.
  EXPECT_GT(before, 200u);
  rig.sleepMs(300);
  EXPECT_EQ(channel.getPosition(after), Result::Ok);
  EXPECT_EQ(after, before);
  bool playing = false, paused = false;
  EXPECT_EQ(channel.isPlaying(playing), Result::Ok);
  EXPECT_TRUE(playing);  // a paused channel still plays
  EXPECT_EQ(channel.getPaused(paused), Result::Ok);
  EXPECT_TRUE(paused);
  rig.finish();
}

TEST(EnginePlayback, EndedSoundStopsPlayingAndStopFreesTheChannel) {
  // With only one channel, a second `playSound` can succeed only once the first channel has been
  // stopped or released.
  WavRig rig(kRate, 1);  // a single channel
  engine::Sound* shortSound = rig.open(fixturePath("engine-short.wav"));
  engine::Sound* other = rig.open(fixturePath("tone-440.wav"));
  engine::Channel channel;
  ASSERT_EQ(rig.system().playSound(shortSound, false, channel), Result::Ok);
  bool playing = false;
  EXPECT_EQ(channel.isPlaying(playing), Result::Ok);
  EXPECT_TRUE(playing);
  // The short fixture lasts 300 ms, which is the position checked below, so 700 ms of waiting is
  // well past its end.
  rig.sleepMs(700);
  EXPECT_EQ(channel.isPlaying(playing), Result::Ok);
  EXPECT_FALSE(playing);
  std::uint32_t ms = 0;
  EXPECT_EQ(channel.getPosition(ms), Result::Ok);
  EXPECT_EQ(ms, 300u);  // the end is recognised by position == length
  EXPECT_EQ(channel.setPosition(0), Result::InvalidHandle);  // an ended channel is finished
  EXPECT_EQ(channel.setPaused(true), Result::InvalidHandle);

  // Playing the ended sound again starts it from its beginning.
  ASSERT_EQ(rig.system().playSound(shortSound, false, channel), Result::Ok);
  engine::Channel busy;
  // The single slot is taken by the replayed sound, so this call has nothing free to use.
  EXPECT_EQ(rig.system().playSound(other, false, busy), Result::NoFreeChannel);
  EXPECT_EQ(channel.stop(), Result::Ok);
  EXPECT_EQ(channel.isPlaying(playing), Result::InvalidHandle);
  EXPECT_FALSE(playing);
  EXPECT_EQ(channel.setVolume(0.5f), Result::InvalidHandle);
  // The `stop` above freed the slot, so this same call now succeeds.
  EXPECT_EQ(rig.system().playSound(other, false, busy), Result::Ok);
  // Releasing a playing sound stops its channel.
  EXPECT_EQ(other->release(), Result::Ok);
  // The channel that `busy` refers to is gone once its sound is released, so queries on it report
  // an invalid handle.
  EXPECT_EQ(busy.isPlaying(playing), Result::InvalidHandle);
  rig.finish();
}

}  // namespace
