// The driven output: chosen by the program or the environment, it mixes
// only when the test asks, waits for slow decoders instead of running dry,
// and gives the same samples on every run.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using engine::Result;
using enginetest::Audio;
using enginetest::DrivenRig;
using enginetest::ScopedEnv;
using testing_support::fixturePath;

namespace {

TEST(EngineDriven, ChosenByTheProgramOrTheEnvironmentAndNoOtherOutputRenders) {
  std::vector<float> mixed;
  {
    const ScopedEnv output("TARNWICK_AUDIO_OUTPUT", nullptr);  // lifts the sandbox's silent output
    std::unique_ptr<engine::System> system;
    ASSERT_EQ(engine::System::create(system), Result::Ok);
    EXPECT_EQ(system->render(64, &mixed), Result::NotInitialised);
    ASSERT_EQ(system->setOutput(engine::OutputType::Driven), Result::Ok);
    ASSERT_EQ(system->init(4), Result::Ok);
    EXPECT_EQ(system->render(64, &mixed), Result::Ok);
    EXPECT_EQ(system->render(36, &mixed), Result::Ok);
    EXPECT_EQ(system->render(100, nullptr), Result::Ok);
    ASSERT_EQ(mixed.size(), 200u) << "stereo, appended";
    EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](float s) { return s == 0.0f; }));
    system->release();
    EXPECT_EQ(system->render(64, &mixed), Result::NotInitialised);
  }
  {
    const ScopedEnv output("TARNWICK_AUDIO_OUTPUT", "driven");
    std::unique_ptr<engine::System> system;
    ASSERT_EQ(engine::System::create(system), Result::Ok);
    ASSERT_EQ(system->setOutput(engine::OutputType::NoSound), Result::Ok);
    ASSERT_EQ(system->init(4), Result::Ok);
    EXPECT_EQ(system->render(64, &mixed), Result::Ok) << "the environment overrules the program";
  }
  std::unique_ptr<engine::System> silent;  // the sandbox's silent real-time output
  ASSERT_EQ(engine::System::create(silent), Result::Ok);
  ASSERT_EQ(silent->init(4), Result::Ok);
  EXPECT_EQ(silent->render(64, &mixed), Result::Unsupported);
  EXPECT_EQ(mixed.size(), 328u) << "nothing appended";
}

// Eight seconds asked for at once, right after a long MP3 was opened: the
// decoder is behind all the time, and each block waits for it. A single
// block mixed too early would leave silence in the sine.
TEST(EngineDriven, NeverRunsDryWhileTheDecoderIsBehind) {
  const Audio reference = enginetest::referenceDecode(fixturePath("engine-30s.mp3"));
  DrivenRig rig(44100);
  const engine::Channel channel = rig.play(rig.open(fixturePath("engine-30s.mp3")));
  rig.render(8000);
  const Audio heard = rig.mixed();
  ASSERT_EQ(heard.frames(), 8 * 44100);
  const long start = enginetest::firstSoundFrame(reference, 0, 1e-3f);
  EXPECT_EQ(enginetest::firstSoundFrame(heard, 0, 1e-3f), start);
  EXPECT_LT(enginetest::maxDifference(heard, start, reference, start, 8 * 44100 - start), 1e-5f);
  std::uint32_t ms = 0;
  EXPECT_EQ(channel.getPosition(ms), Result::Ok);
  EXPECT_EQ(ms, 8000u);
}

// Two channels, a resampled gapless join onto a sound still opening, a
// volume change, a fade, a seek and a pause, each between two renders of
// odd lengths.
std::vector<float> drivenSession() {
  DrivenRig rig(48000);
  engine::Sound* first = rig.open(fixturePath("tone-523.flac"));
  engine::Sound* queued = rig.open(fixturePath("tone-440.wav"), engine::mode::AccurateTime | engine::mode::NonBlocking);
  engine::Sound* noise = rig.open(fixturePath("engine-noise.ogg"));
  const engine::Channel channel = rig.play(first);
  EXPECT_EQ(channel.setNext(queued), Result::Ok);
  rig.render(37);
  rig.render(700);
  EXPECT_EQ(channel.setVolume(0.5f), Result::Ok);
  rig.render(263);
  const engine::Channel other = rig.play(noise);
  rig.render(200);
  EXPECT_EQ(other.fadeTo(0.1f, 400), Result::Ok);
  rig.render(300);
  EXPECT_EQ(channel.setPosition(2500), Result::Ok);
  rig.render(111);
  EXPECT_EQ(other.setPaused(true), Result::Ok);
  rig.render(250);
  EXPECT_EQ(other.setPaused(false), Result::Ok);
  rig.render(3000);
  engine::Sound* heard = nullptr;
  EXPECT_EQ(channel.getSound(heard), Result::Ok);
  EXPECT_EQ(heard, queued) << "the queued sound was reached";
  const Audio mixed = rig.mixed();
  return mixed.samples;
}

TEST(EngineDriven, SameSamplesOnEveryRun) {
  const std::vector<float> first = drivenSession();
  const std::vector<float> second = drivenSession();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_GT(testing_support::lastSoundFrame(Audio{48000, 2, first}), 48000 * 4);
  EXPECT_TRUE(first == second);
}

}  // namespace
