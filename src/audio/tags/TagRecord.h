#pragma once
// Tags as the engine hands them out: the name under which the file stores
// them, the encoding of the stored bytes, and the bytes themselves, unchanged.

#include "audio/engine/base/SoundType.h"

#include <string>
#include <vector>

namespace engine {

enum class TagDataType {
  Text8,     // 8-bit text (ID3v1, ID3v2 encoding 0)
  Utf16,     // UTF-16 little-endian, or with a byte-order mark (ID3v2 encoding 1, ASF)
  Utf16BE,   // UTF-16 big-endian without a byte-order mark (ID3v2 encoding 2)
  Utf8,      // UTF-8 (ID3v2 encoding 3, Vorbis comments)
  Binary,    // anything else (pictures, private frames)
  Integer,   // little-endian integer (ASF DWORD/QWORD/WORD/BOOL attributes)
};

struct TagRecord {
  std::string name;   // "TIT2", "ARTIST", "WM/AlbumTitle", ...
  TagDataType type = TagDataType::Binary;
  std::string data;   // the stored bytes, without a terminator
};

/// Reads every tag of the file at `path`, whose content was recognised as
/// `type`. MPEG: ID3v2 text frames (own parser, names in their ID3v2.3/2.4
/// spelling) followed by ID3v1 fields (TITLE, ARTIST, ALBUM, YEAR, COMMENT,
/// TRACK, GENRE); FLAC and Ogg Vorbis: Vorbis comments; ASF: the content
/// description (TITLE, AUTHOR, ...) and the attributes (see AsfTags.h: an
/// attribute's first value is the extended content description's); raw AAC:
/// as MPEG; Opus and Ogg FLAC: Vorbis comments; MP4: the text items under
/// their atom names ("\xC2\xA9nam", "\xC2\xA9ART", ...); Monkey's Audio and
/// WavPack: APEv2 text items under their keys ("Title", "Artist", ...);
/// AIFF: the ID3 chunk's text frames; WAVE: the ID3 chunk's text frames,
/// then the LIST INFO fields ("INAM", "IART", "IPRD", "IGNR", ...). Sizes in
/// the file are trusted only within the file and within caps: an ID3v2 tag's
/// pictures are never read. Other types and unreadable files give an empty
/// list. Never throws; safe on any thread.
std::vector<TagRecord> readTags(const std::string& path, SoundType type);

}  // namespace engine
