/*
 * Reads ASF tags from a header held in memory. asfHeaderSize() checks the header object's GUID and
 * reads its 64-bit size. parseAsfHeader() walks the objects after the first 30 bytes, staying
 * within that size and the buffer. Each object is read through Cursor, a bounded little-endian
 * reader whose failure is sticky, so a short or damaged record just ends its reader. Objects are
 * matched by GUID and passed to readers that fill three groups: the content description, the
 * extended content description, and the metadata objects nested in the header extension. The
 * groups are then joined in that order.
 */
#include "audio/tags/AsfTags.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace engine {
namespace {

using Guid = unsigned char[16];

// GUIDs as stored (the first three fields little-endian).
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                              0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                            0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr Guid kMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                   0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

constexpr std::size_t kObjectHeader = 24;  // GUID and QWORD size

// Attribute value types.
enum : unsigned { kUnicode = 0, kBytes = 1, kBool = 2, kDword = 3, kQword = 4, kWord = 5, kGuid = 6 };

// Little-endian reads within [pos, end); a read past the end fails the cursor
// for good and gives zeros.
class Cursor {
 public:
  Cursor(const unsigned char* begin, const unsigned char* end) : pos_(begin), end_(end) {}

  bool ok() const { return ok_; }
  std::size_t left() const { return ok_ ? std::size_t(end_ - pos_) : 0; }

  // Little-endian: the bytes 0x34 0x12 give 0x1234. A failed take gives 0 and leaves the cursor
  // failed.
  std::uint64_t number(std::size_t bytes) {
    const unsigned char* p = take(bytes);
    std::uint64_t value = 0;
    for (std::size_t i = p ? bytes : 0; i > 0; --i) value = value << 8 | p[i - 1];
    return value;
  }
  std::string text(std::size_t bytes) {
    const unsigned char* p = take(bytes);
    return p ? std::string(reinterpret_cast<const char*>(p), bytes) : std::string();
  }
  // Only compares; the cursor does not move. It is false once the cursor has failed, since left()
  // is then 0.
  bool isGuid(const Guid& guid) const { return left() >= 16 && std::memcmp(pos_, guid, 16) == 0; }
  const unsigned char* take(std::size_t bytes) {
    if (!ok_ || bytes > left()) {
      ok_ = false;
      return nullptr;
    }
    const unsigned char* p = pos_;
    pos_ += bytes;
    return p;
  }

 private:
  const unsigned char* pos_;
  const unsigned char* end_;
  bool ok_ = true;
};

// UTF-16LE text without its terminating NUL units.
std::string withoutTerminators(std::string text) {
  // Only whole zero units are removed: 'A', 0, 0, 0 becomes 'A', 0.
  while (text.size() >= 2 && text[text.size() - 1] == '\0' && text[text.size() - 2] == '\0') {
    text.resize(text.size() - 2);
  }
  return text;
}

// UTF-8 by code point range: U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | c >> 6));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | c >> 12));
    out.push_back(char(0x80 | (c >> 6 & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | c >> 18));
    out.push_back(char(0x80 | (c >> 12 & 0x3F)));
    out.push_back(char(0x80 | (c >> 6 & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// An attribute name (UTF-16LE, up to its terminator) in UTF-8; a unit that
// is no valid UTF-16 becomes U+FFFD.
std::string nameOf(const std::string& utf16) {
  std::string name;
  auto unitAt = [&utf16](std::size_t i) -> std::uint32_t {
    return static_cast<unsigned char>(utf16[i]) | std::uint32_t(static_cast<unsigned char>(utf16[i + 1])) << 8;
  };
  // An odd last byte is ignored, and the first zero unit ends the name.
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    std::uint32_t c = unitAt(i);
    if (c == 0) break;
    // A high surrogate followed by a low one is joined: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = U+1F600. A lone surrogate becomes U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < utf16.size() && unitAt(i + 2) >= 0xDC00 && unitAt(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(name, c);
  }
  return name;
}

// The low `bytes` bytes of `value`, least significant first: 0x0102 in 4 bytes gives 02 01 00 00.
std::string littleEndian(std::uint64_t value, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
  return out;
}

// One attribute's record from its stored value. A BOOL is a DWORD in the
// extended content description and a WORD in the metadata objects.
TagRecord attributeRecord(std::string name, unsigned type, const std::string& value) {
  // Reads at most `bytes` bytes of the value, little-endian. A shorter value is read only as far
  // as it goes, so a 2-byte BOOL is read in full.
  auto integer = [&value](std::size_t bytes) {
    std::uint64_t n = 0;
    for (std::size_t i = std::min(bytes, value.size()); i > 0; --i) n = n << 8 | static_cast<unsigned char>(value[i - 1]);
    return n;
  };
  switch (type) {
    case kUnicode: return {std::move(name), TagDataType::Utf16, withoutTerminators(value)};
    // Only a stored 1 gives 1; any other value, 2 included, gives 0.
    case kBool: return {std::move(name), TagDataType::Integer, littleEndian(integer(4) == 1, 4)};
    case kDword: return {std::move(name), TagDataType::Integer, littleEndian(integer(4), 4)};
    case kQword: return {std::move(name), TagDataType::Integer, littleEndian(integer(8), 8)};
    case kWord: return {std::move(name), TagDataType::Integer, littleEndian(integer(2), 2)};
    // Byte arrays, GUIDs and any unknown type keep their stored bytes.
    default: return {std::move(name), TagDataType::Binary, value};
  }
}

void readContentDescription(Cursor object, std::vector<TagRecord>& records) {
  static const char* const kNames[] = {"TITLE", "AUTHOR", "COPYRIGHT", "DESCRIPTION", "RATING"};
  std::size_t lengths[5];
  // All five lengths come before the five texts.
  for (std::size_t& length : lengths) length = object.number(2);
  for (int i = 0; i < 5; ++i) {
    const std::string text = withoutTerminators(object.text(lengths[i]));
    // A text that runs past the object ends the reading; the fields before it stay recorded.
    if (!object.ok()) return;
    if (!text.empty()) records.push_back({kNames[i], TagDataType::Utf16, text});
  }
}

void readExtendedContentDescription(Cursor object, std::vector<TagRecord>& records) {
  // Each attribute is a name length, the name, a value type, a value length and the value; the
  // lengths and the type are 16-bit numbers.
  for (std::uint64_t count = object.number(2); count > 0; --count) {
    const std::string name = object.text(object.number(2));
    const unsigned type = unsigned(object.number(2));
    const std::string value = object.text(object.number(2));
    if (!object.ok()) return;
    records.push_back(attributeRecord(nameOf(name), type, value));
  }
}

// Metadata and metadata library records: language, stream, name length,
// type, value length (DWORD), name, value.
void readMetadata(Cursor object, std::vector<TagRecord>& records) {
  for (std::uint64_t count = object.number(2); count > 0; --count) {
    object.number(4);  // language list index, stream number
    const std::size_t nameLength = object.number(2);
    const unsigned type = unsigned(object.number(2));
    // Unlike the extended content description, the value length here is 32 bits, and both lengths
    // come before the name and the value.
    const std::size_t valueLength = object.number(4);
    const std::string name = object.text(nameLength);
    const std::string value = object.text(valueLength);
    if (!object.ok()) return;
    records.push_back(attributeRecord(nameOf(name), type, value));
  }
}

// Calls `visit(guid cursor, content cursor)` for each object in `objects`
// until one does not fit.
template <typename Visit>
void forEachObject(Cursor objects, Visit visit) {
  while (objects.left() >= kObjectHeader) {
    // The copy is taken before the GUID is read, so the visitor's id cursor starts at the GUID.
    Cursor header = objects;
    objects.take(16);
    const std::uint64_t size = objects.number(8);
    // A size under 24 cannot hold its own header, and a size past the remaining bytes does not
    // fit. Either one ends the walk, and the objects already visited are kept.
    if (size < kObjectHeader || size - kObjectHeader > objects.left()) return;
    const unsigned char* content = objects.take(std::size_t(size - kObjectHeader));
    visit(header, Cursor(content, content + (size - kObjectHeader)));
  }
}

struct Groups {
  std::vector<TagRecord> description, extended, metadata;
};

void readHeaderExtension(Cursor object, Groups& groups) {
  // A failed take here fails the cursor, so dataSize reads 0 and data below is null.
  object.take(16 + 2);  // reserved GUID and WORD
  const std::size_t dataSize = object.number(4);
  const unsigned char* data = object.take(dataSize);
  if (!data) return;
  // Of the nested objects, only the metadata and metadata library objects are read.
  forEachObject(Cursor(data, data + dataSize), [&groups](const Cursor& id, Cursor content) {
    if (id.isGuid(kMetadata) || id.isGuid(kMetadataLibrary)) readMetadata(content, groups.metadata);
  });
}

}  // namespace

std::uint64_t asfHeaderSize(const unsigned char* data, std::size_t size) {
  if (!data) return 0;
  Cursor start(data, data + size);
  // Needs the full 30 bytes and the header object's GUID at the start.
  if (size < kAsfHeaderStart || !start.isGuid(kHeaderObject)) return 0;
  start.take(16);
  const std::uint64_t announced = start.number(8);
  // A size below 30 cannot belong to a header object, so it counts as no header.
  return announced >= kAsfHeaderStart ? announced : 0;
}

std::vector<TagRecord> parseAsfHeader(const unsigned char* data, std::size_t size) {
  const std::uint64_t announced = asfHeaderSize(data, size);
  if (announced == 0) return {};
  // Objects are read only within both the announced size and the buffer, whichever ends first.
  const std::size_t end = std::size_t(std::min<std::uint64_t>(announced, size));
  Groups groups;
  forEachObject(Cursor(data + kAsfHeaderStart, data + end), [&groups](const Cursor& id, Cursor content) {
    if (id.isGuid(kContentDescription)) readContentDescription(content, groups.description);
    if (id.isGuid(kExtendedContentDescription)) readExtendedContentDescription(content, groups.extended);
    if (id.isGuid(kHeaderExtension)) readHeaderExtension(content, groups);
  });
  std::vector<TagRecord> records = std::move(groups.description);
  for (auto* group : {&groups.extended, &groups.metadata}) {
    for (TagRecord& record : *group) records.push_back(std::move(record));
  }
  return records;
}

}  // namespace engine
