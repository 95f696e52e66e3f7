// engine::readTags: ID3v2 text frames through our own parser, ID3v1 from the
// last 128 bytes, Vorbis comments and ASF through TagLib. Reads only the tags,
// never the audio data, so that an open-only sound stays cheap.

#include "audio/tags/Id3v1.h"
#include "audio/tags/Id3v2Parser.h"
#include "audio/tags/TagRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace engine {
namespace {

// A read-only file descriptor, closed when the object goes.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~ReadOnlyFile() noexcept {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  /// Size in bytes; -1 when unknown.
  std::int64_t size() const {
    struct stat info {};
    return ::fstat(fd_, &info) == 0 ? std::int64_t(info.st_size) : -1;
  }

  /// Up to `length` bytes from `offset`; fewer at the end of the file or on error.
  std::string read(std::int64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd_, &bytes[done], length - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  int fd_;
};

const unsigned char* bytesOf(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

void append(std::vector<TagRecord>& to, std::vector<TagRecord>&& from) {
  for (TagRecord& record : from) to.push_back(std::move(record));
}

std::vector<TagRecord> readMpegTags(const std::string& path) {
  std::vector<TagRecord> records;
  ReadOnlyFile file(path);
  if (!file.isOpen()) return records;
  const std::int64_t fileSize = file.size();
  const std::string header = file.read(0, 10);
  std::int64_t id3v2End = 0;
  if (const std::size_t tagSize = id3v2TagSize(bytesOf(header), header.size())) {
    // A tag announced beyond the end of the file is read as far as the file goes.
    const std::int64_t available = fileSize >= 0 ? fileSize : std::int64_t(tagSize);
    id3v2End = std::min<std::int64_t>(std::int64_t(tagSize), available);
    const std::string tag = file.read(0, std::size_t(id3v2End));
    records = parseId3v2(bytesOf(tag), tag.size());
  }
  if (fileSize - id3v2End >= std::int64_t(kId3v1Size)) {
    const std::string tail = file.read(fileSize - std::int64_t(kId3v1Size), kId3v1Size);
    append(records, parseId3v1(bytesOf(tail), tail.size()));
  }
  return records;
}

std::string utf8Of(const TagLib::String& text) { return text.to8Bit(true); }

std::string utf16LeOf(const TagLib::String& text) {
  const TagLib::ByteVector bytes = text.data(TagLib::String::UTF16LE);
  return std::string(bytes.data(), bytes.size());
}

// Vorbis comments under the field names TagLib reports (it folds them to upper
// case); readers match names without regard to case.
std::vector<TagRecord> vorbisRecords(const TagLib::Ogg::XiphComment* comment) {
  std::vector<TagRecord> records;
  if (!comment) return records;
  for (const auto& field : comment->fieldListMap()) {
    for (const TagLib::String& value : field.second) {
      records.push_back({utf8Of(field.first), TagDataType::Utf8, utf8Of(value)});
    }
  }
  return records;
}

std::vector<TagRecord> readFlacTags(const std::string& path) {
  TagLib::FLAC::File file(path.c_str(), false);
  if (!file.isValid()) return {};
  return vorbisRecords(file.xiphComment(false));
}

std::vector<TagRecord> readOggTags(const std::string& path) {
  TagLib::Ogg::Vorbis::File file(path.c_str(), false);
  if (!file.isValid()) return {};
  return vorbisRecords(file.tag());
}

template <typename T>
std::string littleEndian(T value) {
  std::string bytes;
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(char((value >> (8 * i)) & 0xff));
  return bytes;
}

TagRecord asfAttributeRecord(const std::string& name, const TagLib::ASF::Attribute& value) {
  using A = TagLib::ASF::Attribute;
  switch (value.type()) {
    case A::UnicodeType: return {name, TagDataType::Utf16, utf16LeOf(value.toString())};
    case A::BoolType: return {name, TagDataType::Integer, littleEndian<std::uint32_t>(value.toBool())};
    case A::DWordType: return {name, TagDataType::Integer, littleEndian<std::uint32_t>(value.toUInt())};
    case A::QWordType:
      return {name, TagDataType::Integer, littleEndian<std::uint64_t>(value.toULongLong())};
    case A::WordType: return {name, TagDataType::Integer, littleEndian<std::uint16_t>(value.toUShort())};
    default: {
      const TagLib::ByteVector bytes = value.toByteVector();
      return {name, TagDataType::Binary, std::string(bytes.data(), bytes.size())};
    }
  }
}

// The content description object's fields (TagLib gives an empty text for a
// missing one, so empty fields are left out), then every attribute.
std::vector<TagRecord> readAsfTags(const std::string& path) {
  std::vector<TagRecord> records;
  TagLib::ASF::File file(path.c_str(), false);
  const TagLib::ASF::Tag* tag = file.isValid() ? file.tag() : nullptr;
  if (!tag) return records;
  const std::pair<const char*, TagLib::String> description[] = {
      {"TITLE", tag->title()},         {"AUTHOR", tag->artist()},   {"COPYRIGHT", tag->copyright()},
      {"DESCRIPTION", tag->comment()}, {"RATING", tag->rating()},
  };
  for (const auto& field : description) {
    if (!field.second.isEmpty()) records.push_back({field.first, TagDataType::Utf16, utf16LeOf(field.second)});
  }
  for (const auto& attribute : tag->attributeListMap()) {
    const std::string name = utf8Of(attribute.first);
    for (const TagLib::ASF::Attribute& value : attribute.second) {
      records.push_back(asfAttributeRecord(name, value));
    }
  }
  return records;
}

}  // namespace

std::vector<TagRecord> readTags(const std::string& path, SoundType type) {
  try {
    switch (type) {
      case SoundType::Mpeg: return readMpegTags(path);
      case SoundType::Flac: return readFlacTags(path);
      case SoundType::OggVorbis: return readOggTags(path);
      case SoundType::Asf: return readAsfTags(path);
      default: return {};
    }
  } catch (...) {
    return {};  // out of memory, or a library exception: no tags
  }
}

}  // namespace engine
