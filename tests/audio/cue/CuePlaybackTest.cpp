// Tracks of a disc image played through the engine as sounds of their own
// (SoundRange), found from their locations: five tracks joined with setNext
// are the image, sample for sample; each reports its own length, position
// and markers; ranges the image cannot hold do not open.

#include "audio/cue/CueSheet.h"

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <cstdlib>

using engine::Result;
using enginetest::Audio;
using testing_support::fixturePath;

namespace {

// The fixture image's rate: the driven output runs at it, so nothing is
// resampled and what is heard can be compared with the image exactly.
constexpr int kRate = 44100;
constexpr long kImageFrames = 10 * kRate;

long framesAt(std::uint64_t sectors) { return static_cast<long>(sectors * kRate / 75); }

cue::CueTrackSource resolve(const std::string& location) {
  cue::CueTrackSource source;
  EXPECT_EQ(cue::resolveCueTrack(location, source), cue::CueResolve::Ok) << location;
  return source;
}

engine::Sound* openTrack(engine::System& system, const cue::CueTrackSource& track, std::uint32_t mode) {
  engine::Sound* sound = nullptr;
  EXPECT_EQ(system.createStream(track.imagePath, mode, engine::SoundRange{track.startSectors, track.endSectors}, sound),
            Result::Ok);
  return sound;
}

// The frame of `heard` where `image` from frame `from` begins (to within
// 1e-6 over 20 ms), searched within the first `within` frames; -1 if none.
long findImage(const Audio& heard, const Audio& image, long from, long searchFrom, long within) {
  for (long at = searchFrom; at < searchFrom + within; ++at)
    if (enginetest::maxDifference(heard, at, image, from, kRate / 50) < 1e-6f) return at;
  return -1;
}

struct Heard {
  long frame;           // frames mixed when read
  engine::Sound* sound;
  std::uint32_t ms;
};

TEST(CuePlayback, FiveTracksJoinedAreTheImageSampleForSample) {
  const Audio image = enginetest::referenceDecode(fixturePath("cue-image.flac"));
  ASSERT_EQ(image.frames(), kImageFrames);
  enginetest::DrivenRig rig(kRate);
  std::vector<cue::CueTrackSource> tracks;
  std::vector<engine::Sound*> sounds;
  for (int n = 1; n <= 5; ++n) {
    tracks.push_back(resolve(cue::cueTrackLocation(fixturePath("cue-image.flac"), n)));
    const std::uint32_t mode = engine::mode::AccurateTime | (n > 1 ? engine::mode::NonBlocking : 0);
    sounds.push_back(openTrack(rig.system(), tracks.back(), mode));
  }
  const engine::Channel channel = rig.play(sounds[0]);
  std::size_t queued = 0;
  ASSERT_EQ(channel.setNext(sounds[++queued]), Result::Ok);
  std::vector<long> started;  // frames mixed when each NextStarted was taken
  std::vector<Heard> reports;
  for (bool ended = false; !ended && rig.frames() < 2 * kImageFrames;) {
    rig.render(3);
    Heard now{rig.frames(), nullptr, 0};
    channel.getSound(now.sound, &now.ms);
    reports.push_back(now);
    for (const engine::Event& event : rig.takeEvents()) {
      if (event.kind == engine::Event::Kind::NextStarted) {
        EXPECT_EQ(event.sound, sounds[started.size() + 1]);
        started.push_back(rig.frames());
        if (queued + 1 < sounds.size()) {
          EXPECT_EQ(channel.setNext(sounds[++queued]), Result::Ok);
        }
      }
      ended |= event.kind == engine::Event::Kind::ChannelEnded;
    }
  }
  const Audio heard = rig.mixed();
  const long first = findImage(heard, image, 0, 0, 4096);
  ASSERT_GE(first, 0) << "the image's beginning is heard";
  EXPECT_LT(enginetest::maxDifference(heard, first, image, 0, kImageFrames), 1e-6f) << "every sample, in order";
  EXPECT_LT(enginetest::maxDifference(heard, first + kImageFrames, Audio{kRate, 2, std::vector<float>(2 * 2048)}, 0,
                                      std::min<long>(2048, heard.frames() - first - kImageFrames)),
            1e-6f)
      << "nothing after the image's end";

  // Each track took over at its mark (within the block the output mixes it
  // in, plus the 3 ms the test renders at a time).
  const long slack = 512 + kRate * 3 / 1000 + 1;
  ASSERT_EQ(started.size(), 4u);
  for (std::size_t i = 0; i < started.size(); ++i) {
    const long mark = first + framesAt(tracks[i + 1].startSectors);
    EXPECT_GE(started[i], mark) << "track " << i + 2;
    EXPECT_LE(started[i], mark + slack) << "track " << i + 2;
  }
  // Lengths and positions count within each track.
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const long end = tracks[i].endSectors ? framesAt(tracks[i].endSectors) : kImageFrames;
    std::uint32_t length = 0;
    ASSERT_EQ(sounds[i]->getLength(length), Result::Ok);
    EXPECT_EQ(length, static_cast<std::uint32_t>((end - framesAt(tracks[i].startSectors)) * 1000 / kRate)) << i;
  }
  for (const Heard& r : reports) {
    const std::size_t i = static_cast<std::size_t>(std::find(sounds.begin(), sounds.end(), r.sound) - sounds.begin());
    ASSERT_LT(i, sounds.size());
    const double expectedMs = (r.frame - first - framesAt(tracks[i].startSectors)) * 1000.0 / kRate;
    EXPECT_NEAR(r.ms, std::max(expectedMs, 0.0), 30.0) << "track " << i + 1 << " at frame " << r.frame;
  }
}

TEST(CuePlayback, SeekAndMarkerCountFromTheTracksStart) {
  const Audio image = enginetest::referenceDecode(fixturePath("cue-image.wav"));
  const cue::CueTrackSource track = resolve(fixturePath("cue-image.cue#3"));
  enginetest::DrivenRig rig(kRate);
  engine::Sound* sound = openTrack(rig.system(), track, engine::mode::AccurateTime);
  const engine::Channel channel = rig.play(sound);
  rig.render(100);
  ASSERT_EQ(channel.setPosition(500), Result::Ok);
  ASSERT_EQ(channel.setMarker(800), Result::Ok);
  const long seekedAt = rig.frames();
  long markerAt = -1;
  for (int i = 0; i < 200 && markerAt < 0; ++i) {
    rig.render(3);
    for (const engine::Event& event : rig.takeEvents())
      if (event.kind == engine::Event::Kind::MarkerReached) markerAt = rig.frames();
  }
  const Audio heard = rig.mixed();
  const long target = framesAt(track.startSectors) + kRate / 2;
  const long resumed = findImage(heard, image, target, seekedAt, 2048);
  ASSERT_GE(resumed, 0) << "after the jump the track's sample at 500 ms is heard";
  ASSERT_GE(markerAt, 0);
  EXPECT_NEAR(markerAt - resumed, 0.3 * kRate, 512 + kRate * 3 / 1000 + 1) << "the marker 300 ms after the jump";
}

TEST(CuePlayback, RangesTheImageCannotHold) {
  enginetest::DrivenRig rig(kRate);
  const struct {
    const char* name;
    engine::SoundRange range;
    std::uint32_t mode;
    Result result;
  } cases[] = {
      {"starts past the end", {75 * 20, 0}, engine::mode::Default, Result::FileBad},
      {"starts at the end", {75 * 10, 75 * 11}, engine::mode::OpenOnly, Result::FileBad},
      {"ends before it starts", {300, 200}, engine::mode::Default, Result::BadParameter},
  };
  for (const auto& c : cases) {
    engine::Sound* sound = nullptr;
    EXPECT_EQ(rig.system().createStream(fixturePath("cue-image.flac"), c.mode, c.range, sound), c.result) << c.name;
    EXPECT_EQ(sound, nullptr);
  }
  // An end past the image's end is the image's end.
  engine::SoundHandle last;
  ASSERT_EQ(rig.system().createStream(fixturePath("cue-image.wav"), engine::mode::AccurateTime,
                                      engine::SoundRange{75 * 9, 75 * 30}, last),
            Result::Ok);
  std::uint32_t ms = 0;
  ASSERT_EQ(last->getLength(ms), Result::Ok);
  EXPECT_EQ(ms, 1000u);
}

}  // namespace
