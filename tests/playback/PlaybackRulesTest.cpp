// The playback rules, measured in the driven output: starting, pausing,
// stopping, moving on at a track's end, the end of the list, and what the
// front ends and the library are told.

#include "PlaybackDriver.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace playback_test;

namespace {

const std::string kA = "play-660-6s.wav";
const std::string kB = "play-880-6s.wav";

}  // namespace

TEST(PlaybackRules, PlayCountsOnceAndTheEndOfTheListStopsOnTheLastTrack) {
  PlaybackDriver d;
  d.load({fixturePath(kA), fixturePath(kB)}, 0);
  EXPECT_EQ(d.playback().state(), PlayState::Stopped);
  EXPECT_TRUE(d.playback().loadedTrack().loaded);
  d.playback().togglePause();
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  d.render(12.5);
  // The second track followed the first without a gap and ended the list.
  EXPECT_EQ(d.playlist().playingIndex(), 1);
  EXPECT_EQ(d.playback().state(), PlayState::Stopped);
  const Audio heard = d.output();
  const double full = fixtureLevel(kB, 880);
  EXPECT_NEAR(toneLevel(heard, 880, 7.0, 11.0), full, 0.1 * full);
  EXPECT_LT(rmsLevel(heard, 12.1, 12.5), 1e-4) << "silence after the end";
  int plays = 0;
  for (const Recorded& r : d.recorded) plays += r.playedAt != 0;
  EXPECT_EQ(plays, 2) << "one play per track";
  // Play again starts the last track from its beginning.
  d.playback().togglePause();
  EXPECT_EQ(d.playback().state(), PlayState::Playing);
  EXPECT_EQ(d.playback().positionMs(), 0u);
}
