// engine::readTags on real files written by the fixture script (mutagen and
// hand-built ID3 tags; see scripts/fixtures/gen-tags and gen-tag-variants).

#include "audio/tags/TagRecord.h"

#include "TagRecordPrinting.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::SoundType;
using engine::TagDataType;
using engine::TagRecord;
using testing_support::fixturePath;
using namespace std::string_literals;

namespace {

// The caller states the kind, and the reader goes by it rather than by the file's content.
std::vector<TagRecord> tagsOf(const std::string& fixture, SoundType type) {
  return engine::readTags(fixturePath(fixture), type);
}

// The first record called `name`; a record with an empty name when none is.
TagRecord find(const std::vector<TagRecord>& records, const std::string& name) {
  for (const TagRecord& r : records) {
    if (r.name == name) return r;
  }
  // A default record lets a test check absence by comparing its name with "", and a lookup that
  // finds nothing still returns a value.
  return {};
}

// Writes each UTF-16 unit low byte first, with no byte-order mark; for example u"A" gives "A\0".
// Characters beyond 16 bits are already two surrogate units and are written in turn.
std::string utf16le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += char(c & 0xff);
    bytes += char(c >> 8);
  }
  return bytes;
}

TEST(ReadTags, Id3v24FramesKeepTheirBytesAndEncoding) {
  const auto tags = tagsOf("tags-v24-encodings.mp3", SoundType::Mpeg);
  // Utf16 data keeps its byte-order mark: FF FE, then the little-endian text.
  EXPECT_EQ(find(tags, "TIT2"), (TagRecord{"TIT2", TagDataType::Utf16, "\xff\xfe" + utf16le(u"Título ☃")}));
  // Utf16BE carries no mark and puts each high byte first, so U+00C4 becomes 00 C4.
  EXPECT_EQ(find(tags, "TPE1"), (TagRecord{"TPE1", TagDataType::Utf16BE, "\0\xc4\0r\0t\0i\0s\0t"s}));
  EXPECT_EQ(find(tags, "TALB"), (TagRecord{"TALB", TagDataType::Utf8, "Albüm ♫"}));
  // A Latin-1 frame comes out as Text8, with the genre text left undecoded.
  EXPECT_EQ(find(tags, "TCON"), (TagRecord{"TCON", TagDataType::Text8, "(17)Rock"}));
}

TEST(ReadTags, Id3v23AndId3v1TogetherInFileOrder) {
  const auto tags = tagsOf("tags-tit2-and-title.mp3", SoundType::Mpeg);
  // The ID3v2 frames come first, then the ID3v1 fields under their own names. The ID3v1 genre
  // appears as the decimal text "17".
  EXPECT_EQ(tags, (std::vector<TagRecord>{{"TIT2", TagDataType::Text8, "V2 Title"},
                                          {"TITLE", TagDataType::Text8, "V1 Title"},
                                          {"ARTIST", TagDataType::Text8, "V1 Artist"},
                                          {"GENRE", TagDataType::Text8, "17"}}));
}

TEST(ReadTags, Id3v1Only) {
  const auto tags = tagsOf("tags-id3v1-only.mp3", SoundType::Mpeg);
  EXPECT_EQ(tags, (std::vector<TagRecord>{{"TITLE", TagDataType::Text8, "Café V1"},
                                          {"ARTIST", TagDataType::Text8, "Old Artist"},
                                          {"ALBUM", TagDataType::Text8, "Old Album"},
                                          {"YEAR", TagDataType::Text8, "1999"},
                                          {"COMMENT", TagDataType::Text8, "note"},
                                          {"TRACK", TagDataType::Text8, "7"},
                                          {"GENRE", TagDataType::Text8, "17"}}));
}

TEST(ReadTags, Id3v22FramesUnderTheirV23Names) {
  const auto tags = tagsOf("tags-v22.mp3", SoundType::Mpeg);
  // The v2.2 title is kept with its big-endian byte-order mark FE FF in front of the UTF-16 text.
  EXPECT_EQ(find(tags, "TIT2").data, "\xfe\xff\0T\0w\0o\0 \0T\0w\0o"s);
  EXPECT_EQ(find(tags, "TPE1").data, "Artist 22");
  EXPECT_EQ(find(tags, "TALB").data, "Album 22");
  // Genre references such as "(RX)" stay as stored; decoding happens elsewhere.
  EXPECT_EQ(find(tags, "TCON").data, "(RX)");
}

TEST(ReadTags, VorbisCommentsOfFlacAndOgg) {
  // The same tag content is stored in a FLAC file and an Ogg Vorbis file, and both are checked in
  // one loop.
  for (const auto& [fixture, type] : {std::pair{"tags-mixed-case.flac", SoundType::Flac},
                                      std::pair{"tags-mixed-case.ogg", SoundType::OggVorbis}}) {
    SCOPED_TRACE(fixture);
    const auto tags = tagsOf(fixture, type);
    // TagLib reports Vorbis field names in upper case, whatever the file holds.
    EXPECT_EQ(find(tags, "ARTIST"), (TagRecord{"ARTIST", TagDataType::Utf8, "Vorbis Artist"}));
    EXPECT_EQ(find(tags, "TITLE").data, "Vorbis Title ✓");
    EXPECT_EQ(find(tags, "GENRE").data, "(17)Rock");
    EXPECT_EQ(find(tags, "ALBUM").data, "Vorbis Album");
  }
}

TEST(ReadTags, AsfContentDescriptionAndAttributes) {
  const auto tags = tagsOf("tags-empty-author.wma", SoundType::Asf);
  EXPECT_EQ(find(tags, "TITLE"), (TagRecord{"TITLE", TagDataType::Utf16, utf16le(u"WMA Title")}));
  // An empty name means find saw no record called AUTHOR at all.
  EXPECT_EQ(find(tags, "AUTHOR").name, "") << "an empty author is left out";
  EXPECT_EQ(find(tags, "WM/AlbumArtist").data, utf16le(u"WMA Album Artist"));
  EXPECT_EQ(find(tags, "WM/Genre").data, utf16le(u"Jazz"));
  // The track number is an Integer record of four little-endian bytes, so 7 is 07 00 00 00.
  EXPECT_EQ(find(tags, "WM/TrackNumber"), (TagRecord{"WM/TrackNumber", TagDataType::Integer, "\x07\0\0\0"s}));
}

// Tags other programs write (scripts/fixtures/gen-tag-variants): the first
// record of each name is the one the player shows.
TEST(ReadTags, TagsOtherProgramsWrite) {
  const struct {
    const char* fixture;
    SoundType type;
    const char* name;
    TagRecord first;
  } cases[] = {
      {"variant-two-values.wma", SoundType::Asf, "WM/AlbumTitle",
       {"WM/AlbumTitle", TagDataType::Utf16, utf16le(u"First Album")}},
      {"variant-two-values.wma", SoundType::Asf, "WM/AlbumArtist",
       {"WM/AlbumArtist", TagDataType::Utf16, utf16le(u"First Album Artist")}},
      {"variant-two-values.wma", SoundType::Asf, "TITLE", {"TITLE", TagDataType::Utf16, utf16le(u"Two Values")}},
      {"variant-false-extended-header.mp3", SoundType::Mpeg, "TIT2",
       {"TIT2", TagDataType::Text8, "No Extended Header"}},
      {"variant-oversized-id3v2.mp3", SoundType::Mpeg, "TPE1", {"TPE1", TagDataType::Text8, "Big Artist"}},
      {"variant-two-id3v2.mp3", SoundType::Mpeg, "TIT2", {"TIT2", TagDataType::Text8, "First Tag Title"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
    // find returns the first record of a name, so each row checks which of several values comes
    // first.
    EXPECT_EQ(find(tagsOf(c.fixture, c.type), c.name), c.first);
  }
}

// Each further kind's records under the names its own format gives them
// (the four tags written by scripts/fixtures/gen-formats; tone-440.wav's
// LIST INFO chunk by ffmpeg).
TEST(ReadTags, FurtherKindsUnderTheirOwnNames) {
  // A null text means only that a record of that name exists is checked.
  const struct {
    const char* fixture;
    SoundType type;
    const char* name;
    const char* text;
  } cases[] = {
      {"format-opus.opus", SoundType::Opus, "TITLE", "Tone 392 Hz"},
      {"format-flac.oga", SoundType::OggFlac, "ARTIST", "Fixture Artist"},
      {"format-aac.m4a", SoundType::Mp4Aac, "\xC2\xA9nam", "Tone 466 Hz"},
      {"format-alac.m4a", SoundType::Mp4Alac, "\xC2\xA9" "alb", "Fixture Album"},
      {"format-smpb.m4a", SoundType::Mp4Aac, "----:com.apple.iTunes:iTunSMPB", nullptr},
      {"format-adts.aac", SoundType::Aac, "TCON", nullptr},
      {"format-ape.ape", SoundType::Ape, "Genre", "Electronic"},
      {"format-wavpack.wv", SoundType::WavPack, "title", "Tone 831 Hz"},  // FFmpeg writes its own key spelling
      {"format-aiff.aiff", SoundType::Aiff, "TPE1", "Fixture Artist"},
      {"tone-440.wav", SoundType::Wav, "INAM", "Tone 440 Hz"},
      {"tone-440.wav", SoundType::Wav, "IART", "Fixture Artist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
    const TagRecord record = find(tagsOf(c.fixture, c.type), c.name);
    // Checking the name first separates a missing record, which has an empty name, from one with
    // wrong data.
    EXPECT_EQ(record.name, c.name);
    if (c.text) {
      // Every row with a text expects a Utf8 record.
      EXPECT_EQ(record, (TagRecord{c.name, TagDataType::Utf8, c.text}));
    }
  }
  // The AIFC fixture yields no records at all, unlike the AIFF one.
  EXPECT_TRUE(tagsOf("format-aifc.aifc", SoundType::Aiff).empty());
}

TEST(ReadTags, OtherTypesAndUnreadableFilesGiveNoTags) {
  EXPECT_TRUE(tagsOf("tone.mod", SoundType::Mod).empty());
  // A file that cannot be opened gives an empty list, not an error.
  EXPECT_TRUE(engine::readTags("/no/such/file.mp3", SoundType::Mpeg).empty());
  EXPECT_TRUE(engine::readTags("/no/such/file.flac", SoundType::Flac).empty());
  // Content that is not what the type says.
  EXPECT_TRUE(tagsOf("tone-440.wav", SoundType::Asf).empty());
  EXPECT_TRUE(tagsOf("tone-440.wav", SoundType::OggVorbis).empty());
}

TEST(ReadTags, TagAnnouncedBeyondTheEndOfTheFile) {
  const std::string path = testing_support::makeTempFolder() + "/cut.mp3";
  // A v2.3 tag header announcing 1000 bytes, followed by one whole frame only.
  const std::string bytes = "ID3\x03\0\0\0\0\x07\x68TIT2\0\0\0\x03\0\0\0Hi"s;
  ASSERT_TRUE(testing_support::writeFile(path, bytes));
  // The frame that lies wholly inside the file is still returned.
  EXPECT_EQ(engine::readTags(path, SoundType::Mpeg),
            (std::vector<TagRecord>{{"TIT2", TagDataType::Text8, "Hi"}}));
}

}  // namespace
