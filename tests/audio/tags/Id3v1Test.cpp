/*
 * Feeds hand-built ID3v1 blocks to parseId3v1 and compares the records it returns. The helpers pad
 * every field to its fixed width, so a case names only the values it tests; the cases cover a v1.1
 * track number, a v1.0 full comment, padding, fields without a terminator and rejected input.
 */
#include "audio/tags/Id3v1.h"

#include "TagRecordPrinting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::TagDataType;
using engine::TagRecord;

namespace {

// Cuts text to size and pads the rest with pad, so field("Note", 28) is the four letters plus 24
// NULs.
std::string field(const std::string& text, std::size_t size, char pad = '\0') {
  std::string out = text.substr(0, size);
  out.resize(size, pad);
  return out;
}

// "TAG", title, artist, album, year, a 30-byte comment area and the genre byte.
std::string id3v1(const std::string& title, const std::string& artist, const std::string& album,
                  const std::string& year, const std::string& commentArea, unsigned char genre) {
  // With a 30-byte comment area this is 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes.
  return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
         commentArea + char(genre);
}

std::vector<TagRecord> parse(const std::string& bytes) {
  return engine::parseId3v1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TagRecord text8(const char* name, const std::string& data) { return {name, TagDataType::Text8, data}; }

TEST(Id3v1, ReadsFieldsAsEightBitText) {
  // In v1.1 a NUL at comment byte 28 makes byte 29 the track number, so the first case gives TRACK
  // 7; without it all 30 bytes are the comment, inner spaces kept.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<TagRecord> expected;
  } cases[] = {
      {"v1.1 with a track number",
       id3v1("Title", "Artist", "Album", "1999", field("Note", 28) + '\0' + char(7), 17),
       {text8("TITLE", "Title"), text8("ARTIST", "Artist"), text8("ALBUM", "Album"),
        text8("YEAR", "1999"), text8("COMMENT", "Note"), text8("TRACK", "7"), text8("GENRE", "17")}},
      {"v1.0: a 30-byte comment, no track; genre 255 means none",
       id3v1("T", "", "", "", field("c", 29, ' ') + 'z', 255),
       {text8("TITLE", "T"), text8("COMMENT", "c" + std::string(28, ' ') + "z")}},
      {"blank padding is removed, 8-bit bytes kept, fields stop at their first NUL",
       id3v1(field("Caf\xe9", 30, ' '), std::string("A\0B", 3), "", "", field("", 30), 0),
       {text8("TITLE", "Caf\xe9"), text8("ARTIST", "A"), text8("GENRE", "0")}},
      {"full-width fields without a terminator",
       id3v1(std::string(30, 't'), "", "", "2024", field("", 30), 255),
       {text8("TITLE", std::string(30, 't')), text8("YEAR", "2024")}},
      {"no TAG marker", "TAF" + std::string(125, 'a'), {}},
      {"not 128 bytes", id3v1("T", "", "", "", field("", 30), 1).substr(0, 127), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty fields and genre 255 yield no record, while genre 0 does.
    EXPECT_EQ(parse(c.bytes), c.expected);
  }
}

}  // namespace
