#include "audio/engine/decoders/FileProbe.h"

#include "audio/engine/decoders/MpegHeader.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {
namespace {

constexpr std::size_t kHeadBytes = 4096;
constexpr unsigned char kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

class FileReader {
 public:
  explicit FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat info {};
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = info.st_size;
    else size_ = -1;
  }
  ~FileReader() { if (fd_ >= 0) ::close(fd_); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  bool ok() const { return fd_ >= 0 && size_ >= 0; }
  std::int64_t size() const { return size_; }
  std::vector<std::uint8_t> read(std::int64_t offset, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    ssize_t got = pread(fd_, bytes.data(), count, offset);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }

 private:
  int fd_;
  std::int64_t size_;
};

bool startsWith(const std::vector<std::uint8_t>& b, std::size_t at, const char* text) {
  const std::size_t n = std::strlen(text);
  return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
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
ProbeResult checkWave(const FileReader& file, const std::vector<std::uint8_t>& head) {
  std::int64_t offset = 12;
  bool haveFormat = false;
  while (offset + 8 <= file.size()) {
    const auto chunk = file.read(offset, 8);
    if (chunk.size() < 8) break;
    const std::uint32_t size = le32(chunk.data() + 4);
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0) haveFormat = size >= 16;
    if (std::memcmp(chunk.data(), "data", 4) == 0) {
      if (!haveFormat) return fail(Result::FileBad);
      return offset + 8 < file.size() ? found(SoundType::Wav) : fail(Result::NoAudio);
    }
    offset += 8 + size + (size & 1);
  }
  (void)head;
  return fail(Result::FileBad);
}

ProbeResult checkOgg(const std::vector<std::uint8_t>& head) {
  if (head.size() < 27) return fail(Result::FileBad);
  const std::size_t segments = head[26];
  const std::size_t packet = 27 + segments;
  if (head.size() < packet + 30) return fail(Result::FileBad);
  if (head[packet] == 1 && std::memcmp(head.data() + packet + 1, "vorbis", 6) == 0)
    return found(SoundType::OggVorbis);
  return fail(Result::Format);  // Ogg holding something else (Opus, Theora, FLAC)
}

ProbeResult probeAfterId3(const FileReader& file, std::int64_t offset) {
  const auto bytes = file.read(offset, kHeadBytes);
  if (startsWith(bytes, 0, "fLaC")) return bytes.size() >= 42 ? found(SoundType::Flac) : fail(Result::FileBad);
  // Encoders may leave a little padding or junk before the first frame.
  const std::size_t scan = std::min<std::size_t>(bytes.size(), 1024);
  for (std::size_t i = 0; i < scan; ++i) {
    if (bytes[i] == 0xFF && mpegFramesAt(bytes.data(), bytes.size(), i, i == 0 ? 2 : 3))
      return found(SoundType::Mpeg);
  }
  return fail(bytes.empty() ? Result::FileBad : Result::Format);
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
  FileReader file(path);
  if (!file.ok()) return fail(Result::FileNotFound);
  const auto head = file.read(0, 1084);
  if (head.empty()) return fail(Result::Format);
  if (lowerExtension(path) == "mid") return found(SoundType::Midi);
  if (startsWith(head, 0, "fLaC")) return head.size() >= 42 ? found(SoundType::Flac) : fail(Result::FileBad);
  if (startsWith(head, 0, "OggS")) return checkOgg(head);
  if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WAVE")) return checkWave(file, head);
  if (head.size() >= 16 && std::memcmp(head.data(), kAsfHeaderGuid, 16) == 0)
    return head.size() >= 30 ? found(SoundType::Asf) : fail(Result::FileBad);
  if (startsWith(head, 0, "MThd")) return found(SoundType::Midi);
  if (startsWith(head, 0, "Extended Module: ")) return found(SoundType::Xm);
  if (startsWith(head, 0, "IMPM")) return found(SoundType::It);
  if (startsWith(head, 44, "SCRM")) return found(SoundType::S3m);
  if (isModTag(head)) return found(SoundType::Mod);
  const std::size_t tag = id3v2Size(head.data(), head.size());
  if (tag > 0) return probeAfterId3(file, static_cast<std::int64_t>(tag));
  if (head[0] == 0xFF) return probeAfterId3(file, 0);
  return fail(Result::Format);
}

}  // namespace engine
