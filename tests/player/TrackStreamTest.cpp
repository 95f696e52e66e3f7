/*
 * Tests the bitrate a playback stream reports: rounding of size over length, the per-kind route
 * computeBitrate takes, and cue tracks. The first test calls estimateBitrateKbps directly with a
 * byte count and milliseconds. The others set a TrackStream's soundType and lengthMs before
 * computeBitrate reads the fixture at the given path, so both fields must be filled first.
 */
#include "TestSupport.h"
#include "audio/engine/decoders/ContainerLength.h"
#include "playback/TrackStream.h"

#include <gtest/gtest.h>

TEST(Bitrate, RoundsThenStepsDownToMultiplesOf8) {
  EXPECT_EQ(estimateBitrateKbps(4000000, 250000), 128);
  EXPECT_EQ(estimateBitrateKbps(4200000, 250000), 128);  // 134.4 -> 134 -> 128
  EXPECT_EQ(estimateBitrateKbps(3000000, 180000), 128);  // 133.3 -> 133 -> 128
  // 6000000 bytes over 250000 ms is exactly 192 kbit/s, already a multiple of 8, so nothing is
  // stepped down.
  EXPECT_EQ(estimateBitrateKbps(6000000, 250000), 192);
  // A zero length or a zero byte count gives 0.
  EXPECT_EQ(estimateBitrateKbps(1000, 0), 0);
  EXPECT_EQ(estimateBitrateKbps(0, 5000), 0);
}

// Uncompressed kinds from their format chunk (44.1 kHz stereo: 16 bits
// 1411 kbit/s, 32-bit float 2822), every other kind from size and length.
TEST(Bitrate, EveryKindOfFileHasOne) {
  const struct {
    const char* fixture;
    engine::SoundType type;
    std::uint32_t lengthMs;
    int kbps;
  } cases[] = {
      {"tone-440.wav", engine::SoundType::Wav, 3000, 1411},
      {"format-aiff.aiff", engine::SoundType::Aiff, 3000, 1411},
      {"format-aifc.aifc", engine::SoundType::Aiff, 3000, 2822},
      {"format-opus.opus", engine::SoundType::Opus, 3000, -1},
      {"format-ape.ape", engine::SoundType::Ape, 3000, -1},
      {"tone.mod", engine::SoundType::Mod, 10000, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TrackStream stream;
    stream.soundType = c.type;
    stream.lengthMs = c.lengthMs;
    const std::string path = testing_support::fixturePath(c.fixture);
    stream.computeBitrate(path.c_str());
    // A negative expected value marks kinds rated from size and length, where only a positive rate
    // is checked.
    if (c.kbps >= 0) {
      EXPECT_EQ(stream.bitrateKbps, c.kbps);
    } else {
      EXPECT_GT(stream.bitrateKbps, 0);
    }
  }
}

// A cue track's rate is its image's: the image's size over its whole length,
// not over the track's (the image as a whole has the same rate).
TEST(Bitrate, ACueTrackHasItsImagesRate) {
  const std::string image = testing_support::fixturePath("cue-image.flac");
  TrackStream whole;
  whole.soundType = engine::SoundType::Flac;
  // The whole image's container length gives the reference rate that the FLAC-addressed track must
  // match.
  whole.lengthMs = static_cast<std::uint32_t>(engine::exactContainerLength(image, engine::SoundType::Flac).ms());
  whole.computeBitrate(image.c_str());
  ASSERT_GT(whole.bitrateKbps, 0);
  for (const char* location : {"cue-image.flac#2", "cue-image.cue#4"}) {
    SCOPED_TRACE(location);
    const std::string path = testing_support::fixturePath(location);
    TrackStream track;
    track.soundType = std::string(location).find(".cue") != std::string::npos ? engine::SoundType::Wav
                                                                            : engine::SoundType::Flac;
    // A 2 s track length, far from the image's, must leave the rate unchanged.
    track.lengthMs = 2000;
    track.computeBitrate(path.c_str());
    if (track.soundType == engine::SoundType::Wav) {
      // A location naming the .cue sheet is typed as WAV, so it must equal the WAV image's PCM
      // bits per second divided by 1000.
      EXPECT_EQ(track.bitrateKbps, engine::pcmBitsPerSecond(testing_support::fixturePath("cue-image.wav"),
                                                             engine::SoundType::Wav) / 1000);
    } else {
      EXPECT_EQ(track.bitrateKbps, whole.bitrateKbps);
    }
  }
}
