// Sheets read from files: external sheets beside their images, sheets
// embedded in FLAC (comment and metadata block) and WavPack (APEv2), and
// locations resolved to an image and a range. Uses the cue-image fixtures
// (scripts/fixtures/gen-cue).

#include "audio/cue/CueSheet.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using testing_support::fixturePath;
using testing_support::makeTempFolder;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// The fixture sheet's tracks: start and end in CD frames (end 0: the image's end).
const std::int64_t kStarts[] = {0, 160, 333, 490, 605};
const std::int64_t kEnds[] = {160, 333, 490, 605, 0};

// Stops at the size check before any indexing, then compares each track with the tables; track 2's
// index 00 at 125 lies 35 frames before its start at 160, so the pregap is kept apart from the
// start.
void expectFixtureTracks(const cue::CueSheet& sheet) {
  ASSERT_EQ(sheet.tracks.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(sheet.tracks[i].number, i + 1);
    EXPECT_EQ(sheet.tracks[i].start, kStarts[i]) << i;
    EXPECT_EQ(sheet.tracks[i].end, kEnds[i]) << i;
  }
  EXPECT_EQ(sheet.tracks[1].index00, 125);
  EXPECT_EQ(sheet.tracks[2].title, "Three");
  EXPECT_EQ(sheet.tracks[2].performer, "Guest");
  EXPECT_EQ(sheet.tracks[3].performer, "Fixture Band");
  EXPECT_EQ(sheet.title, "Fixture Disc");
  EXPECT_EQ(sheet.genre, "Test");
}

// One sheet is read three ways: from a file, from a FLAC and from a WavPack; all three must give
// the same tracks.
TEST(CueFiles, ExternalAndEmbeddedSheetsOfOneImage) {
  const struct {
    const char* name;
    bool embedded;
    std::string path;
    std::string image;
  } cases[] = {
      {"external, CRLF", false, fixturePath("cue-image.cue"), fixturePath("cue-image.wav")},
      {"FLAC CUESHEET comment", true, fixturePath("cue-image.flac"), fixturePath("cue-image.flac")},
      {"WavPack APEv2 item", true, fixturePath("cue-image.wv"), fixturePath("cue-image.wv")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cue::CueSheet sheet;
    // The embedded reader takes the audio file itself, while the external reader takes the .cue
    // text file.
    ASSERT_TRUE(c.embedded ? cue::readEmbeddedCueSheet(c.path, sheet) : cue::readCueSheetFile(c.path, sheet));
    expectFixtureTracks(sheet);
    // The external sheet's FILE entry is expected back as the WAV's full path beside it, and an
    // embedded sheet's as the path of the file that holds it.
    EXPECT_EQ(sheet.files, std::vector<std::string>{c.image});
  }
}

// Plain audio files, a missing path, an oversized sheet and a folder must all fail to read; the
// same sheet object is reused, so only the return values are checked.
TEST(CueFiles, FilesWithoutASheet) {
  cue::CueSheet sheet;
  for (const char* name : {"tone-523.flac", "tone-440.wav", "tone-587.mp3", "no-such-file.flac"})
    EXPECT_FALSE(cue::readEmbeddedCueSheet(fixturePath(name), sheet)) << name;
  const std::string folder = makeTempFolder("cue");
  // The REM padding alone is kMaxSheetBytes long, so with the lines before it the text exceeds the
  // limit.
  ASSERT_TRUE(writeFile(folder + "/big.cue", "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM " +
                                                 std::string(cue::kMaxSheetBytes, 'x')));
  EXPECT_FALSE(cue::readCueSheetFile(folder + "/big.cue", sheet));
  EXPECT_FALSE(cue::readCueSheetFile(folder, sheet)) << "a folder";
}

// A FLAC file's metadata with a CUESHEET block (as metaflac --import-cuesheet-from
// writes it) and no comment: offsets in samples, a data track, the lead-out.
std::string flacWithCuesheetBlock() {
  std::string streamInfo(34, '\0');
  // The 20-bit sample rate spans bytes 10, 11 and the high nibble of 12: 0x0A, 0xC4, 0x4 gives
  // 0x0AC44, which is 44100; every other STREAMINFO field stays zero.
  streamInfo[10] = static_cast<char>(0x0A);  // 44100 Hz = 0x0AC44 in 20 bits
  streamInfo[11] = static_cast<char>(0xC4);
  streamInfo[12] = static_cast<char>(0x40);
  const auto be64 = [](std::uint64_t v) {
    std::string s(8, '\0');
    for (int i = 7; i >= 0; --i, v >>= 8) s[i] = static_cast<char>(v & 0xFF);
    return s;
  };
  // Each index point is 12 bytes: an 8-byte sample offset relative to its track, the index number,
  // and 3 reserved bytes.
  const auto index = [&](std::uint64_t offset, int number) { return be64(offset) + char(number) + std::string(3, '\0'); };
  // Each track is an 8-byte offset, its number, a 12-byte ISRC, a flag byte whose bit 7 marks a
  // non-audio track, 13 reserved bytes, the index count, then its index points.
  const auto track = [&](std::uint64_t offset, int number, bool audio, const std::string& indices, int count) {
    return be64(offset) + char(number) + std::string(12, '\0') + char(audio ? 0 : 0x80) + std::string(13, '\0') +
           char(count) + indices;
  };
  // A 128-byte catalog number, a lead-in of 88200 samples, a flag byte with the CD bit set, and
  // 258 reserved bytes come before the track count.
  std::string block = std::string(128, '\0') + be64(88200) + std::string(1, '\x80') + std::string(258, '\0');
  block += char(4);
  block += track(0, 1, true, index(0, 1), 1);
  // At 588 samples per CD frame (44100 / 75), track 2 starts at frame 150 and its index 01 sits 75
  // frames later, at 225.
  block += track(588 * 150, 2, true, index(0, 0) + index(588 * 75, 1), 2);  // pregap of 1 s
  block += track(588 * 750, 3, false, index(0, 1), 1);
  // Track 170 is the lead-out: it holds no index points and only marks where the disc ends.
  block += track(588 * 900, 170, true, "", 0);
  // A FLAC block header is one byte holding the last-block bit and the type, then a 24-bit
  // big-endian length; type 0 is STREAMINFO and type 5 is CUESHEET.
  const auto header = [](int type, bool last, std::size_t size) {
    return std::string{char((last ? 0x80 : 0) | type), char(size >> 16), char(size >> 8), char(size)};
  };
  return "fLaC" + header(0, false, streamInfo.size()) + streamInfo + header(5, true, block.size()) + block;
}

TEST(CueFiles, FlacCuesheetBlock) {
  const std::string path = makeTempFolder("cue") + "/block.flac";
  ASSERT_TRUE(writeFile(path, flacWithCuesheetBlock()));
  cue::CueSheet sheet;
  ASSERT_TRUE(cue::readEmbeddedCueSheet(path, sheet));
  ASSERT_EQ(sheet.tracks.size(), 2u) << "the data track and the lead-out are no tracks to play";
  EXPECT_EQ(sheet.tracks[0].start, 0);
  // Track 1 ends at track 2's index 01 (225), not at its index 00 (150), so the pregap plays as
  // part of track 1.
  EXPECT_EQ(sheet.tracks[0].end, 225);
  EXPECT_EQ(sheet.tracks[1].index00, 150);
  EXPECT_EQ(sheet.tracks[1].start, 225);
  EXPECT_EQ(sheet.tracks[1].end, 750) << "ends where the data track starts";
  EXPECT_EQ(sheet.files, std::vector<std::string>{path});
}

// A location is a path followed by "#" and a track number. Without the "#" it is no location, and
// a sheet whose named image is missing falls back to a file with the same base name in the sheet's
// folder.
TEST(CueFiles, LocationsResolveToTheImageAndTheTracksRange) {
  const std::string folder = makeTempFolder("cue");
  const std::string sheetText = readFile(fixturePath("cue-image.cue"));
  // The sheet names a WAV that was later encoded to FLAC; another names nothing that exists.
  ASSERT_TRUE(writeFile(folder + "/renamed.cue", sheetText));
  ASSERT_TRUE(writeFile(folder + "/cue-image.flac", readFile(fixturePath("cue-image.flac"))));
  // The sheet is put in a separate folder that holds no image, so resolving it must report the
  // image as missing.
  const std::string lost = makeTempFolder("lost") + "/lost.cue";
  ASSERT_TRUE(writeFile(lost, sheetText));
  ASSERT_TRUE(writeFile(folder + "/junk.cue", "just some text\n"));

  const struct {
    std::string location;
    cue::CueResolve result;
    std::string image;
    std::uint64_t start, end;
    const char* title;
  } cases[] = {
      {fixturePath("cue-image.cue#2"), cue::CueResolve::Ok, fixturePath("cue-image.wav"), 160, 333, "Two"},
      {fixturePath("cue-image.flac#5"), cue::CueResolve::Ok, fixturePath("cue-image.flac"), 605, 0, "Five"},
      {fixturePath("cue-image.wv#1"), cue::CueResolve::Ok, fixturePath("cue-image.wv"), 0, 160, "One"},
      {folder + "/renamed.cue#3", cue::CueResolve::Ok, folder + "/cue-image.flac", 333, 490, "Three"},
      {lost + "#1", cue::CueResolve::ImageMissing, "", 0, 0, ""},
      {fixturePath("cue-image.cue#6"), cue::CueResolve::NoSuchTrack, "", 0, 0, ""},
      {folder + "/junk.cue#1", cue::CueResolve::NoSheet, "", 0, 0, ""},
      {folder + "/gone.cue#1", cue::CueResolve::NoSheet, "", 0, 0, ""},
      {fixturePath("tone-523.flac#1"), cue::CueResolve::NoSheet, "", 0, 0, ""},
      {fixturePath("cue-image.cue"), cue::CueResolve::NotALocation, "", 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    cue::CueTrackSource source;
    // The ASSERT stops at the first wrong result, so the fields below are checked only for
    // locations that resolve.
    ASSERT_EQ(cue::resolveCueTrack(c.location, source), c.result);
    if (c.result != cue::CueResolve::Ok) continue;
    EXPECT_EQ(source.imagePath, c.image);
    EXPECT_EQ(source.startSectors, c.start);
    // An end of 0 stays 0, which means track 5 runs to the end of its image.
    EXPECT_EQ(source.endSectors, c.end);
    EXPECT_EQ(source.title, c.title);
    EXPECT_EQ(source.album, "Fixture Disc");
  }
}

}  // namespace
