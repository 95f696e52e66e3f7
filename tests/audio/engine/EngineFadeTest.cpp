// Volume ramps, measured in the driven output's mix: a fade falls linearly
// sample by sample and may stop its channel, setVolume never steps, and
// orders given in a row compose as their contract says.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using engine::Result;
using enginetest::Audio;
using enginetest::DrivenRig;
using testing_support::fixturePath;

namespace {

constexpr int kRate = 44100;  // tone-440.wav's own: the mix holds its samples, scaled
constexpr long kSoftFrames = kRate / 200;  // setVolume's 5 ms

long frameAt(int ms) { return static_cast<long>(ms) * kRate / 1000; }

// The mix of tone-440.wav played alone at full volume for `ms`.
Audio plainTone(int ms) {
  DrivenRig rig(kRate);
  rig.play(rig.open(fixturePath("tone-440.wav")));
  rig.render(ms);
  return rig.mixed();
}

// The gain each frame of `heard` was mixed at, read against `plain` (the
// same frames at full volume) where the sine is far enough from zero to
// tell; NAN where it is not.
std::vector<float> gains(const Audio& heard, const Audio& plain) {
  std::vector<float> gain(static_cast<std::size_t>(std::min(heard.frames(), plain.frames())), NAN);
  for (std::size_t f = 0; f < gain.size(); ++f)
    if (std::fabs(plain.samples[f * 2]) > 0.02f) gain[f] = heard.samples[f * 2] / plain.samples[f * 2];
  return gain;
}

// Largest difference from `expected(frame)` over [from, to).
float worstOff(const std::vector<float>& gain, long from, long to, const std::function<float(long)>& expected) {
  float worst = 0;
  for (long f = from; f < to; ++f)
    if (!std::isnan(gain[f])) worst = std::max(worst, std::fabs(gain[f] - expected(f)));
  return worst;
}

// The reading nearest to frame `at`, either side.
float nearestReading(const std::vector<float>& gain, long at) {
  const auto size = static_cast<long>(gain.size());
  for (long d = 0; d < 20; ++d)
    for (const long f : {at + d, at - d})
      if (f >= 0 && f < size && !std::isnan(gain[f])) return gain[f];
  return NAN;
}

// Largest change of gain between two neighbouring readings, per frame
// between them (a step where the sine crosses zero shows too).
float steepest(const std::vector<float>& gain, long from, long to) {
  float worst = 0;
  long last = -1;
  for (long f = from; f < to; ++f) {
    if (std::isnan(gain[f])) continue;
    if (last >= 0) worst = std::max(worst, std::fabs(gain[f] - gain[last]) / (f - last));
    last = f;
  }
  return worst;
}

TEST(EngineFade, FallsLinearlyAndStopsTheChannelWithAnEvent) {
  const Audio plain = plainTone(2000);
  DrivenRig rig(kRate);
  engine::Sound* sound = rig.open(fixturePath("tone-440.wav"));
  const engine::Channel channel = rig.play(sound);
  rig.render(500);
  ASSERT_EQ(channel.fadeTo(0.0f, 1000, true), Result::Ok);
  float volume = 1;
  EXPECT_EQ(channel.getVolume(volume), Result::Ok);
  EXPECT_EQ(volume, 0.0f) << "the target, not the level heard";
  const long start = frameAt(500), end = frameAt(1500);
  long endedAt = -1;
  while (rig.frames() < frameAt(2000)) {
    rig.render(10);
    for (const engine::Event& event : rig.takeEvents()) {
      ASSERT_EQ(event.kind, engine::Event::Kind::ChannelEnded);
      EXPECT_TRUE(event.channel == channel);
      EXPECT_EQ(event.sound, sound);
      EXPECT_EQ(endedAt, -1) << "one event";
      endedAt = rig.frames();
      bool playing = true;
      std::uint32_t ms = 0;
      EXPECT_EQ(channel.isPlaying(playing), Result::Ok);
      EXPECT_FALSE(playing);
      EXPECT_EQ(channel.getPosition(ms), Result::Ok);
      EXPECT_EQ(ms, 1500u) << "where the fade stopped it, not the sound's end";
    }
  }
  EXPECT_GE(endedAt, end);
  EXPECT_LE(endedAt, end + frameAt(10)) << "within the render that reached the fade's end";

  const Audio heard = rig.mixed();
  const std::vector<float> gain = gains(heard, plain);
  EXPECT_LT(worstOff(gain, 0, start, [](long) { return 1.0f; }), 1e-6f);
  EXPECT_LT(worstOff(gain, start, end, [&](long f) { return 1.0f - float(f + 1 - start) / (end - start); }), 1e-4f);
  EXPECT_EQ(testing_support::lastSoundFrame(heard, 1e-6f) < end, true) << "silent once stopped";
  // In 5 ms windows, the level moves by the slope's 0.005 each time.
  const long window = frameAt(5);
  double previous = 1;
  for (long at = start; at + window <= end; at += window) {
    double sum = 0, plainSum = 0;
    for (long f = at; f < at + window; ++f) sum += std::fabs(heard.samples[f * 2]), plainSum += std::fabs(plain.samples[f * 2]);
    EXPECT_LE(std::fabs(sum / plainSum - previous), 0.0051) << at;
    previous = sum / plainSum;
  }
}

TEST(EngineFade, SetVolumeRampsOverFiveMilliseconds) {
  const Audio plain = plainTone(800);
  DrivenRig rig(kRate);
  const engine::Channel channel = rig.play(rig.open(fixturePath("tone-440.wav")));
  rig.render(300);
  ASSERT_EQ(channel.setVolume(0.2f), Result::Ok);
  float volume = 0;
  EXPECT_EQ(channel.getVolume(volume), Result::Ok);
  EXPECT_FLOAT_EQ(volume, 0.2f);
  rig.render(200);
  ASSERT_EQ(channel.setVolume(1.0f), Result::Ok);
  rig.render(300);
  const std::vector<float> gain = gains(rig.mixed(), plain);
  const float slope = 0.8f / kSoftFrames;
  EXPECT_LT(steepest(gain, 0, rig.frames()), slope * 1.01f) << "no step beyond the 5 ms ramp";
  EXPECT_LT(worstOff(gain, frameAt(300) + kSoftFrames, frameAt(500), [](long) { return 0.2f; }), 1e-6f)
      << "there after 5 ms";
  EXPECT_LT(worstOff(gain, frameAt(500) + kSoftFrames, frameAt(800), [](long) { return 1.0f; }), 1e-6f);
}

// Orders given between two renders, and what the listener hears after:
// the level at a few moments, ms counted from the first frame heard.
TEST(EngineFade, OrdersInARowStartWhereTheRampStands) {
  struct Level {
    int ms;
    float gain;
  };
  const struct {
    const char* name;
    std::function<void(DrivenRig&, const engine::Channel&)> act;
    std::vector<Level> levels;
    int pausedAtMs = 0, pausedMs = 0;  // output the pause filled with silence
  } cases[] = {
      {"a fade in after setVolume on a channel started paused",
       [](DrivenRig&, const engine::Channel& c) {
         c.setVolume(0.0f);
         c.fadeTo(1.0f, 1000);
         c.setPaused(false);
       },
       {{0, 0.0f}, {250, 0.25f}, {500, 0.5f}, {1000, 1.0f}, {1400, 1.0f}}},
      {"a jump of 0 ms, then a fade from there",
       [](DrivenRig& rig, const engine::Channel& c) {
         c.setPaused(false);
         rig.render(200);
         c.fadeTo(0.3f, 0);
         c.fadeTo(0.8f, 500);
       },
       {{199, 1.0f}, {200, 0.3f}, {450, 0.55f}, {700, 0.8f}}},
      {"a fade replaced halfway goes on from its level",
       [](DrivenRig& rig, const engine::Channel& c) {
         c.setPaused(false);
         rig.render(200);
         c.fadeTo(0.0f, 1000);
         rig.render(500);
         c.fadeTo(1.0f, 500);
       },
       {{200, 1.0f}, {450, 0.75f}, {700, 0.5f}, {950, 0.75f}, {1200, 1.0f}}},
      {"paused output time does not count",
       [](DrivenRig& rig, const engine::Channel& c) {
         c.setPaused(false);
         c.fadeTo(0.0f, 1000);
         rig.render(400);
         c.setPaused(true);
         rig.render(500);
         c.setPaused(false);
       },
       {{200, 0.8f}, {400, 0.6f}, {700, 0.3f}, {1000, 0.0f}},
       400,
       500},
  };
  const Audio plain = plainTone(1500);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrivenRig rig(kRate);
    const engine::Channel channel = rig.play(rig.open(fixturePath("tone-440.wav")), true);
    c.act(rig, channel);
    rig.render(1500);
    // Only the frames heard: a pause leaves silence that is not the sound's.
    Audio heard = rig.mixed();
    const auto paused = heard.samples.begin() + frameAt(c.pausedAtMs) * 2;
    heard.samples.erase(paused, paused + frameAt(c.pausedMs) * 2);
    const std::vector<float> gain = gains(heard, plain);
    for (const Level& level : c.levels) {
      EXPECT_NEAR(nearestReading(gain, frameAt(level.ms)), level.gain, 0.002) << level.ms << " ms";
    }
  }
}

TEST(EngineFade, ASoundEndingBeforeItsFadeEndsOnce) {
  DrivenRig rig(kRate);
  engine::Sound* sound = rig.open(fixturePath("engine-short.wav"));
  const engine::Channel channel = rig.play(sound);
  ASSERT_EQ(channel.fadeTo(0.0f, 2000, true), Result::Ok);
  rig.render(2500);
  const std::vector<engine::Event> events = rig.takeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, engine::Event::Kind::ChannelEnded);
  EXPECT_TRUE(events[0].channel == channel);
  std::uint32_t ms = 0;
  EXPECT_EQ(channel.getPosition(ms), Result::Ok);
  EXPECT_EQ(ms, 300u);
}

}  // namespace
