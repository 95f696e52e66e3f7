// Tracks of a disc image (scripts/fixtures/gen-cue) as playlist entries:
// one plays its range of the image, with position and length its own; two
// in a row play the image unbroken; an entry whose image or sheet is gone is
// passed over. The image is a chirp whose pitch tells where in it the output
// is: in the first channel 300 + 120 t Hz at t seconds of the image.

#include "PlaybackDriver.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace testing_support;
using namespace playback_test;

namespace {

constexpr double kBlock = PlaybackDriver::kBlockSeconds;
// Tracks 2 and 3 of the fixture: [2:10, 4:33) and [4:33, 6:40) in CD frames.
constexpr double kTrack2Start = 160 / 75.0;
constexpr double kTrack3Start = 333 / 75.0;
constexpr double kTrack3End = 490 / 75.0;

double chirpAt(double imageSeconds) { return 300 + 120 * imageSeconds; }

// The output over 50 ms from `outputSeconds` is the image from
// `imageSeconds`: its chirp's pitch there, and not the pitch of half a
// second off (where a track's pregap begins, say).
void expectImageAt(const Audio& heard, double outputSeconds, double imageSeconds) {
  const double at = toneLevel(heard, chirpAt(imageSeconds + 0.025), outputSeconds, outputSeconds + 0.05);
  const double before = toneLevel(heard, chirpAt(imageSeconds - 0.475), outputSeconds, outputSeconds + 0.05);
  const double after = toneLevel(heard, chirpAt(imageSeconds + 0.525), outputSeconds, outputSeconds + 0.05);
  EXPECT_GT(at, 0.15) << "image at " << imageSeconds << " s";
  EXPECT_LT(std::max(before, after), at / 4) << "image at " << imageSeconds << " s";
}

std::string location(int number) { return fixturePath("cue-image.flac") + "#" + std::to_string(number); }

}  // namespace

TEST(PlaybackCue, ATrackPlaysItsRangeOfTheImageAsATrackOfItsOwn) {
  PlaybackDriver d;
  d.load({location(2)}, 0);
  d.playback().togglePause();
  const double pressed = d.now();
  const LoadedTrack& track = d.playback().loadedTrack();
  EXPECT_EQ(track.lengthMs, 2306u);
  EXPECT_STREQ(track.title.text(), "Fixture Band - Two");
  EXPECT_STREQ(track.album.text(), "Fixture Disc");  // the image has no album tag: the sheet's title
  d.render(1.0);
  EXPECT_NEAR(d.playback().positionMs(), 1000, 1000 * kBlock + 1);
  ASSERT_TRUE(d.renderUntil([&] { return d.playback().state() == PlayState::Stopped; }, 4.0));
  EXPECT_TRUE(d.recorded.empty()) << "the library keeps no cue tracks";

  const Audio heard = d.output();
  const double first = firstSoundSeconds(heard, pressed);
  const double last = static_cast<double>(lastSoundFrame(heard)) / heard.rate;
  EXPECT_LE(first - pressed, 1.0 / heard.rate);
  EXPECT_NEAR(last - first, kTrack3Start - kTrack2Start, 0.002);
  expectImageAt(heard, first, kTrack2Start);
  expectImageAt(heard, first + 2.0, kTrack2Start + 2.0);
}

TEST(PlaybackCue, TheNextTrackOfTheImageFollowsWithoutAGap) {
  PlaybackDriver d;
  d.load({location(2), location(3)}, 0);
  d.playback().togglePause();
  const double pressed = d.now();
  double switchedAt = -1;
  std::string titleThen;
  d.renderUntil(
      [&] {
        if (switchedAt < 0 && d.playlist().playingIndex() == 1) {
          switchedAt = d.now();
          titleThen = d.playback().loadedTrack().title.text();
        }
        return d.playback().state() == PlayState::Stopped;
      },
      8.0);
  ASSERT_EQ(d.playback().state(), PlayState::Stopped);

  const Audio heard = d.output();
  const long first = firstSoundFrame(heard, static_cast<long>(pressed * heard.rate));
  const long last = lastSoundFrame(heard);
  EXPECT_LE(longestSilenceSeconds(heard, first, last), 0.001);
  EXPECT_NEAR(static_cast<double>(last + 1 - first) / heard.rate, kTrack3End - kTrack2Start, 0.002);
  // The entry changes in the block that reached the join.
  const double join = static_cast<double>(first) / heard.rate + kTrack3Start - kTrack2Start;
  EXPECT_GE(switchedAt, join - 0.001);
  EXPECT_LE(switchedAt, join + kBlock + 0.001);
  EXPECT_EQ(titleThen, "Guest - Three");
  expectImageAt(heard, join - 0.06, kTrack3Start - 0.06);
  expectImageAt(heard, join + 0.01, kTrack3Start + 0.01);
}

TEST(PlaybackCue, ATrackWhoseImageOrSheetIsGoneIsPassedOver) {
  const std::string root = makeTempFolder("cuegone");
  ASSERT_TRUE(writeFile(root + "/disc.cue", readFile(fixturePath("cue-image.cue"))));  // its image is not there
  const std::string song = root + "/song.wav";
  ASSERT_TRUE(writeFile(song, readFile(fixturePath("tone-440.wav"))));
  for (const std::string& gone : {root + "/disc.cue#2", root + "/gone.cue#2"}) {
    SCOPED_TRACE(gone);
    PlaybackDriver d;
    // As a playlist kept it: the entry was added while its files were there.
    d.playlist().append("Band - Two", 2, gone.c_str());
    d.playlist().orderAppended(1, -1);
    d.playback().addPaths({song}, -1);
    d.finishAdds();
    d.playback().playEntry(0);
    ASSERT_EQ(d.playlist().count(), 1) << "a deleted entry leaves the list";
    EXPECT_EQ(d.playlist().playingIndex(), 0);
    EXPECT_EQ(d.playback().state(), PlayState::Playing);
    EXPECT_EQ(d.playback().loadedTrack().path, song.c_str());
  }
}
