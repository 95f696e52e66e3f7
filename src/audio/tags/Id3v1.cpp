/*
 * Reads the fixed 128-byte ID3v1 layout by offset into 8-bit text records, leaving out empty
 * fields.
 */
#include "audio/tags/Id3v1.h"

#include <cstring>
#include <string>

namespace engine {
namespace {

// Layout: "TAG", title 30, artist 30, album 30, year 4, comment 30 (v1.1:
// comment 28, a zero byte, the track byte), genre 1.
constexpr std::size_t kTitle = 3, kArtist = 33, kAlbum = 63, kYear = 93, kComment = 97;
constexpr std::size_t kTrackMarker = 125, kTrack = 126, kGenre = 127;
constexpr unsigned char kNoGenre = 255;

std::string field(const unsigned char* data, std::size_t offset, std::size_t length) {
  const char* start = reinterpret_cast<const char*>(data) + offset;
  // The field ends at its first NUL or after `length` bytes. Trailing blanks are then removed, so
  // 'Abc  ' gives 'Abc'.
  std::string text(start, strnlen(start, length));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void addText(std::vector<TagRecord>& records, const char* name, std::string text) {
  if (!text.empty()) records.push_back({name, TagDataType::Text8, std::move(text)});
}

}  // namespace

std::vector<TagRecord> parseId3v1(const unsigned char* data, std::size_t size) {
  std::vector<TagRecord> records;
  if (!data || size != kId3v1Size || std::memcmp(data, "TAG", 3) != 0) return records;
  // ID3v1.1 is recognised by a zero byte before a nonzero track byte. A track byte of 0 counts as
  // no track, and the comment then keeps all 30 bytes.
  const bool hasTrack = data[kTrackMarker] == 0 && data[kTrack] != 0;
  addText(records, "TITLE", field(data, kTitle, 30));
  addText(records, "ARTIST", field(data, kArtist, 30));
  addText(records, "ALBUM", field(data, kAlbum, 30));
  addText(records, "YEAR", field(data, kYear, 4));
  addText(records, "COMMENT", field(data, kComment, hasTrack ? 28 : 30));
  if (hasTrack) addText(records, "TRACK", std::to_string(data[kTrack]));
  // The genre stays a number: byte 17 gives "17".
  if (data[kGenre] != kNoGenre) addText(records, "GENRE", std::to_string(data[kGenre]));
  return records;
}

}  // namespace engine
