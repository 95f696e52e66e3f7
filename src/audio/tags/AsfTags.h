#pragma once
// The tags of an ASF (WMA) file, read from its header object with a parser of
// our own: TagLib keeps an attribute's values in the order of the objects in
// the file, and taggers put the value every reader sees (the extended content
// description's) after the metadata library's copies, so TagLib's first value
// is the wrong one.
//
// Pure functions over a buffer: no I/O, no globals, safe on any thread, and
// they never read outside data[0, size), whatever the sizes in it say.

#include "audio/tags/TagRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

/// Bytes at the start of an ASF file that tell the header object's size.
constexpr std::size_t kAsfHeaderStart = 30;

/// The size the ASF header object at the start of `data` announces (its
/// whole size, the 30 bytes of its start included); 0 when `data` does not
/// start with an ASF header object.
std::uint64_t asfHeaderSize(const unsigned char* data, std::size_t size);

/// The tags of the ASF header object at the start of `data`: the content
/// description's non-empty fields (TITLE, AUTHOR, COPYRIGHT, DESCRIPTION,
/// RATING) as UTF-16LE text, then every attribute of the extended content
/// description, then those of the metadata and metadata library objects (in
/// the header extension), each group in stored order; so an attribute's first
/// value is the extended content description's. Text values are UTF-16LE
/// without their terminator; BOOL (as a 4-byte 0 or 1), WORD, DWORD and QWORD
/// values are little-endian Integer records; byte arrays and GUIDs are Binary.
/// An object that does not fit in the header or in `data` ends the reading;
/// a damaged record ends its object. Empty when `data` is no ASF header.
std::vector<TagRecord> parseAsfHeader(const unsigned char* data, std::size_t size);

}  // namespace engine
