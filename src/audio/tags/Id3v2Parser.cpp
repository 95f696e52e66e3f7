#include "audio/tags/Id3v2Parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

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

using Bytes = TagBytes;

// Whole-tag unsynchronisation (v2.2, v2.3) is undone in memory, so such a
// tag is read only this far.
constexpr std::size_t kMaxUnsyncTagSize = std::size_t(16) << 20;

// The tag body (after the 10-byte header), read in pieces on demand so that
// frames that are not read (pictures) are never held in memory.
class TagBody {
 public:
  TagBody(std::size_t size, ReadTagBytes read) : size_(size), read_(std::move(read)) {}
  std::size_t size() const { return size_; }
  /// Up to `n` bytes from `pos`; fewer at the end of the body.
  Bytes read(std::size_t pos, std::size_t n) const {
    if (pos >= size_) return Bytes();
    return read_(pos, std::min(n, size_ - pos));
  }

 private:
  std::size_t size_;
  ReadTagBytes read_;
};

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

// Where the frames of a tag body begin, past the extended header. Some
// taggers set the extended-header flag without writing one: an impossible
// extended header size (beyond the tag, too small, not synchsafe in v2.4)
// means the frames follow the tag header.
std::size_t firstFramePos(const TagHeader& tag, const TagBody& body) {
  if (tag.major == 2 || !(tag.flags & kTagExtendedHeader)) return 0;
  const Bytes size = body.read(0, 4);
  if (size.size() < 4) return 0;
  std::size_t extended = 0;
  if (tag.major == 3) {
    extended = 4 + std::size_t(plain32(size.data()));  // the size excludes itself
  } else {
    if (!isSynchsafe(size.data())) return 0;
    extended = synchsafe32(size.data());  // the size includes itself
  }
  return extended >= 6 && extended <= body.size() ? extended : 0;
}

// True when the body holds only zero bytes from `pos` to its end.
bool zerosToEnd(const TagBody& body, std::size_t pos) {
  constexpr std::size_t kChunk = 64 * 1024;
  for (; pos < body.size(); pos += kChunk) {
    const Bytes chunk = body.read(pos, std::min(kChunk, body.size() - pos));
    if (chunk.empty() || !std::all_of(chunk.begin(), chunk.end(), [](unsigned char c) { return c == 0; })) {
      return false;
    }
  }
  return true;
}

// True when a frame ending at `next` is followed by the end of the tag, by
// another frame header or by padding (zero bytes up to the end).
bool endsOnBoundary(const TagBody& body, std::size_t next) {
  if (next == body.size()) return true;
  if (next > body.size()) return false;
  const Bytes id = body.read(next, 4);
  if (id.size() == 4 && isFrameId(id.data(), 4)) return true;
  return zerosToEnd(body, next);
}

// v2.4 frame sizes are synchsafe, but some encoders write plain integers. The
// synchsafe reading wins when it lands on a frame boundary; otherwise the plain
// reading is tried. `header` is the frame header at `pos`.
std::size_t v24FrameSize(const TagBody& body, std::size_t pos, const unsigned char* header) {
  const unsigned char* p = header + 4;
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

void parseFrames(const TagHeader& tag, const TagBody& body, std::size_t pos,
                 std::vector<TagRecord>& records) {
  const std::size_t idLength = tag.major == 2 ? 3 : 4;
  const std::size_t frameHeader = tag.major == 2 ? 6 : kHeaderSize;
  while (body.size() - pos >= frameHeader) {
    const Bytes header = body.read(pos, frameHeader);
    if (header.size() < frameHeader || !isFrameId(header.data(), idLength)) break;  // padding or damage
    const std::size_t size = tag.major == 2   ? plain24(header.data() + 3)
                             : tag.major == 3 ? plain32(header.data() + 4)
                                              : v24FrameSize(body, pos, header.data());
    if (size > body.size() - pos - frameHeader) break;  // frame beyond the tag
    const std::string id(reinterpret_cast<const char*>(header.data()), idLength);
    const std::size_t contentPos = pos + frameHeader;
    pos += frameHeader + size;
    // Only text frames are read, and none larger than any real text.
    if (!isTextFrame(id) || size > kMaxId3TextFrameSize) continue;
    Bytes content = body.read(contentPos, size);
    if (content.size() < size) break;  // the bytes ended early (a file cut while read)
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

std::vector<TagRecord> parseId3v2(const unsigned char* header, std::size_t bodySize, const ReadTagBytes& read) {
  std::vector<TagRecord> records;
  TagHeader tag;
  if (!header || !readHeader(header, kHeaderSize, tag)) return records;
  if (tag.major == 2 && (tag.flags & kTagExtendedHeader)) return records;  // compressed tag
  bodySize = std::min<std::size_t>(bodySize, synchsafe32(header + 6));
  // v2.2 and v2.3 unsynchronise the whole tag; v2.4 marks each frame instead.
  if (tag.major < 4 && (tag.flags & kTagUnsync)) {
    const Bytes stored = read(0, std::min(bodySize, kMaxUnsyncTagSize));
    const Bytes body = removeUnsync(stored.data(), stored.size());
    const TagBody memory(body.size(), [&body](std::size_t pos, std::size_t n) { return body.substr(pos, n); });
    parseFrames(tag, memory, firstFramePos(tag, memory), records);
  } else {
    const TagBody body(bodySize, read);
    parseFrames(tag, body, firstFramePos(tag, body), records);
  }
  return records;
}

std::vector<TagRecord> parseId3v2(const unsigned char* data, std::size_t size) {
  if (!data || size < kHeaderSize) return {};
  const auto read = [data, size](std::size_t pos, std::size_t n) {
    const std::size_t available = size - kHeaderSize;
    if (pos >= available) return Bytes();
    return Bytes(data + kHeaderSize + pos, std::min(n, available - pos));
  };
  return parseId3v2(data, size - kHeaderSize, read);
}

}  // namespace engine
