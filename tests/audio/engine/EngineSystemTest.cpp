// The system object: version, result texts, drivers (through the test
// variables), settings before init, the failing speaker mode.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <chrono>
#include <string>
#include <thread>

using engine::Result;
using enginetest::ScopedEnv;

namespace {

// Exercises the system object around init: version and result texts, the driver list read from the
// fake-driver variable, a speaker mode that init refuses until stereo is chosen, settings that
// shape a WAV output file, and a fixture whose SDL dummy device pulls the mix in real time. Each
// test builds its own system, and ScopedEnv values are set before it is created and restored when
// they go out of scope. The device tests count the entries in /proc/self/task to see the device's
// thread end while the mixer is idle and return when it plays again.
TEST(EngineSystem, VersionAndResultTexts) {
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  std::uint32_t version = 0;
  EXPECT_EQ(system->getVersion(version), Result::Ok);
  EXPECT_EQ(version, engine::kVersion);
  EXPECT_GE(engine::kVersion, engine::kMinimumVersion);
  EXPECT_STREQ(engine::resultText(Result::Ok), "No errors.");
  EXPECT_STREQ(engine::resultText(Result::FileNotFound), "File not found.");
  // Every code from 0 up to Count_ must have a text of its own, while Count_ itself, negatives and
  // large values all fall back to the unknown text, so resultText must range-check any int it is
  // given.
  for (int code = 0; code < static_cast<int>(Result::Count_); ++code)
    EXPECT_STRNE(engine::resultText(code), "Unknown error.") << code;
  EXPECT_STREQ(engine::resultText(static_cast<int>(Result::Count_)), "Unknown error.");
  EXPECT_STREQ(engine::resultText(-1), "Unknown error.");
  EXPECT_STREQ(engine::resultText(100000), "Unknown error.");
}

TEST(EngineSystem, FakeDriverList) {
  // The third value shows the format: ';' separates drivers and '|' adds flags to a name, so "Card
  // A|emulated|5.1;Card B" gives two drivers, the first emulated with a 5.1 speaker mode.
  const struct {
    const char* value;
    int count;
    std::string firstName;
    bool emulated;
    engine::SpeakerMode mode;
  } cases[] = {
      {"", 0, "", false, engine::SpeakerMode::Stereo},
      {"SigmaTel Audio", 1, "SigmaTel Audio", false, engine::SpeakerMode::Stereo},
      {"Card A|emulated|5.1;Card B", 2, "Card A", true, engine::SpeakerMode::FivePointOne},
  };
  for (const auto& c : cases) {
    // Set before the system is created and restored at the end of each iteration, so every case
    // starts from its own list.
    ScopedEnv fake("TARNWICK_AUDIO_FAKE_DRIVERS", c.value);
    std::unique_ptr<engine::System> system;
    ASSERT_EQ(engine::System::create(system), Result::Ok);
    int count = -1;
    EXPECT_EQ(system->getNumDrivers(count), Result::Ok);
    EXPECT_EQ(count, c.count) << c.value;
    std::string name;
    engine::DriverCaps caps;
    if (c.count == 0) {
      // An empty value gives no drivers, so even index 0 is a bad parameter.
      EXPECT_EQ(system->getDriverInfo(0, name), Result::BadParameter);
      // No device: the output is silent and playback still works.
      EXPECT_EQ(system->init(8), Result::Ok);
      continue;
    }
    EXPECT_EQ(system->getDriverInfo(0, name), Result::Ok);
    EXPECT_EQ(name, c.firstName);
    EXPECT_EQ(system->getDriverCaps(0, caps), Result::Ok);
    EXPECT_EQ(caps.hardwareEmulated, c.emulated);
    EXPECT_EQ(caps.speakerMode, c.mode);
  }
}

// The variable marks 5.1 as the mode init refuses; the failed init returns OutputCreateBuffer but
// leaves the system uninitialised, so the mode can still be changed and a second init with stereo
// succeeds.
TEST(EngineSystem, RefusedSpeakerModeThenStereo) {
  ScopedEnv fail("TARNWICK_AUDIO_FAIL_SPEAKERMODE", "5.1");
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  EXPECT_EQ(system->setSpeakerMode(engine::SpeakerMode::FivePointOne), Result::Ok);
  EXPECT_EQ(system->init(8), Result::OutputCreateBuffer);
  EXPECT_EQ(system->setSpeakerMode(engine::SpeakerMode::Stereo), Result::Ok);
  EXPECT_EQ(system->init(8), Result::Ok);
  // Once initialised, a further init and any later setting return AlreadyInitialised instead of
  // changing the running system.
  EXPECT_EQ(system->init(8), Result::AlreadyInitialised);
  EXPECT_EQ(system->setSpeakerMode(engine::SpeakerMode::Mono), Result::AlreadyInitialised);
  EXPECT_EQ(system->setDSPBufferSize(1024, 10), Result::AlreadyInitialised);
  EXPECT_EQ(system->release(), Result::Ok);
  // A second release still returns Ok.
  EXPECT_EQ(system->release(), Result::Ok);
}

// The wav: output variable wins over the NoSound chosen by setOutput, since a file is still
// written; its header then shows which settings reached the output.
TEST(EngineSystem, SettingsShapeTheOutput) {
  const std::string wav = testing_support::makeTempFolder("fmt") + "/out.wav";
  ScopedEnv output("TARNWICK_AUDIO_OUTPUT", ("wav:" + wav).c_str());
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  EXPECT_EQ(system->setOutput(engine::OutputType::NoSound), Result::Ok);
  EXPECT_EQ(system->setSpeakerMode(engine::SpeakerMode::Quad), Result::Ok);
  EXPECT_EQ(system->setDSPBufferSize(1024, 10), Result::Ok);
  // A buffer length of 1 is refused, while 1024 is accepted.
  EXPECT_EQ(system->setDSPBufferSize(1, 10), Result::BadParameter);
  EXPECT_EQ(system->setSoftwareFormat(32000, engine::SampleFormat::Pcm16, 0, 0, engine::Resampler::Linear),
            Result::Ok);
  engine::Sound* sound = nullptr;
  // Streams need an initialised system, so createStream before init fails with NotInitialised.
  EXPECT_EQ(system->createStream(testing_support::fixturePath("tone-440.wav"), 0, sound), Result::NotInitialised);
  ASSERT_EQ(system->init(4), Result::Ok);
  EXPECT_EQ(system->outputRate(), 32000);
  // Released before reading so the file is complete.
  system->release();
  const std::string bytes = testing_support::readFile(wav);
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // Offsets follow the standard 44-byte WAV header: format code at 20, channel count at 22, bits
  // per sample at 34; Quad gives 4 channels and Pcm16 gives 16 bits.
  EXPECT_EQ(static_cast<unsigned char>(bytes[20]), 1);   // PCM
  EXPECT_EQ(static_cast<unsigned char>(bytes[22]), 4);   // quad
  EXPECT_EQ(static_cast<unsigned char>(bytes[34]), 16);  // bits
}

}  // namespace

namespace {

// The device output, with SDL's own dummy driver standing in for a sound
// card: the device's callback pulls the mix in real time.
class SdlDevice : public ::testing::Test {
 protected:
  // Runs after the ScopedEnv members are built, so create and init see the sdl output, SDL's dummy
  // driver and a one-entry fake driver list.
  void SetUp() override {
    ASSERT_EQ(engine::System::create(system), Result::Ok);
    ASSERT_EQ(system->init(4), Result::Ok);
  }
  // Guarded because a failing create in SetUp may leave the pointer empty.
  void TearDown() override {
    if (system) {
      EXPECT_EQ(system->release(), Result::Ok);
    }
  }
  engine::Sound* open(const char* fixture) {
    engine::Sound* sound = nullptr;
    EXPECT_EQ(system->createStream(testing_support::fixturePath(fixture), engine::mode::AccurateTime, sound),
              Result::Ok);
    return sound;
  }

  // Declared before system, so they are destroyed after it and the variables stay set while the
  // system exists.
  ScopedEnv output{"TARNWICK_AUDIO_OUTPUT", "sdl"};
  ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
  ScopedEnv fake{"TARNWICK_AUDIO_FAKE_DRIVERS", "SDL dummy"};
  std::unique_ptr<engine::System> system;
};

// The 0.3 s sound is played out through the device, whose callback raises
// the end.
TEST_F(SdlDevice, OutputPullsTheMixAndRaisesItsEnd) {
  EXPECT_GT(system->outputRate(), 0);
  engine::Sound* sound = open("engine-short.wav");
  ASSERT_NE(sound, nullptr);
  engine::Channel channel;
  ASSERT_EQ(system->playSound(sound, false, channel), Result::Ok);
  // Each poll waits up to 10 s; if one times out the loop ends with events empty and the size
  // check fails.
  std::vector<engine::Event> events;
  while (events.empty() && enginetest::readable(system->eventDescriptor(), 10000)) system->takeEvents(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, engine::Event::Kind::ChannelEnded);
  EXPECT_TRUE(events[0].channel == channel);
  bool playing = true;
  EXPECT_EQ(channel.isPlaying(playing), Result::Ok);
  EXPECT_FALSE(playing);
  std::uint32_t ms = 0;
  EXPECT_EQ(channel.getPosition(ms), Result::Ok);
  // The position rests at the sound's 300 ms length.
  EXPECT_EQ(ms, 300u);
}

// How many threads this process has.
int threadCount() {
  // Each entry under /proc/self/task is one thread; the "." and ".." entries are skipped by their
  // leading dot, and -1 means the directory could not be opened.
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// An idle mixer lets the device go (its thread ends) and opens it again for
// the next start or unpause, which then play on.
TEST_F(SdlDevice, RestsWhileIdleAndComesBack) {
  engine::Sound* sound = open("engine-30s.mp3");
  ASSERT_NE(sound, nullptr);
  // Polls every 20 ms for at most ms milliseconds and then checks once more, so a condition met at
  // the last moment still counts; 5000 allows 250 polls.
  const auto waitFor = [](const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms / 20 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  const auto position = [](engine::Channel& channel) {
    std::uint32_t ms = 0;
    // The result is ignored, so ms stays 0 if getPosition fails.
    channel.getPosition(ms);
    return ms;
  };
  // Nothing has played yet: after a while the device's thread is gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  // Taken after more than 4 s of idle, when the device is resting; playing must add exactly one
  // thread to it.
  const int resting = threadCount();

  engine::Channel channel;
  ASSERT_EQ(system->playSound(sound, false, channel), Result::Ok);
  EXPECT_TRUE(waitFor([&] { return position(channel) >= 1000; }, 5000)) << position(channel);
  EXPECT_EQ(threadCount(), resting + 1) << "playing: the device's thread runs";
  ASSERT_EQ(channel.setPaused(true), Result::Ok);
  // Pausing the only channel leaves the mixer idle, so the device thread must end within 6 s.
  EXPECT_TRUE(waitFor([&] { return threadCount() == resting; }, 6000)) << "paused: the device rests";
  const std::uint32_t held = position(channel);
  ASSERT_EQ(channel.setPaused(false), Result::Ok);
  // After unpausing, the position must move a full second past where the pause held it.
  EXPECT_TRUE(waitFor([&] { return position(channel) >= held + 1000; }, 5000)) << position(channel);
  ASSERT_EQ(channel.stop(), Result::Ok);
  EXPECT_TRUE(waitFor([&] { return threadCount() == resting; }, 6000)) << "stopped: the device rests";
  // Reuses channel for a new start, checking that the device opens again after a stop.
  ASSERT_EQ(system->playSound(sound, false, channel), Result::Ok);
  EXPECT_TRUE(waitFor([&] { return position(channel) >= 500; }, 5000)) << position(channel);
}

}  // namespace
