#pragma once
// ID3v2 text frames read from a byte buffer. TagLib rewrites frames such as
// TCON ("(17)Rock" becomes "Rock"), so the engine reads ID3v2 text frames with
// this parser of its own, which hands out every text frame's stored bytes.
//
// Pure functions over a buffer: no I/O, no globals, safe on any thread, and
// they never read outside data[0, size), whatever the bytes say (fuzzed).

#include "audio/tags/TagRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

/// Bytes taken by the ID3v2 tag whose 10-byte header starts `data`: header,
/// body and (v2.4) footer, as the header announces them (the file may be
/// shorter). 0 when `data` does not start with a valid ID3v2 header.
std::size_t id3v2TagSize(const unsigned char* data, std::size_t size);

using TagBytes = std::basic_string<unsigned char>;

/// Reads up to `length` bytes of a tag body from `offset` (0 is the first byte
/// after the 10-byte tag header); fewer at the end of what there is.
using ReadTagBytes = std::function<TagBytes(std::size_t offset, std::size_t length)>;

/// Text frames larger than this are left out: no real text comes near it,
/// and the size is read from the file.
constexpr std::size_t kMaxId3TextFrameSize = std::size_t(4) << 20;

/// The text frames of the ID3v2 tag at the start of `data`, in stored order.
/// Versions 2.2, 2.3 and 2.4; unsynchronisation (whole tag or per frame), the
/// extended header, data length indicators and the plain (not synchsafe)
/// v2.4 frame sizes some encoders write are handled. Names are the v2.3/2.4
/// frame ids (v2.2 "TT2" becomes "TIT2"); `type` is the declared encoding;
/// `data` the text after the encoding byte with trailing terminators removed,
/// otherwise unchanged (several NUL-separated v2.4 values stay as stored).
/// Left out: TXXX (user-defined text), compressed or encrypted frames, frames
/// with an unknown encoding. A damaged tag gives the frames before the damage;
/// a tag announced larger than `size` is read as far as `size` goes. An
/// extended-header flag with an impossible extended header (beyond the tag,
/// too small, a v2.4 size that is not synchsafe) is taken as set by mistake:
/// the frames are read from right after the tag header.
std::vector<TagRecord> parseId3v2(const unsigned char* data, std::size_t size);

/// The same for a tag read in pieces: `header` is its 10-byte header, `read`
/// gives its body, of which at most `bodySize` bytes (and at most what the
/// header announces) are read. Only frame headers and the content of text
/// frames up to kMaxId3TextFrameSize are read, so memory stays small whatever
/// the sizes in the tag say; a tag with whole-tag unsynchronisation (v2.2,
/// v2.3) is read whole, up to its first 16 MB.
std::vector<TagRecord> parseId3v2(const unsigned char* header, std::size_t bodySize, const ReadTagBytes& read);

}  // namespace engine
