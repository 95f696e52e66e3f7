#pragma once
// The ID3v1 tag: 128 bytes at the very end of an MP3 file.
// A pure function over a buffer; safe on any thread.

#include "audio/tags/TagRecord.h"

#include <cstddef>
#include <vector>

namespace engine {

constexpr std::size_t kId3v1Size = 128;

/// The fields of the ID3v1 tag in `data` (the last 128 bytes of a file), as
/// 8-bit text: TITLE, ARTIST, ALBUM, YEAR, COMMENT, TRACK (ID3v1.1 track byte,
/// as a decimal number) and GENRE (the genre byte as a decimal number; 255,
/// "no genre", is left out). A field ends at its first NUL; trailing blanks
/// (padding) are removed and empty fields are left out. Empty when `data` is
/// not 128 bytes starting with "TAG".
std::vector<TagRecord> parseId3v1(const unsigned char* data, std::size_t size);

}  // namespace engine
