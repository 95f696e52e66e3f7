// Gapless joins: sounds queued with Channel::setNext follow each other on one
// channel from the very next sample, heard in the real mixer's driven and
// WAV outputs; what the channel reports across a join; and everything that
// drops or keeps a queued sound.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using engine::Result;
using enginetest::Audio;
using enginetest::WavRig;
using testing_support::fixturePath;
using testing_support::waitUntil;

namespace {

constexpr int kRate = 48000;
constexpr std::uint32_t kQueuedMode = engine::mode::AccurateTime | engine::mode::NonBlocking;

using testing_support::lastSoundFrame;
using testing_support::longestSilenceSeconds;

// What the channel reported at one moment.
struct Report {
  engine::Sound* sound;
  std::uint32_t ms;
};

// Plays `paths` on one channel in the driven output, each queued (opened
// without blocking) as soon as the channel announces the one before it,
// until the last one ended. Fills `lengths` (ms, exact) and `reports` (read
// after every 3 ms mixed).
Audio playChained(const std::vector<std::string>& paths, std::vector<std::uint32_t>& lengths,
                  std::vector<engine::Sound*>& sounds, std::vector<Report>& reports) {
  enginetest::DrivenRig rig(kRate);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const bool midi = paths[i].size() > 4 && paths[i].compare(paths[i].size() - 4, 4, ".mid") == 0;
    std::uint32_t mode = i == 0 ? engine::mode::AccurateTime : kQueuedMode;
    if (midi) mode &= ~engine::mode::AccurateTime;
    sounds.push_back(rig.open(paths[i], mode));
  }
  const engine::Channel channel = rig.play(sounds[0]);
  std::size_t queued = 0;
  const auto queueAfter = [&](engine::Sound* heard) {
    if (queued + 1 < sounds.size() && heard == sounds[queued]) {
      EXPECT_EQ(channel.setNext(sounds[queued + 1]), Result::Ok) << paths[queued + 1];
      ++queued;
    }
  };
  queueAfter(sounds[0]);
  for (bool ended = false; !ended && rig.frames() < 60 * kRate;) {
    rig.render(3);
    Report report{nullptr, 0};
    channel.getSound(report.sound, &report.ms);
    reports.push_back(report);
    for (const engine::Event& event : rig.takeEvents()) {
      if (event.kind == engine::Event::Kind::NextStarted) queueAfter(event.sound);
      ended |= event.kind == engine::Event::Kind::ChannelEnded;
    }
  }
  for (engine::Sound* sound : sounds) {
    std::uint32_t ms = 0;
    EXPECT_EQ(sound->getLength(ms), Result::Ok);
    lengths.push_back(ms);
  }
  return rig.mixed();
}

// Each sound is reported in turn; within one the position only grows and
// stays within its length; each begins near 0.
void expectReportsInOrder(const std::vector<Report>& reports, const std::vector<engine::Sound*>& sounds,
                          const std::vector<std::uint32_t>& lengths) {
  std::size_t at = 0;
  std::uint32_t last = 0;
  for (const Report& r : reports) {
    if (r.sound != sounds[at]) {
      ASSERT_LT(at + 1, sounds.size());
      ASSERT_EQ(r.sound, sounds[at + 1]) << "sound " << at + 1 << " follows sound " << at;
      ++at;
      EXPECT_LT(r.ms, 100u) << "sound " << at << " reported from its beginning";
      last = 0;
    }
    EXPECT_GE(r.ms, last) << "sound " << at << " never goes back";
    EXPECT_LE(r.ms, lengths[at]) << "sound " << at << " never passes its length";
    last = r.ms;
  }
  EXPECT_EQ(at + 1, sounds.size()) << "every sound was reported";
}

// From the first sound to the last nothing is silent for more than 1 ms, and
// the sound lasts as long as the files' whole decodes (by the ffmpeg command
// line) together, within 5 ms.
// `seconds` is their length together when the command line's decodes are
// not it (it plays an MP4's padding).
void expectOneContinuousStream(const Audio& heard, const std::vector<std::string>& paths, double seconds = -1) {
  const long first = enginetest::firstSoundFrame(heard, 0, 1e-3f);
  const long last = lastSoundFrame(heard);
  ASSERT_GE(first, 0);
  EXPECT_LE(longestSilenceSeconds(heard, first, last), 0.001);
  double total = seconds;
  if (total < 0) {
    total = 0;
    for (const std::string& path : paths) total += enginetest::referenceDecode(path, kRate).seconds();
  }
  EXPECT_NEAR((last + 1 - first) / static_cast<double>(kRate), total, 0.005);
}

}  // namespace

TEST(EngineGapless, TracksOfEveryFormatAndRateJoinWithoutAGap) {
  const std::vector<std::string> paths = {
      fixturePath("tone-440.wav"),  fixturePath("gapless-660-48k.wav"), fixturePath("tone-523.flac"),
      fixturePath("tone-587.mp3"),  fixturePath("tone-698.ogg"),        fixturePath("tone-784.wma"),
      fixturePath("tone-659-vbr.mp3")};
  std::vector<std::uint32_t> lengths;
  std::vector<engine::Sound*> sounds;
  std::vector<Report> reports;
  const Audio heard = playChained(paths, lengths, sounds, reports);
  expectReportsInOrder(reports, sounds, lengths);
  expectOneContinuousStream(heard, paths);
}

// Every further kind between MP3 and FLAC tracks, each 3.000 s long. Raw
// AAC is not among them: nothing in ADTS frames names the encoder's priming
// and padding, so its own silence at either end is heard.
TEST(EngineGapless, FurtherKindsJoinMp3AndFlacWithoutAGap) {
  const char* const chain[] = {"tone-587.mp3",      "format-opus.opus",  "tone-523.flac",   "format-aac.m4a",
                               "tone-587.mp3",      "format-alac.m4a",   "format-flac.oga", "format-smpb.m4a",
                               "format-ape.ape",    "tone-523.flac",     "format-wavpack.wv",
                               "format-aiff.aiff",  "tone-587.mp3"};
  std::vector<std::string> paths;
  for (const char* name : chain) paths.push_back(fixturePath(name));
  std::vector<std::uint32_t> lengths;
  std::vector<engine::Sound*> sounds;
  std::vector<Report> reports;
  const Audio heard = playChained(paths, lengths, sounds, reports);
  expectReportsInOrder(reports, sounds, lengths);
  expectOneContinuousStream(heard, paths, 3.0 * paths.size());
}

TEST(EngineGapless, AnAlbumRippedToMp3PlaysAsOneSine) {
  const std::vector<std::string> paths = {fixturePath("gapless-album-1.mp3"), fixturePath("gapless-album-2.mp3"),
                                          fixturePath("gapless-album-3.mp3")};
  std::vector<std::uint32_t> lengths;
  std::vector<engine::Sound*> sounds;
  std::vector<Report> reports;
  const Audio heard = playChained(paths, lengths, sounds, reports);
  for (std::uint32_t ms : lengths) EXPECT_EQ(ms, 2000u) << "encoder delay and padding removed";
  expectOneContinuousStream(heard, paths);
  // At each cut the sine goes on in phase: a gap or an overlap of even a few
  // samples would leave a click that the tone's level over the cut misses
  // but the largest step between neighbouring samples does not.
  const long first = enginetest::firstSoundFrame(heard, 0, 1e-3f);
  const float steepest = 0.125f * 2.0f * static_cast<float>(M_PI) * 440.0f / kRate;
  for (int cut = 1; cut <= 2; ++cut) {
    const long at = first + static_cast<long>(cut) * 2 * kRate;
    float step = 0;
    for (long f = at - 200; f < at + 200; ++f)
      step = std::max(step, std::fabs(heard.samples[(f + 1) * 2] - heard.samples[f * 2]));
    EXPECT_LT(step, 1.5f * steepest) << "cut " << cut;
  }
}

TEST(EngineGapless, MidiAndModulesFollowInTurn) {
  const std::vector<std::string> paths = {fixturePath("tone.mod"), fixturePath("tone.mid"), fixturePath("tone.xm"),
                                          fixturePath("tone-440.wav")};
  std::vector<std::uint32_t> lengths;
  std::vector<engine::Sound*> sounds;
  std::vector<Report> reports;
  const Audio heard = playChained(paths, lengths, sounds, reports);
  expectReportsInOrder(reports, sounds, lengths);
  // The last track's tone begins where the ones before it add up to.
  const long first = enginetest::firstSoundFrame(heard, 0, 1e-3f);
  double before = 0;
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i) before += lengths[i] / 1000.0;
  const double toneStart = first / static_cast<double>(kRate) + before;
  const double full = testing_support::toneLevel(enginetest::referenceDecode(fixturePath("tone-440.wav"), kRate), 440,
                                                 0.5, 1.0);
  EXPECT_NEAR(testing_support::toneLevel(heard, 440, toneStart + 0.05, toneStart + 2.9), full, 0.1 * full);
}

// The queue under each command, heard in the output: tone-440.wav (3 s) is
// queued after tone-523.flac (3 s), then `act` runs once the first has
// played `atMs`.
TEST(EngineGapless, CommandsKeepOrDropTheQueuedSound) {
  const struct {
    const char* name;
    int atMs;
    void (*act)(const engine::Channel&, engine::Sound*& queued);
    bool followed;    // the queued tone is heard, right after the first
    double heardSeconds;  // sound from the first sample to the last
  } cases[] = {
      {"dropped long before the end", 1500, [](const engine::Channel& c, engine::Sound*&) { c.clearNext(); }, false,
       3.0},
      {"dropped after decoding moved on to it", 2650,
       [](const engine::Channel& c, engine::Sound*&) { c.clearNext(); }, false, 3.0},
      {"released while queued", 2000,
       [](const engine::Channel&, engine::Sound*& q) {
         q->release();
         q = nullptr;
       },
       false, 3.0},
      {"seek near the end keeps it", 1000, [](const engine::Channel& c, engine::Sound*&) { c.setPosition(2700); },
       true, 1.0 + 0.3 + 3.0},
      {"pause across the end keeps it", 2900,
       [](const engine::Channel& c, engine::Sound*&) {
         c.setPaused(true);
         std::this_thread::sleep_for(std::chrono::milliseconds(400));
         c.setPaused(false);
       },
       true, 6.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WavRig rig(kRate);
    engine::Sound* first = rig.open(fixturePath("tone-523.flac"));
    engine::Sound* queued = rig.open(fixturePath("tone-440.wav"), kQueuedMode);
    engine::Channel channel;
    ASSERT_EQ(rig.system().playSound(first, false, channel), Result::Ok);
    ASSERT_EQ(channel.setNext(queued), Result::Ok);
    EXPECT_EQ(channel.setNext(queued), Result::NotReady) << "one queued sound at a time";
    std::uint32_t ms = 0;
    ASSERT_TRUE(waitUntil([&] { return channel.getPosition(ms) == Result::Ok && ms >= static_cast<std::uint32_t>(c.atMs); }, 10));
    c.act(channel, queued);
    bool playing = true;
    ASSERT_TRUE(waitUntil([&] { return channel.isPlaying(playing) == Result::Ok && !playing; }, 15));
    engine::Sound* last = nullptr;
    channel.getSound(last);
    EXPECT_EQ(last, c.followed ? queued : first);
    const Audio heard = rig.finish();
    const long start = enginetest::firstSoundFrame(heard, 0, 1e-3f);
    const long end = lastSoundFrame(heard);
    ASSERT_GE(start, 0);
    const bool paused = c.heardSeconds > 5;
    // A seek or a pause lands within the output's latency of when it was asked.
    EXPECT_NEAR((end + 1 - start) / static_cast<double>(kRate), c.heardSeconds + (paused ? 0.4 : 0),
                c.followed ? 0.1 : 0.05);
    const double tail = end / static_cast<double>(kRate);
    EXPECT_EQ(testing_support::toneLevel(heard, 440, tail - 0.5, tail - 0.1) > 0.05, c.followed);
    // The join itself: the last 3.2 s (after a seek's own refill).
    if (c.followed && !paused) {
      EXPECT_LE(longestSilenceSeconds(heard, end - static_cast<long>(3.2 * kRate), end), 0.001);
    }
  }
}

TEST(EngineGapless, AQueuedSoundThatIsLateOrFailsNeverBreaksTheChannel) {
  // The stalled open holds the open worker, so the broken file queued behind
  // it is still opening when the playing sound ends.
  const std::string folder = testing_support::makeTempFolder("gapless");
  const std::string broken = folder + "/broken.mp3";
  testing_support::writeFile(broken, std::string(4096, '\x55'));
  const std::string stalled = folder + "/stalled.wav";
  testing_support::writeFile(stalled, testing_support::readFile(fixturePath("tone-440.wav")));
  const testing_support::StalledOpen stall(stalled);
  WavRig rig(kRate);
  engine::Sound* shortSound = rig.open(fixturePath("engine-short.wav"));
  engine::Sound* holder = rig.open(stalled, kQueuedMode);
  engine::Sound* bad = rig.open(broken, kQueuedMode);
  engine::Channel channel;
  ASSERT_EQ(rig.system().playSound(shortSound, false, channel), Result::Ok);
  ASSERT_EQ(channel.setNext(bad), Result::Ok);

  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  bool playing = false;
  EXPECT_EQ(channel.isPlaying(playing), Result::Ok);
  EXPECT_TRUE(playing) << "waits, silent, for the queued sound";
  std::uint32_t ms = 0;
  EXPECT_EQ(channel.getPosition(ms), Result::Ok);
  EXPECT_EQ(ms, 300u);

  std::vector<engine::Event> events;
  rig.system().takeEvents(events);
  EXPECT_TRUE(events.empty()) << "nothing ended or finished opening yet";
  holder->release();  // the worker goes on to the broken file, which fails
  EXPECT_TRUE(waitUntil([&] { return channel.isPlaying(playing) == Result::Ok && !playing; }, 10))
      << "ends as if nothing were queued";
  EXPECT_TRUE(waitUntil([&] { rig.system().takeEvents(events); return events.size() == 2; }, 10));
  ASSERT_EQ(events.size(), 2u) << "the broken open finishing and the channel's end, in either order";
  for (const engine::Event& event : events) {
    const bool ended = event.kind == engine::Event::Kind::ChannelEnded;
    EXPECT_EQ(event.sound, ended ? shortSound : bad);
    EXPECT_TRUE(ended ? event.channel == channel : !event.channel);
  }
  EXPECT_NE(events[0].kind, events[1].kind);
  engine::Sound* heard = nullptr;
  EXPECT_EQ(channel.getSound(heard), Result::Ok);
  EXPECT_EQ(heard, shortSound);
  engine::Sound* good = rig.open(fixturePath("tone-440.wav"));
  EXPECT_EQ(channel.setNext(good), Result::InvalidHandle) << "an ended channel takes no queue";
  EXPECT_NE(channel.setNext(bad), Result::Ok) << "a failed open is refused";
  const Audio output = rig.finish();
  EXPECT_NEAR((lastSoundFrame(output) + 1 - enginetest::firstSoundFrame(output, 0, 1e-3f)) / double(kRate), 0.3, 0.002);
}
