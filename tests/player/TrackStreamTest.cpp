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
