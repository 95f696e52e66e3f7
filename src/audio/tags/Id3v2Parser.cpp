#include "audio/tags/Id3v2Parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace engine {
namespace {

constexpr std::size_t kHeaderSize = 10;

// Tag header flags.
constexpr unsigned char kTagUnsync = 0x80;
constexpr unsigned char kTagExtendedHeader = 0x40;  // v2.2: whole tag compressed
constexpr unsigned char kTagFooter = 0x10;          // v2.4 only

// Frame format flags (second flag byte).
constexpr unsigned char kV23Compressed = 0x80;
constexpr unsigned char kV23Encrypted = 0x40;
constexpr unsigned char kV23Grouped = 0x20;
constexpr unsigned char kV24Grouped = 0x40;
constexpr unsigned char kV24Compressed = 0x08;
constexpr unsigned char kV24Encrypted = 0x04;
constexpr unsigned char kV24Unsync = 0x02;
constexpr unsigned char kV24DataLength = 0x01;

using Bytes = std::basic_string<unsigned char>;

bool isSynchsafe(const unsigned char* p) {
  return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0;
}

std::uint32_t synchsafe32(const unsigned char* p) {
  return std::uint32_t(p[0] & 0x7f) << 21 | std::uint32_t(p[1] & 0x7f) << 14 |
         std::uint32_t(p[2] & 0x7f) << 7 | std::uint32_t(p[3] & 0x7f);
}

std::uint32_t plain32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t plain24(const unsigned char* p) {
  return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

// Undoes unsynchronisation: every 0xFF 0x00 pair stands for 0xFF.
Bytes removeUnsync(const unsigned char* p, std::size_t n) {
  Bytes out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    if (p[i] == 0xff && i + 1 < n && p[i + 1] == 0x00) ++i;
  }
  return out;
}

bool isFrameIdChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isFrameId(const unsigned char* p, std::size_t length) {
  return std::all_of(p, p + length, isFrameIdChar);
}

// v2.2 text frames under their v2.3 names. Unlisted v2.2 text frames keep
// their three-letter id.
const char* v23NameOf(const std::string& id) {
  static const char* const kNames[][2] = {
      {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
      {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TCM", "TCOM"}, {"TXT", "TEXT"}, {"TLA", "TLAN"},
      {"TCO", "TCON"}, {"TAL", "TALB"}, {"TPA", "TPOS"}, {"TRK", "TRCK"}, {"TRC", "TSRC"},
      {"TYE", "TYER"}, {"TDA", "TDAT"}, {"TIM", "TIME"}, {"TRD", "TRDA"}, {"TMT", "TMED"},
      {"TFT", "TFLT"}, {"TBP", "TBPM"}, {"TCR", "TCOP"}, {"TPB", "TPUB"}, {"TEN", "TENC"},
      {"TSS", "TSSE"}, {"TOF", "TOFN"}, {"TLE", "TLEN"}, {"TSI", "TSIZ"}, {"TDY", "TDLY"},
      {"TKE", "TKEY"}, {"TOT", "TOAL"}, {"TOA", "TOPE"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
  };
  for (const auto& pair : kNames) {
    if (id == pair[0]) return pair[1];
  }
  return nullptr;
}

struct TagHeader {
  int major = 0;
  unsigned char flags = 0;
};

// Where the frames of a tag body begin, past the extended header; npos when
// the extended header is damaged.
std::size_t firstFramePos(const TagHeader& tag, const Bytes& body) {
  if (tag.major == 2 || !(tag.flags & kTagExtendedHeader)) return 0;
  if (body.size() < 4) return Bytes::npos;
  std::size_t extended = 0;
  if (tag.major == 3) {
    extended = 4 + std::size_t(plain32(body.data()));  // the size excludes itself
  } else {
    if (!isSynchsafe(body.data())) return Bytes::npos;
    extended = synchsafe32(body.data());  // the size includes itself
    if (extended < 6) return Bytes::npos;
  }
  return extended <= body.size() ? extended : Bytes::npos;
}

// True when a frame ending at `next` is followed by the end of the tag, by
// another frame header or by padding (zero bytes up to the end).
bool endsOnBoundary(const Bytes& body, std::size_t next) {
  if (next == body.size()) return true;
  if (next > body.size()) return false;
  if (body.size() - next >= 4 && isFrameId(body.data() + next, 4)) return true;
  return std::all_of(body.begin() + std::ptrdiff_t(next), body.end(),
                     [](unsigned char c) { return c == 0; });
}

// v2.4 frame sizes are synchsafe, but some encoders write plain integers. The
// synchsafe reading wins when it lands on a frame boundary; otherwise the plain
// reading is tried.
std::size_t v24FrameSize(const Bytes& body, std::size_t pos) {
  const unsigned char* p = body.data() + pos + 4;
  const std::size_t plain = plain32(p);
  if (!isSynchsafe(p)) return plain;
  const std::size_t safe = synchsafe32(p);
  if (safe == plain || endsOnBoundary(body, pos + kHeaderSize + safe)) return safe;
  if (endsOnBoundary(body, pos + kHeaderSize + plain)) return plain;
  return safe;
}

TagDataType typeOfEncoding(unsigned char encoding) {
  switch (encoding) {
    case 0: return TagDataType::Text8;
    case 1: return TagDataType::Utf16;
    case 2: return TagDataType::Utf16BE;
    case 3: return TagDataType::Utf8;
    default: return TagDataType::Binary;
  }
}

// The text without its terminators: NUL bytes, or NUL 16-bit units for UTF-16.
std::string withoutTerminators(std::string text, TagDataType type) {
  const bool wide = type == TagDataType::Utf16 || type == TagDataType::Utf16BE;
  if (wide) {
    while (text.size() >= 2 && text.size() % 2 == 0 && text[text.size() - 1] == '\0' &&
           text[text.size() - 2] == '\0') {
      text.resize(text.size() - 2);
    }
  } else {
    while (!text.empty() && text.back() == '\0') text.pop_back();
  }
  return text;
}

// Appends the record of one text frame whose content (encoding byte first)
// is `content`; frames with no encoding byte or an unknown encoding are left out.
void addTextFrame(std::vector<TagRecord>& records, std::string name, const Bytes& content) {
  if (content.empty()) return;
  const TagDataType type = typeOfEncoding(content[0]);
  if (type == TagDataType::Binary) return;
  std::string text(reinterpret_cast<const char*>(content.data()) + 1, content.size() - 1);
  records.push_back({std::move(name), type, withoutTerminators(std::move(text), type)});
}

// The frame content with the v2.3/2.4 format flags undone; false when the
// frame cannot be read (compressed, encrypted, too short for its extra bytes).
bool frameContent(const TagHeader& tag, unsigned char format, Bytes& content) {
  std::size_t skip = 0;
  bool unsync = false;
  if (tag.major == 3) {
    if (format & (kV23Compressed | kV23Encrypted)) return false;
    if (format & kV23Grouped) skip += 1;
  } else {
    if (format & (kV24Compressed | kV24Encrypted)) return false;
    if (format & kV24Grouped) skip += 1;
    if (format & kV24DataLength) skip += 4;
    unsync = (format & kV24Unsync) || (tag.flags & kTagUnsync);
  }
  if (skip > content.size()) return false;
  content.erase(0, skip);
  if (unsync) content = removeUnsync(content.data(), content.size());
  return true;
}

bool isTextFrame(const std::string& id) {
  return id[0] == 'T' && id != "TXXX" && id != "TXX";
}

void parseFrames(const TagHeader& tag, const Bytes& body, std::size_t pos,
                 std::vector<TagRecord>& records) {
  const std::size_t idLength = tag.major == 2 ? 3 : 4;
  const std::size_t frameHeader = tag.major == 2 ? 6 : kHeaderSize;
  while (body.size() - pos >= frameHeader) {
    const unsigned char* header = body.data() + pos;
    if (!isFrameId(header, idLength)) break;  // padding (zero bytes) or damage
    std::size_t size = tag.major == 2   ? plain24(header + 3)
                       : tag.major == 3 ? plain32(header + 4)
                                        : v24FrameSize(body, pos);
    if (size > body.size() - pos - frameHeader) break;  // frame beyond the tag
    std::string id(reinterpret_cast<const char*>(header), idLength);
    Bytes content = body.substr(pos + frameHeader, size);
    pos += frameHeader + size;
    if (!isTextFrame(id)) continue;
    if (tag.major == 2) {
      const char* name = v23NameOf(id);
      addTextFrame(records, name ? name : id, content);
    } else if (frameContent(tag, header[9], content)) {
      addTextFrame(records, id, content);
    }
  }
}

bool readHeader(const unsigned char* data, std::size_t size, TagHeader& tag) {
  if (size < kHeaderSize || std::memcmp(data, "ID3", 3) != 0) return false;
  if (data[3] < 2 || data[3] > 4 || data[4] == 0xff || !isSynchsafe(data + 6)) return false;
  tag.major = data[3];
  tag.flags = data[5];
  return true;
}

}  // namespace

std::size_t id3v2TagSize(const unsigned char* data, std::size_t size) {
  TagHeader tag;
  if (!data || !readHeader(data, size, tag)) return 0;
  const bool footer = tag.major == 4 && (tag.flags & kTagFooter);
  return kHeaderSize + synchsafe32(data + 6) + (footer ? kHeaderSize : 0);
}

std::vector<TagRecord> parseId3v2(const unsigned char* data, std::size_t size) {
  std::vector<TagRecord> records;
  TagHeader tag;
  if (!data || !readHeader(data, size, tag)) return records;
  if (tag.major == 2 && (tag.flags & kTagExtendedHeader)) return records;  // compressed tag
  const std::size_t bodySize = std::min<std::size_t>(synchsafe32(data + 6), size - kHeaderSize);
  const unsigned char* start = data + kHeaderSize;
  // v2.2 and v2.3 unsynchronise the whole tag; v2.4 marks each frame instead.
  const Bytes body = (tag.major < 4 && (tag.flags & kTagUnsync)) ? removeUnsync(start, bodySize)
                                                                  : Bytes(start, bodySize);
  const std::size_t pos = firstFramePos(tag, body);
  if (pos != Bytes::npos) parseFrames(tag, body, pos, records);
  return records;
}

}  // namespace engine
