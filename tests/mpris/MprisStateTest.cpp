// The media controls' plain rules: which property changes are announced,
// when the position counts as a jump, file URIs both ways, the volume and
// seek arithmetic at their limits.

#include "mpris/MprisState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The baseline every test varies: playing entry 4 with a length of 180 s, where only the position
// is a parameter.
MprisState playing(std::int64_t positionUs) {
  MprisState state;
  state.playbackStatus = "Playing";
  state.hasTrack = true;
  state.track.entryId = 4;
  state.track.path = "/music/a.flac";
  state.track.lengthUs = 180000000;
  state.positionUs = positionUs;
  return state;
}

}  // namespace

TEST(MprisState, EachChangedFieldNamesItsPropertyAndThePositionNone) {
  const MprisState before = playing(1000000);
  // Only the position differs, 1 s against 90 s, and the list is empty: position changes are never
  // reported among the changed properties.
  EXPECT_TRUE(changedProperties(before, playing(90000000)).empty());

  MprisState after = before;
  after.playbackStatus = "Paused";
  after.repeat = true;
  after.volumePercent = 40;
  after.track.title = "New title";
  after.canGoNext = true;
  // The expected order is fixed by changedProperties. repeat maps to LoopStatus, and a title
  // change maps to Metadata.
  EXPECT_EQ(changedProperties(before, after),
            (std::vector<std::string>{"PlaybackStatus", "LoopStatus", "Volume", "Metadata", "CanGoNext"}));

  MprisState unloaded;
  // A default state has no track and a different status, so exactly these two change.
  EXPECT_EQ(changedProperties(before, unloaded),
            (std::vector<std::string>{"PlaybackStatus", "Metadata"}));
  // Two empty metadata maps are equal whatever the stale track fields hold.
  MprisState otherUnloaded;
  // A stale entryId is ignored once hasTrack is false.
  otherUnloaded.track.entryId = 9;
  EXPECT_TRUE(changedProperties(unloaded, otherUnloaded).empty());
}

TEST(MprisState, AJumpIsASeekOnlyWithinTheSameTrackAndState) {
  const MprisState before = playing(10000000);
  // Jumping back from 10 s to 2 s on the same track in the same status counts as a seek.
  EXPECT_TRUE(jumpIsSeek(before, playing(2000000)));
  MprisState paused = before;
  paused.playbackStatus = "Paused";
  EXPECT_TRUE(jumpIsSeek(paused, paused)) << "a paused track moved by a seek";
  MprisState stopped = playing(0);
  stopped.playbackStatus = "Stopped";
  EXPECT_FALSE(jumpIsSeek(before, stopped)) << "a stop is announced by its status";
  MprisState otherTrack = playing(0);
  otherTrack.track.entryId = 5;
  EXPECT_FALSE(jumpIsSeek(before, otherTrack)) << "a new track is announced by its metadata";
  // With nothing loaded, no jump is a seek.
  EXPECT_FALSE(jumpIsSeek(MprisState(), MprisState())) << "nothing loaded";
}

TEST(MprisState, FileUrisAreDecodedAndOthersRefused) {
  struct Case {
    const char* uri;
    bool ok;
    const char* path;
  };
  // Accepted: an empty or "localhost" host, escapes in either case, raw non-ASCII bytes and
  // decoded bytes that are not UTF-8. Refused: other hosts, no "//", uppercase schemes, other
  // schemes, bare paths, short or bad escapes, an encoded NUL, queries and fragments.
  const Case cases[] = {
      {"file:///music/a.mp3", true, "/music/a.mp3"},
      {"file://localhost/music/a.mp3", true, "/music/a.mp3"},
      {"file:///music/Caf%C3%A9%20%231/100%25.flac", true, "/music/Café #1/100%.flac"},
      {"file:///music/%e2%82%ac.ogg", true, "/music/€.ogg"},
      {"file:///music/Café.ogg", true, "/music/Café.ogg"},
      {"file:///music/%FF.ogg", true, "/music/\xff.ogg"},
      {"file://server/music/a.mp3", false, ""},
      {"file:music/a.mp3", false, ""},
      {"file://", false, ""},
      {"http://example.org/a.mp3", false, ""},
      {"FILE:///a.mp3", false, ""},
      {"/music/a.mp3", false, ""},
      {"file:///a%2", false, ""},
      {"file:///a%", false, ""},
      {"file:///a%zz", false, ""},
      {"file:///a%00b", false, ""},
      {"file:///a.mp3?x=1", false, ""},
      {"file:///a.mp3#t=10", false, ""},
  };
  for (const Case& c : cases) {
    // Preset so that only successful cases check the output; after a refusal its content is not
    // checked.
    std::string path = "unchanged";
    EXPECT_EQ(fileUriToPath(c.uri, path), c.ok) << c.uri;
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.uri;
    }
  }
}

TEST(MprisState, PathsBecomeUrisThatDecodeBackToThem) {
  // Spaces, '#', '%', '+' and non-ASCII bytes are escaped in uppercase hex, while '/' stays.
  EXPECT_EQ(pathToFileUri("/music/Café #1/100% a+b.flac"),
            "file:///music/Caf%C3%A9%20%231/100%25%20a%2Bb.flac");
  // The literal "%41" must come back as those three characters, and '?' and '#' must not be taken
  // as a query or fragment.
  for (const std::string path : {"/", "/a b/c", "/\xff\x01/%41", "/music/ü€/x?y#z.mp3"}) {
    std::string back;
    ASSERT_TRUE(fileUriToPath(pathToFileUri(path), back)) << path;
    EXPECT_EQ(back, path);
  }
}

TEST(MprisState, VolumeAndSeekStayInRange) {
  struct VolumeCase {
    double volume;
    int percent;
  };
  // Volumes are clamped to 0..1 and scaled to a whole percent: 0.504 gives 50, 0.505 gives 51, and
  // infinities clamp.
  for (const VolumeCase& c : {VolumeCase{0.0, 0}, VolumeCase{-0.5, 0}, VolumeCase{0.504, 50}, VolumeCase{0.505, 51},
                              VolumeCase{1.0, 100}, VolumeCase{2.5, 100},
                              VolumeCase{std::numeric_limits<double>::infinity(), 100},
                              VolumeCase{-std::numeric_limits<double>::infinity(), 0}}) {
    int percent = -1;
    EXPECT_TRUE(volumeToPercent(c.volume, percent)) << c.volume;
    EXPECT_EQ(percent, c.percent) << c.volume;
  }
  int percent = 7;
  // NaN is refused and leaves the output untouched.
  EXPECT_FALSE(volumeToPercent(std::nan(""), percent));
  EXPECT_EQ(percent, 7);

  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  struct SeekCase {
    std::int64_t position, offset, target;
  };
  // The length is 10000. Targets below 0 clamp to 0, the exact end is allowed, and anything past
  // it gives -1, including an offset of the int64 maximum, which must not overflow.
  for (const SeekCase& c : {SeekCase{1000, 500, 1500}, SeekCase{1000, -500, 500}, SeekCase{1000, -5000, 0},
                            SeekCase{1000, 9000, 10000}, SeekCase{1000, 9001, -1}, SeekCase{1000, max, -1},
                            SeekCase{1000, min, 0}, SeekCase{0, 0, 0}}) {
    EXPECT_EQ(seekTarget(c.position, 10000, c.offset), c.target) << c.position << " + " << c.offset;
  }
}

TEST(MprisState, TrackPathsAreValidObjectPathsOfTheirOwn) {
  EXPECT_EQ(trackObjectPath(1), "/org/tarnwick/Player/Track/1");
  // The full uint64 range is written in decimal.
  EXPECT_EQ(trackObjectPath(18446744073709551615ull), "/org/tarnwick/Player/Track/18446744073709551615");
  EXPECT_NE(trackObjectPath(1).rfind("/org/mpris", 0), 0u) << "the /org/mpris namespace is reserved";
}
