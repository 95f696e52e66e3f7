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

// An entry that cannot play is passed over and kept, as before, and now says
// why: once per file in "errors.txt" (the current folder's, as the program's
// folder is when it runs), and, when nothing could play in its place, as the
// text the status line shows, naming the entry asked for.
TEST(PlaybackRules, AnEntryThatCannotPlaySaysWhyOnce) {
  const std::string folder = makeTempFolder("unplayable");
  const std::string noise = folder + "/noise.mp3";
  std::string bytes(8192, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919u + 13u) % 251u);
  ASSERT_TRUE(writeFile(noise, bytes));
  const std::string before = readFile("errors.txt");
  {
    PlaybackDriver d;
    d.load({noise}, 0);
    d.playback().togglePause();
    d.playback().togglePause();
    EXPECT_FALSE(d.playback().hasLoadedTrack());
    EXPECT_EQ(d.playlist().count(), 1) << "kept in the list";
    EXPECT_EQ(d.playback().failedEntryText().rfind("noise.mp3: ", 0), 0u) << d.playback().failedEntryText();
  }
  {
    PlaybackDriver d;
    d.load({noise, fixturePath("tone-440.wav")}, 0);
    d.playback().togglePause();
    EXPECT_TRUE(d.playback().hasLoadedTrack()) << "passed over to the next entry";
    EXPECT_EQ(d.playlist().playingIndex(), 1);
    EXPECT_EQ(d.playback().failedEntryText(), "") << "the entry playing is shown";
  }
  const std::string written = readFile("errors.txt").substr(before.size());
  const std::string line = noise + ": cannot be played: ";
  ASSERT_EQ(written.rfind(line, 0), 0u) << written;
  int lines = 0;
  for (std::size_t at = written.find(line); at != std::string::npos; at = written.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 2) << "once in each of the two runs, though the first tried it twice: " << written;
}
