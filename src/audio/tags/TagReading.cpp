// engine::readTags: ID3v2 text frames and ASF tags through our own parsers,
// ID3v1 from the last 128 bytes; Vorbis comments, MP4 items, APEv2 items and
// the ID3v2 and INFO chunks of AIFF and WAVE through TagLib. Reads only the
// tags, never the audio data, so that an open-only sound stays cheap.

#include "audio/tags/AsfTags.h"
#include "audio/tags/Id3v1.h"
#include "audio/tags/Id3v2Parser.h"
#include "audio/tags/TagRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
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

// The ID3v2 tag is read frame by frame (pictures are never read), within the
// file whatever size its header announces; then the ID3v1 tag after it.
std::vector<TagRecord> readMpegTags(const std::string& path) {
  std::vector<TagRecord> records;
  ReadOnlyFile file(path);
  if (!file.isOpen()) return records;
  const std::int64_t fileSize = file.size();
  const std::string header = file.read(0, 10);
  std::int64_t id3v2End = 0;
  if (const std::size_t tagSize = id3v2TagSize(bytesOf(header), header.size())) {
    id3v2End = std::min<std::int64_t>(std::int64_t(tagSize), std::max<std::int64_t>(fileSize, 10));
    const auto readBody = [&file](std::size_t offset, std::size_t length) {
      const std::string bytes = file.read(10 + std::int64_t(offset), length);
      return TagBytes(bytesOf(bytes), bytes.size());
    };
    records = parseId3v2(bytesOf(header), std::size_t(id3v2End - 10), readBody);
  }
  if (fileSize - id3v2End >= std::int64_t(kId3v1Size)) {
    const std::string tail = file.read(fileSize - std::int64_t(kId3v1Size), kId3v1Size);
    append(records, parseId3v1(bytesOf(tail), tail.size()));
  }
  return records;
}

std::string utf8Of(const TagLib::String& text) { return text.to8Bit(true); }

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

template <class OggFile>
std::vector<TagRecord> readXiphTags(const std::string& path) {
  OggFile file(path.c_str(), false);
  if (!file.isValid()) return {};
  return vorbisRecords(file.tag());
}

// MP4 items under their atom names ("\xC2\xA9nam", "aART", ...; freeform
// items as "----:mean:name"); items that hold no text (numbers, pictures)
// are left out.
std::vector<TagRecord> readMp4Tags(const std::string& path) {
  TagLib::MP4::File file(path.c_str(), false);
  std::vector<TagRecord> records;
  if (!file.isValid() || !file.tag()) return records;
  for (const auto& item : file.tag()->itemMap()) {
    for (const TagLib::String& value : item.second.toStringList()) {
      records.push_back({utf8Of(item.first), TagDataType::Utf8, utf8Of(value)});
    }
  }
  return records;
}

// APEv2 text items under their keys ("Title", "Artist", ...; readers match
// them without regard to case, as the format says).
std::vector<TagRecord> apeRecords(const TagLib::APE::Tag* tag) {
  std::vector<TagRecord> records;
  if (!tag) return records;
  for (const auto& item : tag->itemListMap()) {
    if (item.second.type() != TagLib::APE::Item::Text) continue;
    for (const TagLib::String& value : item.second.values()) {
      records.push_back({utf8Of(item.second.key()), TagDataType::Utf8, utf8Of(value)});
    }
  }
  return records;
}

// ID3v2 text frames ("TIT2", ...) as TagLib decoded them.
std::vector<TagRecord> id3v2Records(const TagLib::ID3v2::Tag* tag) {
  std::vector<TagRecord> records;
  if (!tag) return records;
  for (const auto& frames : tag->frameListMap()) {
    if (frames.first.isEmpty() || frames.first[0] != 'T') continue;
    for (const TagLib::ID3v2::Frame* frame : frames.second) {
      records.push_back({std::string(frames.first.data(), frames.first.size()), TagDataType::Utf8,
                         utf8Of(frame->toString())});
    }
  }
  return records;
}

std::vector<TagRecord> readAiffTags(const std::string& path) {
  TagLib::RIFF::AIFF::File file(path.c_str(), false);
  if (!file.isValid() || !file.hasID3v2Tag()) return {};
  return id3v2Records(file.tag());
}

// A WAVE file's ID3v2 chunk, then its LIST INFO fields ("INAM", "IART",
// "IPRD", "IGNR", ...).
std::vector<TagRecord> readWaveTags(const std::string& path) {
  TagLib::RIFF::WAV::File file(path.c_str(), false);
  std::vector<TagRecord> records;
  if (!file.isValid()) return records;
  if (file.hasID3v2Tag()) records = id3v2Records(file.ID3v2Tag());
  if (file.hasInfoTag()) {
    for (const auto& field : file.InfoTag()->fieldListMap()) {
      records.push_back({std::string(field.first.data(), field.first.size()), TagDataType::Utf8, utf8Of(field.second)});
    }
  }
  return records;
}

// The ASF header object holds every tag; it is read whole, within the file
// and up to kMaxAsfHeaderRead bytes, whatever size it announces.
std::vector<TagRecord> readAsfTags(const std::string& path) {
  constexpr std::uint64_t kMaxAsfHeaderRead = std::uint64_t(16) << 20;
  ReadOnlyFile file(path);
  if (!file.isOpen()) return {};
  const std::string start = file.read(0, kAsfHeaderStart);
  const std::uint64_t announced = asfHeaderSize(bytesOf(start), start.size());
  const std::int64_t fileSize = file.size();
  if (announced == 0 || fileSize <= 0) return {};
  const std::uint64_t length = std::min({announced, std::uint64_t(fileSize), kMaxAsfHeaderRead});
  const std::string header = file.read(0, std::size_t(length));
  return parseAsfHeader(bytesOf(header), header.size());
}

}  // namespace

std::vector<TagRecord> readTags(const std::string& path, SoundType type) {
  try {
    switch (type) {
      case SoundType::Mpeg: return readMpegTags(path);
      case SoundType::Flac: return readFlacTags(path);
      case SoundType::OggVorbis: return readOggTags(path);
      case SoundType::Asf: return readAsfTags(path);
      case SoundType::Aac: return readMpegTags(path);  // ID3v2 in front, ID3v1 at the end, as MP3
      case SoundType::Opus: return readXiphTags<TagLib::Ogg::Opus::File>(path);
      case SoundType::OggFlac: return readXiphTags<TagLib::Ogg::FLAC::File>(path);
      case SoundType::Mp4Aac:
      case SoundType::Mp4Alac: return readMp4Tags(path);
      case SoundType::Ape: {
        TagLib::APE::File file(path.c_str(), false);
        return file.isValid() ? apeRecords(file.APETag(false)) : std::vector<TagRecord>{};
      }
      case SoundType::WavPack: {
        TagLib::WavPack::File file(path.c_str(), false);
        return file.isValid() ? apeRecords(file.APETag(false)) : std::vector<TagRecord>{};
      }
      case SoundType::Aiff: return readAiffTags(path);
      case SoundType::Wav: return readWaveTags(path);
      default: return {};
    }
  } catch (...) {
    return {};  // out of memory, or a library exception: no tags
  }
}

}  // namespace engine
