#include "audio/engine/decoders/FileProbe.h"

#include "audio/engine/decoders/MpegHeader.h"
#include "audio/engine/decoders/Mp4Layout.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {
namespace {

constexpr std::size_t kHeadBytes = 1084;  // up to a MOD file's format tag
constexpr unsigned char kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// The bytes a probe looks at: a file, or a file's content in memory.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  /// Up to `count` bytes from `offset`; fewer at the end of the file.
  virtual std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) const = 0;
};

class FileSource final : public Source {
 public:
  explicit FileSource(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
    else ok_ = false;
  }
  ~FileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool ok() const { return fd_ >= 0 && ok_; }
  std::uint64_t size() const override { return size_; }
  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) const override {
    if (offset >= size_) return {};
    if (count > size_ - offset) count = static_cast<std::size_t>(size_ - offset);
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  int fd_;
  bool ok_ = true;
  std::uint64_t size_ = 0;
};

class MemorySource final : public Source {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) const override {
    if (offset >= size_) return {};
    if (count > size_ - offset) count = static_cast<std::size_t>(size_ - offset);
    return std::vector<std::uint8_t>(data_ + offset, data_ + offset + count);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

bool startsWith(const std::vector<std::uint8_t>& b, std::size_t at, const char* text) {
  const std::size_t n = std::strlen(text);
  return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool isModTag(const std::vector<std::uint8_t>& b) {
  if (b.size() < 1084) return false;
  const char* t = reinterpret_cast<const char*>(b.data() + 1080);
  static const char* const known[] = {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8", "CD81",
                                      "OKTA", "OCTA", "CD61"};
  for (const char* k : known)
    if (std::memcmp(t, k, 4) == 0) return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(t[0]) && std::memcmp(t + 1, "CHN", 3) == 0) return true;
  if (digit(t[0]) && digit(t[1]) && (std::memcmp(t + 2, "CH", 2) == 0 || std::memcmp(t + 2, "CN", 2) == 0))
    return true;
  return std::memcmp(t, "TDZ", 3) == 0 && digit(t[3]);
}

ProbeResult fail(Result r) { return ProbeResult{r, SoundType::Unknown}; }
ProbeResult found(SoundType t) { return ProbeResult{Result::Ok, t}; }

// RIFF/WAVE needs its "fmt " chunk and the start of its "data" chunk.
// Sizes are 32-bit; the walk adds them in 64 bits, so a size near 4 GiB
// moves past the end of the file instead of wrapping round to the start.
ProbeResult checkWave(const Source& file) {
  std::uint64_t offset = 12;
  bool haveFormat = false;
  for (int i = 0; i < kMaxWaveChunks && offset + 8 <= file.size(); ++i) {
    const auto chunk = file.read(offset, 8);
    if (chunk.size() < 8) break;
    const std::uint64_t size = le32(chunk.data() + 4);
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0) haveFormat = size >= 16;
    if (std::memcmp(chunk.data(), "data", 4) == 0) {
      if (!haveFormat) return fail(Result::FileBad);
      return offset + 8 < file.size() ? found(SoundType::Wav) : fail(Result::NoAudio);
    }
    offset += 8 + size + (size & 1);
  }
  return fail(Result::FileBad);
}

// The first page's packet names the codec. An Opus head is 19 bytes, an
// Ogg FLAC head (mapping header, "fLaC" and STREAMINFO) 51, a Vorbis
// identification header 30.
ProbeResult checkOgg(const std::vector<std::uint8_t>& head) {
  if (head.size() < 27) return fail(Result::FileBad);
  const std::size_t segments = head[26];
  const std::size_t packet = 27 + segments;
  if (startsWith(head, packet, "OpusHead")) return head.size() >= packet + 19 ? found(SoundType::Opus) : fail(Result::FileBad);
  if (startsWith(head, packet, "\x7F" "FLAC"))
    return head.size() >= packet + 51 && startsWith(head, packet + 9, "fLaC") ? found(SoundType::OggFlac)
                                                                             : fail(Result::FileBad);
  if (head.size() < packet + 30) return fail(Result::FileBad);
  if (head[packet] == 1 && std::memcmp(head.data() + packet + 1, "vorbis", 6) == 0)
    return found(SoundType::OggVorbis);
  return fail(Result::Format);  // Ogg holding something else (Theora, Speex)
}

// AIFF and AIFF-C: big-endian chunks, the format in "COMM", the samples in
// "SSND" (after its own 8-byte offset and block size), in either order.
ProbeResult checkAiff(const Source& file) {
  std::uint64_t offset = 12;
  bool haveFormat = false;
  std::uint64_t soundBytes = 0;
  bool haveSound = false;
  for (int i = 0; i < kMaxWaveChunks && offset + 8 <= file.size(); ++i) {
    const auto chunk = file.read(offset, 8);
    if (chunk.size() < 8) break;
    const std::uint64_t size = be32(chunk.data() + 4);
    if (std::memcmp(chunk.data(), "COMM", 4) == 0) haveFormat = size >= 18 && offset + 8 + 18 <= file.size();
    if (std::memcmp(chunk.data(), "SSND", 4) == 0) {
      haveSound = true;
      const std::uint64_t present = file.size() - offset - 8;
      soundBytes = (size < present ? size : present);
      soundBytes = soundBytes > 8 ? soundBytes - 8 : 0;
    }
    if (haveFormat && haveSound) return soundBytes > 0 ? found(SoundType::Aiff) : fail(Result::NoAudio);
    offset += 8 + size + (size & 1);
  }
  return fail(Result::FileBad);
}

// MP4/M4A: the sample entry of the first sound track names the codec. A
// file cut off before its movie box (written last by many encoders) is
// damaged; one without sound is not audio.
ProbeResult checkMp4(const Source& file) {
  const Mp4Audio audio = readMp4Audio(
      file.size(), [&file](std::uint64_t offset, std::size_t count) { return file.read(offset, count); }, false);
  if (!audio.haveMovie) return fail(Result::FileBad);
  if (audio.codec == fourcc("mp4a")) return found(SoundType::Mp4Aac);
  if (audio.codec == fourcc("alac")) return found(SoundType::Mp4Alac);
  if (audio.codec == 0) return fail(audio.damaged ? Result::FileBad : Result::NoAudio);
  return fail(Result::Format);
}

// Length of the ADTS frame at `p` (7 or 9 header bytes), 0 when there is none.
std::size_t adtsFrameBytes(const std::uint8_t* p, std::size_t available) {
  if (available < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return 0;  // sync, layer 0
  if (((p[2] >> 2) & 0x0F) > 12) return 0;                                 // sampling frequency index
  const std::size_t length = (std::size_t(p[3] & 3) << 11) | (std::size_t(p[4]) << 3) | (p[5] >> 5);
  return length >= ((p[1] & 1) ? 7u : 9u) ? length : 0;
}

// kMpegSyncFrames ADTS frames in a row from `at`, or at least two that end
// the file. `b` holds more than kMpegSyncFrames of the largest frames
// (8191 bytes) unless the file ends where it does.
bool adtsFramesAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  for (int i = 0; i < kMpegSyncFrames; ++i) {
    if (at == b.size() && i >= 2) return true;
    const std::size_t length = adtsFrameBytes(b.data() + at, b.size() - at);
    if (length == 0 || length > b.size() - at) return false;
    at += length;
  }
  return true;
}

// Behind any ID3v2 tags: FLAC, or an MP3 whose frames may come after some
// padding or junk. Reads the tag headers and one window, never the rest.
ProbeResult checkTaggedOrMpeg(const Source& file) {
  const std::uint64_t start = endOfId3v2Tags(file.size(), [&file](std::uint64_t offset, std::uint8_t* head) {
    const auto bytes = file.read(offset, 10);
    if (bytes.size() < 10) return false;
    std::memcpy(head, bytes.data(), 10);
    return true;
  });
  const auto bytes = file.read(start, kMpegSyncWindow + kMpegSyncFrames * kMaxMpegFrameBytes);
  if (start > 0 && startsWith(bytes, 0, "fLaC"))
    return bytes.size() >= 42 ? found(SoundType::Flac) : fail(Result::FileBad);
  if (start > 0 && startsWith(bytes, 0, "MAC ")) return bytes.size() >= 32 ? found(SoundType::Ape) : fail(Result::FileBad);
  // Raw AAC starts right behind its tags; MP3 frames are looked for further.
  if (!bytes.empty() && adtsFramesAt(bytes, 0)) return found(SoundType::Aac);
  // When fewer bytes came than asked for, the file ends where they do.
  if (findMpegFrames(bytes.data(), bytes.size(), 0, kMpegSyncWindow) < bytes.size()) return found(SoundType::Mpeg);
  return fail(start > 0 && bytes.empty() ? Result::FileBad : Result::Format);
}

ProbeResult probe(const Source& file, const std::string& path) {
  const auto head = file.read(0, kHeadBytes);
  if (head.empty()) return fail(Result::Format);
  if (lowerExtension(path) == "mid") return found(SoundType::Midi);
  if (startsWith(head, 0, "fLaC")) return head.size() >= 42 ? found(SoundType::Flac) : fail(Result::FileBad);
  if (startsWith(head, 0, "OggS")) return checkOgg(head);
  if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WAVE")) return checkWave(file);
  if (startsWith(head, 0, "FORM") && (startsWith(head, 8, "AIFF") || startsWith(head, 8, "AIFC")))
    return checkAiff(file);
  if (startsWith(head, 4, "ftyp")) return checkMp4(file);
  if (startsWith(head, 0, "MAC ")) return head.size() >= 32 ? found(SoundType::Ape) : fail(Result::FileBad);
  if (startsWith(head, 0, "wvpk")) return head.size() >= 32 ? found(SoundType::WavPack) : fail(Result::FileBad);
  if (head.size() >= 16 && std::memcmp(head.data(), kAsfHeaderGuid, 16) == 0)
    return head.size() >= 30 ? found(SoundType::Asf) : fail(Result::FileBad);
  if (startsWith(head, 0, "MThd")) return found(SoundType::Midi);
  if (startsWith(head, 0, "Extended Module: ")) return found(SoundType::Xm);
  if (startsWith(head, 0, "IMPM")) return found(SoundType::It);
  if (startsWith(head, 44, "SCRM")) return found(SoundType::S3m);
  if (isModTag(head)) return found(SoundType::Mod);
  return checkTaggedOrMpeg(file);
}

}  // namespace

std::string lowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

ProbeResult probeFile(const std::string& path) {
  try {
    const FileSource file(path);
    if (!file.ok()) return fail(Result::FileNotFound);
    return probe(file, path);
  } catch (const std::bad_alloc&) {
    return fail(Result::Memory);
  }
}

ProbeResult probeBytes(const std::uint8_t* data, std::size_t size, const std::string& path) {
  try {
    return probe(MemorySource(data, size), path);
  } catch (const std::bad_alloc&) {
    return fail(Result::Memory);
  }
}

}  // namespace engine
