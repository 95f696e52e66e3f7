#include "TestSupport.h"
#include "playback/TrackStream.h"

#include <gtest/gtest.h>

TEST(Bitrate, RoundsThenStepsDownToMultiplesOf8) {
  EXPECT_EQ(estimateBitrateKbps(4000000, 250000), 128);
  EXPECT_EQ(estimateBitrateKbps(4200000, 250000), 128);  // 134.4 -> 134 -> 128
  EXPECT_EQ(estimateBitrateKbps(3000000, 180000), 128);  // 133.3 -> 133 -> 128
  EXPECT_EQ(estimateBitrateKbps(6000000, 250000), 192);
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
    if (c.kbps >= 0) {
      EXPECT_EQ(stream.bitrateKbps, c.kbps);
    } else {
      EXPECT_GT(stream.bitrateKbps, 0);
    }
  }
}
