#include "audio/engine/decoders/ContainerLength.h"

#include "audio/engine/lib/MappedFile.h"
#include "audio/engine/decoders/MpegHeader.h"

#include <cstring>

namespace engine {
namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

struct XingInfo {
  bool present = false;
  std::int64_t frames = -1;
  int startPad = 0;
  int endPad = 0;
};

// The Xing/Info frame (written by LAME and FFmpeg) is not audio; its LAME
// extension holds the encoder delay and padding, 12 bits each.
XingInfo readXing(const std::uint8_t* frame, std::size_t available, const MpegHeader& h) {
  XingInfo info;
  std::size_t at = 4 + h.sideInfoBytes;
  if (available < at + 8) return info;
  const std::uint8_t* x = frame + at;
  if (std::memcmp(x, "Xing", 4) != 0 && std::memcmp(x, "Info", 4) != 0) return info;
  info.present = true;
  const std::uint32_t flags = be32(x + 4);
  std::size_t pos = at + 8;
  if (flags & 1) {
    if (available >= pos + 4) info.frames = be32(frame + pos);
    pos += 4;
  }
  if (flags & 2) pos += 4;
  if (flags & 4) pos += 100;
  if (flags & 8) pos += 4;
  if (available < pos + 24) return info;
  const std::uint8_t* lame = frame + pos;
  if (std::memcmp(lame, "LAME", 4) == 0 || std::memcmp(lame, "Lavf", 4) == 0 ||
      std::memcmp(lame, "Lavc", 4) == 0) {
    const std::uint32_t v = (lame[21] << 16) | (lame[22] << 8) | lame[23];
    info.startPad = static_cast<int>(v >> 12);
    info.endPad = static_cast<int>(v & 4095);
  }
  return info;
}

std::size_t firstFrame(const MappedFile& file) {
  const std::size_t start = id3v2Size(file.data(), file.size());
  const std::size_t scan = std::min(file.size(), start + 1024);
  for (std::size_t i = start; i + 4 <= scan; ++i)
    if (file.data()[i] == 0xFF && mpegFramesAt(file.data(), file.size(), i, i == start ? 2 : 3)) return i;
  return file.size();
}

// Finds the next frame header after damaged data, as a decoder would resync.
std::size_t resync(const MappedFile& file, std::size_t from) {
  for (std::size_t i = from; i + 4 <= file.size(); ++i)
    if (file.data()[i] == 0xFF && mpegFramesAt(file.data(), file.size(), i, 3)) return i;
  return file.size();
}

SampleLength mpegLength(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return {};
  std::size_t offset = firstFrame(file);
  MpegHeader h;
  if (offset >= file.size() || !parseMpegHeader(file.data() + offset, h)) return {};
  const XingInfo xing = readXing(file.data() + offset, file.size() - offset, h);
  if (xing.present) offset += h.frameBytes;
  const int rate = h.sampleRate;
  std::int64_t samples = 0;
  while (offset + 4 <= file.size()) {
    MpegHeader frame;
    if (!parseMpegHeader(file.data() + offset, frame) || frame.sampleRate != rate) {
      if (file.size() - offset == 128 && std::memcmp(file.data() + offset, "TAG", 3) == 0) break;
      offset = resync(file, offset + 1);
      continue;
    }
    if (offset + frame.frameBytes > file.size()) break;  // a cut-off last frame decodes to nothing
    samples += frame.samplesPerFrame;
    offset += frame.frameBytes;
  }
  samples -= xing.startPad + xing.endPad;
  return SampleLength{samples < 0 ? 0 : samples, rate};
}

SampleLength flacLength(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return {};
  const std::size_t at = id3v2Size(file.data(), file.size());
  if (file.size() < at + 42 || std::memcmp(file.data() + at, "fLaC", 4) != 0) return {};
  const std::uint8_t* si = file.data() + at + 8;  // STREAMINFO body
  const int rate = (si[10] << 12) | (si[11] << 4) | (si[12] >> 4);
  const std::int64_t total = (std::int64_t(si[13] & 0x0F) << 32) | be32(si + 14);
  if (rate <= 0 || total == 0) return {};  // 0 means "unknown" in STREAMINFO
  return SampleLength{total, rate};
}

SampleLength waveLength(const std::string& path) {
  MappedFile file(path);
  if (!file.ok() || file.size() < 12) return {};
  std::size_t offset = 12;
  int rate = 0, blockAlign = 0;
  while (offset + 8 <= file.size()) {
    const std::uint8_t* chunk = file.data() + offset;
    const std::uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && offset + 8 + 16 <= file.size()) {
      rate = static_cast<int>(le32(chunk + 12));
      blockAlign = chunk[20] | (chunk[21] << 8);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (rate <= 0 || blockAlign <= 0) return {};
      const std::size_t present = file.size() - offset - 8;
      const std::size_t bytes = size > present ? present : size;
      return SampleLength{static_cast<std::int64_t>(bytes / blockAlign), rate};
    }
    offset += 8 + size + (size & 1);
  }
  return {};
}

SampleLength oggLength(const std::string& path) {
  MappedFile file(path);
  if (!file.ok() || file.size() < 58) return {};
  const std::uint8_t* d = file.data();
  const std::uint32_t serial = le32(d + 14);
  const std::size_t packet = 27 + d[26];
  if (file.size() < packet + 16) return {};
  const int rate = static_cast<int>(le32(d + packet + 12));
  // The last page of the stream carries the total sample count.
  const std::size_t floor = file.size() > 65536 + 27 ? file.size() - 65536 - 27 : 0;
  for (std::size_t i = file.size() - 27; i + 1 > floor + 1; --i) {
    if (d[i] == 'O' && std::memcmp(d + i, "OggS", 4) == 0 && le32(d + i + 14) == serial) {
      std::int64_t granule = 0;
      for (int b = 7; b >= 0; --b) granule = (granule << 8) | d[i + 6 + b];
      if (granule >= 0 && rate > 0) return SampleLength{granule, rate};
    }
  }
  return {};
}

}  // namespace

SampleLength exactContainerLength(const std::string& path, SoundType type) {
  switch (type) {
    case SoundType::Mpeg: return mpegLength(path);
    case SoundType::Flac: return flacLength(path);
    case SoundType::Wav: return waveLength(path);
    case SoundType::OggVorbis: return oggLength(path);
    default: return {};
  }
}

SampleLength estimatedMpegLength(const std::string& path) {
  MappedFile file(path);
  if (!file.ok()) return {};
  const std::size_t offset = firstFrame(file);
  MpegHeader h;
  if (offset >= file.size() || !parseMpegHeader(file.data() + offset, h)) return {};
  const XingInfo xing = readXing(file.data() + offset, file.size() - offset, h);
  if (xing.frames > 0) {
    const std::int64_t samples = xing.frames * h.samplesPerFrame - xing.startPad - xing.endPad;
    return SampleLength{samples < 0 ? 0 : samples, h.sampleRate};
  }
  const std::int64_t bytes = static_cast<std::int64_t>(file.size() - offset);
  return SampleLength{bytes * 8 * h.sampleRate / (h.bitrateKbps * 1000LL), h.sampleRate};
}

}  // namespace engine
