// The sheet parser over text in memory: tracks and their ranges from the
// sheets rippers write (and break), text encodings, limits, and the
// locations that name one track.

#include "audio/cue/CueSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one parsed track must be; -2 in a field means "not checked".
struct Expected {
  int number;
  const char* title;
  const char* performer;
  std::size_t file;
  // Positions are frame counts made by f below. In the cases, -1 as index00 marks a track with no
  // INDEX 00 line, and 0 as end marks a track that runs to the end of its file, as the last track
  // of each case shows.
  std::int64_t index00, start, end;
};

// Converts mm:ss:ff to a count at 75 frames per second, e.g. f(7, 30, 74) = (7*60 + 30)*75 + 74 =
// 33824.
constexpr std::int64_t f(int mm, int ss, int ff) { return (mm * 60 + ss) * 75 + ff; }

void expectTracks(const cue::CueSheet& sheet, const std::vector<Expected>& expected) {
  // ASSERT rather than EXPECT returns before the loop when the counts differ, so sheet.tracks[i]
  // is never read past its end.
  ASSERT_EQ(sheet.tracks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The trace gives the position in the list, counted from 0, not the track number.
    SCOPED_TRACE("track " + std::to_string(i));
    const cue::CueTrack& t = sheet.tracks[i];
    const Expected& e = expected[i];
    EXPECT_EQ(t.number, e.number);
    EXPECT_EQ(t.title, e.title);
    EXPECT_EQ(t.performer, e.performer);
    EXPECT_EQ(t.file, e.file);
    EXPECT_EQ(t.index00, e.index00);
    EXPECT_EQ(t.start, e.start);
    // start is also compared with index01, so every track must report the same value in both.
    EXPECT_EQ(t.index01, e.start);
    EXPECT_EQ(t.end, e.end);
  }
}

// Each case gives the files in the order of their FILE lines and the tracks left after data and
// unusable tracks are dropped. In the first case track 1 ends at track 2's INDEX 01, f(4,0,0) =
// 18000, not at its INDEX 00. In the broken-lines case 00:61:00, 00:00:75 and aa:bb:cc are
// refused, so the last INDEX 01 00:00:10 gives start 10. Track 2 has only INDEX 00 and is dropped,
// so track 1 runs to track 3. In the data-track case track 3 ends at track 4's INDEX 01.
TEST(CueSheet, SheetsAsRippersWriteThem) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> files;
    std::vector<Expected> tracks;
  } cases[] = {
      {"one image, pregaps heard at the end of the track before, the disc's performer for tracks without",
       "PERFORMER \"Band\"\nTITLE \"Disc\"\nFILE \"disc.flac\" WAVE\n"
       "  TRACK 01 AUDIO\n    TITLE \"A\"\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    TITLE \"B\"\n    PERFORMER \"Guest\"\n    INDEX 00 03:58:40\n    INDEX 01 04:00:00\n"
       "  TRACK 03 AUDIO\n    INDEX 01 07:30:74\n",
       {"disc.flac"},
       {{1, "A", "Band", 0, -1, 0, f(4, 0, 0)},
        {2, "B", "Guest", 0, f(3, 58, 40), f(4, 0, 0), f(7, 30, 74)},
        {3, "", "Band", 0, -1, f(7, 30, 74), 0}}},
      {"lower case, tabs, unquoted values with spaces, CR line ends, minutes past 99",
       "performer Band Name\rfile disc.wav wave\r\ttrack 1 audio\r\t\ttitle A Song\r\t\tindex 1 0:0:0\r"
       "\ttrack 2 audio\r\t\tindex 01 120:00:00\r",
       {"disc.wav"},
       {{1, "A Song", "Band Name", 0, -1, 0, f(120, 0, 0)}, {2, "", "Band Name", 0, -1, f(120, 0, 0), 0}}},
      {"one file per track, pregaps appended to the file before",
       "FILE \"01.wav\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\nTRACK 02 AUDIO\r\nINDEX 00 03:10:00\r\n"
       "FILE \"02.wav\" WAVE\r\nINDEX 01 00:00:00\r\nFILE \"03 Three.wav\" WAVE\r\nTRACK 03 AUDIO\r\n"
       "INDEX 00 00:00:00\r\nINDEX 01 00:02:00\r\n",
       {"01.wav", "02.wav", "03 Three.wav"},
       {{1, "", "", 0, -1, 0, 0}, {2, "", "", 1, f(3, 10, 0), 0, 0}, {3, "", "", 2, 0, f(0, 2, 0), 0}}},
      {"two images of two tracks each",
       "FILE a.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n"
       "FILE b.flac WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\nTRACK 04 AUDIO\nINDEX 01 02:00:00\n",
       {"a.flac", "b.flac"},
       {{1, "", "", 0, -1, 0, f(1, 0, 0)},
        {2, "", "", 0, -1, f(1, 0, 0), 0},
        {3, "", "", 1, -1, 0, f(2, 0, 0)},
        {4, "", "", 1, -1, f(2, 0, 0), 0}}},
      {"a data track keeps its number, is left out, and ends the audio before it",
       "FILE \"x.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n"
       "TRACK 03 AUDIO\nINDEX 01 01:00:00\nTRACK 04 MODE2/2352\nINDEX 01 02:00:00\n",
       {"x.bin"},
       {{2, "", "", 0, -1, f(0, 10, 0), f(1, 0, 0)}, {3, "", "", 0, -1, f(1, 0, 0), f(2, 0, 0)}}},
      {"broken lines are passed over",
       "TRACK 09 AUDIO\nINDEX 01 00:00:00\n\n   \ngarbage here\nFILE \"d.wav\" WAVE\nTRACK 01 AUDIO\n"
       "TITLE \"no closing quote\nINDEX 01 00:61:00\nINDEX 01 00:00:75\nINDEX 01 aa:bb:cc\nINDEX\nINDEX 01\n"
       "INDEX 01 00:00:10\nTRACK 02 AUDIO\nINDEX 00 00:30:00\nTRACK 03 AUDIO\nINDEX 01 01:00:00\n",
       {"d.wav"},
       {{1, "no closing quote", "", 0, -1, 10, f(1, 0, 0)}, {3, "", "", 0, -1, f(1, 0, 0), 0}}},
      {"numbers repaired where missing or not rising; a track starting before the one before is left out",
       "FILE d.wav WAVE\nTRACK 05 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 01:00:00\n"
       "TRACK xx AUDIO\nINDEX 01 02:00:00\nTRACK 20 AUDIO\nINDEX 01 01:30:00\n",
       {"d.wav"},
       {{5, "", "", 0, -1, 0, f(1, 0, 0)}, {6, "", "", 0, -1, f(1, 0, 0), f(2, 0, 0)},
        {20, "", "", 0, -1, f(1, 30, 0), 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cue::CueSheet sheet;
    // An ASSERT failure returns from the whole test, so no case after a sheet that fails to parse
    // is run.
    ASSERT_TRUE(cue::parseCueSheet(c.text, sheet));
    // File names are expected without their quotes and with inner spaces kept, as "03 Three.wav"
    // shows.
    EXPECT_EQ(sheet.files, c.files);
    expectTracks(sheet, c.tracks);
  }
}

TEST(CueSheet, DiscFactsAndReplayGain) {
  cue::CueSheet sheet;
  // The track's REM GENRE Polka must leave the disc genre alone. The sign in "+1.5" must be
  // accepted, and track 2's "loud" must leave hasGain false. REM COMMENT changes none of the
  // fields checked below.
  ASSERT_TRUE(cue::parseCueSheet("REM GENRE \"Art Rock\"\nREM DATE 1999\nREM COMMENT \"ExactAudioCopy\"\n"
                                 "REM REPLAYGAIN_ALBUM_GAIN -7.52 dB\nREM REPLAYGAIN_ALBUM_PEAK 0.987654\n"
                                 "TITLE Disc\nFILE d.flac WAVE\nTRACK 01 AUDIO\nREM REPLAYGAIN_TRACK_GAIN +1.5 dB\n"
                                 "REM REPLAYGAIN_TRACK_PEAK 1.000000\nREM GENRE Polka\nINDEX 01 00:00:00\n"
                                 "TRACK 02 AUDIO\nREM REPLAYGAIN_TRACK_GAIN loud dB\nINDEX 01 00:01:00\n",
                                 sheet));
  EXPECT_EQ(sheet.title, "Disc");
  EXPECT_EQ(sheet.genre, "Art Rock") << "a track's REM GENRE is not the disc's";
  EXPECT_EQ(sheet.date, "1999");
  // Each gain and peak has its own flag, so a missing or unreadable REM line can be told apart
  // from a value of 0.
  EXPECT_TRUE(sheet.hasAlbumGain);
  EXPECT_DOUBLE_EQ(sheet.albumGainDb, -7.52);
  EXPECT_TRUE(sheet.hasAlbumPeak);
  EXPECT_DOUBLE_EQ(sheet.albumPeak, 0.987654);
  ASSERT_EQ(sheet.tracks.size(), 2u);
  EXPECT_TRUE(sheet.tracks[0].hasGain);
  EXPECT_DOUBLE_EQ(sheet.tracks[0].gainDb, 1.5);
  EXPECT_TRUE(sheet.tracks[0].hasPeak);
  EXPECT_DOUBLE_EQ(sheet.tracks[0].peak, 1.0);
  EXPECT_FALSE(sheet.tracks[1].hasGain) << "a gain that is no number";
  EXPECT_FALSE(sheet.tracks[1].hasPeak);
}

TEST(CueSheet, TextEncodings) {
  // tail closes the quoted title and adds the smallest sheet that parses, one file with one track,
  // so the cases differ only in the title bytes.
  const std::string tail = "\"\nFILE d.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* title;
  } cases[] = {
      {"UTF-8", "TITLE \"Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D" + tail, "Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"UTF-8 with a BOM", "\xEF\xBB\xBFTITLE \"Caf\xC3\xA9" + tail, "Caf\xC3\xA9"},
      {"Windows-1252", "TITLE \"Caf\xE9 \x93q\x94 \x80" + tail, "Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC"},
      {"a lone UTF-8 lead byte is Windows-1252", "TITLE \"\xC3" + tail, "\xC3\x83"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cue::CueSheet sheet;
    ASSERT_TRUE(cue::parseCueSheet(c.bytes, sheet));
    // The title is expected as UTF-8 in every case, and the byte order mark is not kept in it.
    EXPECT_EQ(sheet.title, c.title);
  }
  // UTF-16LE with its BOM, as some Windows editors save.
  std::string utf16 = "\xFF\xFE";
  // Looping over a string literal also visits its terminating '\0', which the if skips. Each other
  // byte is followed by a zero byte, making a little-endian code unit whose high byte is zero.
  for (const char ch : "TITLE \"\xE9\"\nFILE d.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n") {
    if (ch) utf16 += std::string{ch, '\0'};
  }
  cue::CueSheet sheet;
  ASSERT_TRUE(cue::parseCueSheet(utf16, sheet));
  EXPECT_EQ(sheet.title, "\xC3\xA9");
}

TEST(CueSheet, ManyTracks) {
  std::string text = "FILE \"long.flac\" WAVE\n";
  // 150 tracks go past two-digit track numbers. Putting track n at n minutes also gives minute
  // values above 99.
  for (int n = 1; n <= 150; ++n)
    text += "TRACK " + std::to_string(n) + " AUDIO\nINDEX 01 " + std::to_string(n) + ":00:00\n";
  cue::CueSheet sheet;
  ASSERT_TRUE(cue::parseCueSheet(text, sheet));
  ASSERT_EQ(sheet.tracks.size(), 150u);
  // tracks[99] is the hundredth track, number 100, at f(100,0,0) = 450000. It ends where the next
  // track begins, f(101,0,0) = 454500.
  EXPECT_EQ(sheet.tracks[99].number, 100);
  EXPECT_EQ(sheet.tracks[99].start, f(100, 0, 0));
  EXPECT_EQ(sheet.tracks[99].end, f(101, 0, 0));
  // track() looks up by number and returns a pointer, so ASSERT_NE stops the test before the next
  // line dereferences it.
  ASSERT_NE(sheet.track(150), nullptr);
  EXPECT_EQ(sheet.track(150)->end, 0);
}

TEST(CueSheet, NotACueSheet) {
  std::string tooManyTracks = "FILE a.wav WAVE\n";
  // The loop runs kMaxTracks + 1 times, one track over the limit. Every track is numbered 01 and
  // starts at 00:00:00.
  for (int n = 0; n <= cue::kMaxTracks; ++n) tooManyTracks += "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  std::string tooLarge = "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  // The REM payload alone is kMaxSheetBytes long, so the lines before it push the text over the
  // limit.
  tooLarge += "REM " + std::string(cue::kMaxSheetBytes, 'x') + "\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"an M3U playlist", "#EXTM3U\n#EXTINF:10,A\n/music/a.mp3\n"},
      {"no track", "TITLE \"Disc\"\nFILE a.wav WAVE\n"},
      {"tracks in no file", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
      {"only a data track", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"},
      {"a track without INDEX 01", "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"},
      {"binary noise", std::string("\x00\xFF\x10\x80\r\r\n\xFE", 8)},
      {"more tracks than a sheet may hold", tooManyTracks},
      {"larger than a sheet may be", tooLarge},
  };
  // The binary-noise case is built with an explicit length of 8 because its first byte is '\0',
  // which would end a plain C string.
  for (const auto& c : cases) {
    cue::CueSheet sheet;
    EXPECT_FALSE(cue::parseCueSheet(c.text, sheet)) << c.name;
  }
}

TEST(CueSheet, FileNamesResolvedAgainstTheSheetsFolder) {
  const struct {
    const char* sheet;
    const char* name;
    const char* path;
  } cases[] = {
      {"/m/rips/a.cue", "a.flac", "/m/rips/a.flac"},
      {"/m/rips/a.cue", "CD1\\b.flac", "/m/rips/CD1/b.flac"},
      {"/m/rips/a.cue", "C:\\Users\\me\\rips\\c.wav", "/m/rips/c.wav"},
      {"/m/rips/a.cue", "/elsewhere/d.ape", "/elsewhere/d.ape"},
      {"a.cue", "e.wv", "e.wv"},
  };
  // Backslashes become slashes and the name is joined to the sheet's folder. A drive-letter path
  // keeps only its last name, looked up in that folder. An absolute POSIX path is kept as it is. A
  // sheet with no folder leaves the name bare.
  for (const auto& c : cases) EXPECT_EQ(cue::resolveCueFileName(c.sheet, c.name), c.path) << c.name;
}

TEST(CueTrackLocation, RoundTripsAndLeavesOrdinaryPathsAlone) {
  // The paths include a '#' inside a folder name and upper- or mixed-case extensions, and the
  // numbers run from 1 to 9999. All must come back unchanged.
  for (const char* path : {"/m/Album.cue", "/m/x#1/Disc.CUE", "/m/a.flac", "/m/b.Ape", "/m/c.wv", "/m/d.WAV"}) {
    for (const int number : {1, 7, 99, 100, 9999}) {
      std::string back;
      int n = 0;
      ASSERT_TRUE(cue::parseCueTrackLocation(cue::cueTrackLocation(path, number), back, n)) << path << number;
      EXPECT_EQ(back, path);
      EXPECT_EQ(n, number);
    }
  }
  // Each of these must be refused. The set covers no number, five digits, zero or leading zeros, a
  // letter, sign or space in the number, a '#' with no path before it, and a path whose extension
  // is not in the round-tripped set, such as .mp3 or .cue.txt.
  for (const char* ordinary : {"/m/Song #1.mp3", "/m/track#1", "/m/a.cue", "/m/a.cue#", "/m/a.cue#12345",
                               "/m/a.cue#0", "/m/a.cue#0000", "/m/a.cue#1a", "/m/a.cue#-1", "/m/a.cue# 1", "#3",
                               "/m/a.mp3#2", "/m/a.cue.txt#2", "/m/#5/b.ogg"}) {
    // The outputs start at sentinel values, so the checks below catch a refusal that still writes
    // them.
    std::string path = "unchanged";
    int n = -7;
    EXPECT_FALSE(cue::parseCueTrackLocation(ordinary, path, n)) << ordinary;
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(n, -7);
  }
}

}  // namespace
