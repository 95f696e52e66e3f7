// Events: what the engine tells its user through the descriptor and
// takeEvents, in order and within a mixing block of the moment the listener
// reaches it; in the driven output (where the frame is exact), in the WAV
// writer and from the open worker.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using engine::Event;
using engine::Result;
using enginetest::DrivenRig;
using enginetest::readable;
using testing_support::fixturePath;

namespace {

constexpr std::uint32_t kQueuedMode = engine::mode::AccurateTime | engine::mode::NonBlocking;

// An event as taken, with the frames mixed by then and what the channel
// reported at that moment.
struct Taken {
  Event event;
  long frames;
  engine::Sound* heard;
  std::uint32_t ms;
  bool playing;
};

// Renders `chunkMs` at a time until `done` or `limitMs`, taking the events
// after each render.
std::vector<Taken> renderTaking(DrivenRig& rig, int chunkMs, int limitMs,
                                const std::function<bool(const std::vector<Taken>&)>& done) {
  std::vector<Taken> taken;
  for (int ms = 0; ms < limitMs && !done(taken); ms += chunkMs) {
    rig.render(chunkMs);
    for (const Event& event : rig.takeEvents()) {
      Taken t{event, rig.frames(), nullptr, 0, true};
      event.channel.getSound(t.heard, &t.ms);
      event.channel.isPlaying(t.playing);
      taken.push_back(t);
    }
  }
  return taken;
}

bool hasEnded(const std::vector<Taken>& taken) {
  for (const Taken& t : taken)
    if (t.event.kind == Event::Kind::ChannelEnded) return true;
  return false;
}

// tone-523.flac (3 s at 44.1 kHz) and tone-440.wav queued behind it while
// it still opens, mixed at 48 kHz: exactly 144,000 frames each.
TEST(EngineEvents, AGaplessPairReportsTheJoinAndTheEndInOrder) {
  DrivenRig rig(48000);
  engine::Sound* first = rig.open(fixturePath("tone-523.flac"));
  engine::Sound* second = rig.open(fixturePath("tone-440.wav"), kQueuedMode);
  const engine::Channel channel = rig.play(first);
  ASSERT_EQ(channel.setNext(second), Result::Ok);
  const std::vector<Taken> taken = renderTaking(rig, 10, 8000, hasEnded);

  std::vector<Taken> channelEvents;
  int opened = 0;
  for (const Taken& t : taken) {
    if (t.event.kind == Event::Kind::OpenFinished) {
      EXPECT_EQ(t.event.sound, second);
      EXPECT_FALSE(t.event.channel);
      ++opened;
    } else {
      channelEvents.push_back(t);
    }
  }
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(channelEvents.size(), 2u);
  const Taken& next = channelEvents[0];
  EXPECT_EQ(next.event.kind, Event::Kind::NextStarted);
  EXPECT_TRUE(next.event.channel == channel);
  EXPECT_EQ(next.event.sound, second);
  EXPECT_GT(next.frames, 144000);
  EXPECT_LE(next.frames, 144000 + 480) << "raised in the render that mixed the second sound's first frame";
  EXPECT_EQ(next.heard, second) << "the channel reports the sound it announced";
  EXPECT_LE(next.ms, 10u);
  EXPECT_TRUE(next.playing);

  const Taken& end = channelEvents[1];
  EXPECT_EQ(end.event.kind, Event::Kind::ChannelEnded);
  EXPECT_TRUE(end.event.channel == channel);
  EXPECT_EQ(end.event.sound, second);
  EXPECT_GE(end.frames, 288000);
  EXPECT_LT(end.frames, 288000 + 480);
  EXPECT_EQ(end.heard, second);
  EXPECT_EQ(end.ms, 3000u);
  EXPECT_FALSE(end.playing);
}

TEST(EngineEvents, ASingleSoundEndsOnceAndTheDescriptorTellsWhenToTake) {
  DrivenRig rig(44100);
  engine::Sound* sound = rig.open(fixturePath("engine-short.wav"));  // 0.3 s: 13,230 frames
  const engine::Channel channel = rig.play(sound);
  const int descriptor = rig.system().eventDescriptor();
  ASSERT_GE(descriptor, 0);
  while (rig.frames() < 13230) {
    EXPECT_FALSE(readable(descriptor)) << rig.frames();
    EXPECT_TRUE(rig.takeEvents().empty());
    rig.render(10);
  }
  EXPECT_TRUE(readable(descriptor));
  const std::vector<Event> events = rig.takeEvents();
  EXPECT_FALSE(readable(descriptor)) << "taking clears it";
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Event::Kind::ChannelEnded);
  EXPECT_TRUE(events[0].channel == channel);
  EXPECT_FALSE(events[0].channel != channel);
  EXPECT_EQ(events[0].sound, sound);
  std::uint32_t ms = 0;
  EXPECT_EQ(channel.getPosition(ms), Result::Ok);
  EXPECT_EQ(ms, 300u);
  rig.render(500);
  EXPECT_TRUE(rig.takeEvents().empty()) << "an ended channel says nothing more";
  EXPECT_FALSE(readable(descriptor));
}

// Each case plays engine-short.wav (0.3 s) and acts on it after 100 ms;
// then 1 s more is mixed.
TEST(EngineEvents, WhatEndsAChannelAndWhatReportsNothing) {
  const struct {
    const char* name;
    void (*act)(DrivenRig&, const engine::Channel&, engine::Sound*);
    bool ends;
  } cases[] = {
      {"paused", [](DrivenRig&, const engine::Channel& c, engine::Sound*) { c.setPaused(true); }, false},
      {"stopped", [](DrivenRig&, const engine::Channel& c, engine::Sound*) { c.stop(); }, false},
      {"its sound released", [](DrivenRig&, const engine::Channel&, engine::Sound* s) { s->release(); }, false},
      {"played again", [](DrivenRig& rig, const engine::Channel&, engine::Sound* s) { rig.play(s, true); }, false},
      {"seeked", [](DrivenRig&, const engine::Channel& c, engine::Sound*) { c.setPosition(50); }, true},
      {"left alone", [](DrivenRig&, const engine::Channel&, engine::Sound*) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrivenRig rig(44100);
    engine::Sound* sound = rig.open(fixturePath("engine-short.wav"));
    const engine::Channel channel = rig.play(sound);
    rig.render(100);
    c.act(rig, channel, sound);
    rig.render(1000);
    const std::vector<Event> channelEvents = rig.takeEvents();
    ASSERT_EQ(channelEvents.size(), c.ends ? 1u : 0u);
    if (c.ends) {
      EXPECT_EQ(channelEvents[0].kind, Event::Kind::ChannelEnded);
      EXPECT_TRUE(channelEvents[0].channel == channel);
      EXPECT_EQ(channelEvents[0].sound, sound);
    }
  }
}

// 640 channels end while nobody takes events, more than the output's queue
// holds: each is still reported, once.
TEST(EngineEvents, NoChannelEndIsLostWhenNobodyTakesEvents) {
  constexpr int kChannels = 64, kRounds = 10;
  DrivenRig rig(44100, kChannels);
  std::vector<engine::Sound*> sounds;
  for (int i = 0; i < kChannels; ++i) sounds.push_back(rig.open(fixturePath("engine-short.wav")));
  std::vector<engine::Channel> channels;
  for (int round = 0; round < kRounds; ++round) {
    for (engine::Sound* sound : sounds) channels.push_back(rig.play(sound));
    rig.render(400);
  }
  std::map<std::pair<const void*, int>, int> ended;  // by the channel's place in `channels`
  const std::vector<Event> events = rig.takeEvents();
  for (const Event& event : events) {
    ASSERT_EQ(event.kind, Event::Kind::ChannelEnded);
    int matches = 0;
    for (std::size_t i = 0; i < channels.size(); ++i)
      if (channels[i] == event.channel) ++ended[{event.sound, static_cast<int>(i)}], ++matches;
    EXPECT_EQ(matches, 1) << "names exactly one channel handed out";
  }
  EXPECT_EQ(events.size(), channels.size());
  EXPECT_EQ(ended.size(), channels.size()) << "every channel, once";
}

// The open worker's events: a good and a failing non-blocking open, and none
// for a sound released while its open was held up (it runs first, and the
// worker opens one after another).
TEST(EngineEvents, NonBlockingOpensReportWhenTheyFinish) {
  const std::string folder = testing_support::makeTempFolder("opens");
  const std::string stalled = folder + "/stalled.wav";
  testing_support::writeFile(stalled, testing_support::readFile(fixturePath("tone-440.wav")));
  const std::string broken = folder + "/broken.mp3";
  testing_support::writeFile(broken, std::string(4096, '\x55'));
  const testing_support::StalledOpen stall(stalled);
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  const int descriptor = system->eventDescriptor();
  ASSERT_GE(descriptor, 0) << "from create() on";
  ASSERT_EQ(system->init(4), Result::Ok);
  engine::Sound *held = nullptr, *good = nullptr, *bad = nullptr;
  ASSERT_EQ(system->createStream(stalled, kQueuedMode, held), Result::Ok);
  ASSERT_EQ(system->createStream(fixturePath("tone-523.flac"), kQueuedMode, good), Result::Ok);
  ASSERT_EQ(system->createStream(broken, kQueuedMode, bad), Result::Ok);
  ASSERT_EQ(held->release(), Result::Ok);

  std::vector<Event> events;
  while (events.size() < 2 && readable(descriptor, 20000)) system->takeEvents(events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].sound, good) << "in the order they finished";
  EXPECT_EQ(events[1].sound, bad);
  for (const Event& event : events) {
    EXPECT_EQ(event.kind, Event::Kind::OpenFinished);
    EXPECT_FALSE(event.channel);
  }
  engine::OpenState state;
  EXPECT_EQ(good->getOpenState(state), Result::Ok);
  EXPECT_EQ(state, engine::OpenState::Ready);
  EXPECT_NE(bad->getOpenState(state), Result::Ok);
  EXPECT_EQ(state, engine::OpenState::Error);
}

// In real time, through the WAV writer: the events come through the
// descriptor, and when each is taken the channel already reports what it
// says.
TEST(EngineEvents, TheWavWriterRaisesThemToo) {
  enginetest::WavRig rig(48000);
  engine::Sound* first = rig.open(fixturePath("engine-short.wav"));
  engine::Sound* second = rig.open(fixturePath("engine-short.wav"), kQueuedMode);
  engine::Channel channel;
  ASSERT_EQ(rig.system().playSound(first, false, channel), Result::Ok);
  ASSERT_EQ(channel.setNext(second), Result::Ok);
  std::vector<Event> events;
  while (readable(rig.system().eventDescriptor(), 20000)) {
    std::vector<Event> taken;
    rig.system().takeEvents(taken);
    for (const Event& event : taken) {
      if (event.kind == Event::Kind::OpenFinished) continue;
      events.push_back(event);
      engine::Sound* heard = nullptr;
      EXPECT_EQ(channel.getSound(heard), Result::Ok);
      EXPECT_EQ(heard, second);
      bool playing = true;
      channel.isPlaying(playing);
      if (event.kind == Event::Kind::ChannelEnded) {
        EXPECT_FALSE(playing);
      }
    }
    if (!events.empty() && events.back().kind == Event::Kind::ChannelEnded) break;
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Event::Kind::NextStarted);
  EXPECT_EQ(events[1].kind, Event::Kind::ChannelEnded);
  for (const Event& event : events) {
    EXPECT_TRUE(event.channel == channel);
    EXPECT_EQ(event.sound, second);
  }
  std::uint32_t ms = 0;
  EXPECT_EQ(channel.getPosition(ms), Result::Ok);
  EXPECT_EQ(ms, 300u);
  rig.finish();
}

}  // namespace
