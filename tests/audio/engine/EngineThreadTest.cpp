// The scanner's thread opens and releases sounds while the GUI thread plays,
// seeks and fades and a third thread takes the events: nothing crashes,
// races (TSan) or leaks (ASan).

#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <thread>
#include <vector>

using engine::Result;
using testing_support::fixturePath;
namespace mode = engine::mode;

TEST(EngineThreads, OpenAndReleaseWhileAnotherThreadPlays) {
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(8), Result::Ok);
  const char* files[] = {"tone-440.wav", "tone-523.flac", "tone-587.mp3", "tone-698.ogg",
                         "tone-784.wma", "engine-short.wav", "tone-659-vbr.mp3"};
  std::atomic<bool> scanning{true};
  std::atomic<int> failures{0};
  std::thread scanner([&] {
    for (int i = 0; i < 500; ++i) {
      const std::uint32_t flags = (i % 3 == 0) ? mode::OpenOnly | mode::Stream
                                  : (i % 3 == 1) ? mode::OpenOnly | mode::AccurateTime
                                                 : mode::NonBlocking | mode::OpenOnly;
      engine::Sound* sound = nullptr;
      if (system->createStream(fixturePath(files[i % 7]), flags, sound) != Result::Ok) {
        ++failures;
        continue;
      }
      engine::SoundType type;
      std::uint32_t ms;
      int tags;
      sound->getType(type);
      sound->getLength(ms);
      sound->getNumTags(tags);
      sound->release();
    }
    scanning = false;
  });
  std::thread taker([&] {
    std::vector<engine::Event> events;
    while (scanning) {
      pollfd watch{system->eventDescriptor(), POLLIN, 0};
      poll(&watch, 1, 20);
      system->takeEvents(events);
      events.clear();
    }
  });
  int round = 0;
  while (scanning) {
    engine::Sound* sound = nullptr;
    ASSERT_EQ(system->createStream(fixturePath(files[round % 5]), mode::AccurateTime, sound), Result::Ok);
    engine::Channel channel;
    ASSERT_EQ(system->playSound(sound, round % 2 == 0, channel), Result::Ok);
    channel.setVolume(0.5f);
    channel.fadeTo(0.0f, 20, round % 4 == 1);
    channel.setPaused(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    channel.setPosition(1000);
    std::uint32_t ms;
    bool playing;
    channel.getPosition(ms);
    channel.isPlaying(playing);
    if (round % 3 == 0) channel.stop();
    sound->release();
    ++round;
  }
  scanner.join();
  taker.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(round, 0);
  EXPECT_EQ(system->release(), Result::Ok);
}

// The silent output rests while nothing plays and the decode thread sleeps
// while every ring is full or paused; each must come back for the next start,
// unpause and seek, and the rings must keep being topped up for longer than
// they hold.
TEST(EngineThreads, ResumesAfterRestingIdle) {
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  engine::Sound* sound = nullptr;
  ASSERT_EQ(system->createStream(fixturePath("engine-30s.mp3"), mode::AccurateTime, sound), Result::Ok);
  const auto positionAfter = [](engine::Channel& channel, int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::uint32_t position = 0;
    EXPECT_EQ(channel.getPosition(position), Result::Ok);
    return position;
  };
  // Longer than the 3 s of idle after which the output rests.
  const auto rest = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3500)); };

  engine::Channel channel;
  rest();  // nothing has played yet
  ASSERT_EQ(system->playSound(sound, false, channel), Result::Ok);
  EXPECT_GE(positionAfter(channel, 1500), 1000u);  // past the first ring's worth
  ASSERT_EQ(channel.stop(), Result::Ok);
  rest();
  ASSERT_EQ(system->playSound(sound, true, channel), Result::Ok);  // started paused
  EXPECT_EQ(positionAfter(channel, 300), 0u);
  rest();
  ASSERT_EQ(channel.setPaused(false), Result::Ok);
  const std::uint32_t unpaused = positionAfter(channel, 1500);
  EXPECT_GE(unpaused, 1000u);
  ASSERT_EQ(channel.setPaused(true), Result::Ok);
  const std::uint32_t held = positionAfter(channel, 100);
  rest();
  ASSERT_EQ(channel.setPosition(20000), Result::Ok);
  EXPECT_EQ(positionAfter(channel, 200), 20000u);  // seeking keeps the pause
  ASSERT_EQ(channel.setPaused(false), Result::Ok);
  EXPECT_GE(positionAfter(channel, 1500), 21000u);
  EXPECT_GE(held, unpaused);
  ASSERT_EQ(sound->release(), Result::Ok);
  EXPECT_EQ(system->release(), Result::Ok);
}
