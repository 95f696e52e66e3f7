#include "audio/engine/decoders/ContainerLength.h"

#include "audio/engine/lib/MappedFile.h"
#include "audio/engine/decoders/FileProbe.h"
#include "audio/engine/decoders/MpegHeader.h"
#include "audio/engine/decoders/Mp4Layout.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

// No codec read here packs more samples than this into one byte of the
// file (a FLAC frame of 65535 constant samples takes about a dozen bytes);
// a header claiming more is damaged.
constexpr std::int64_t kMaxSamplesPerByte = 8192;
// The smallest MPEG frame parseMpegHeader() accepts (MPEG-2 layer III,
// 8 kbit/s at 24 kHz).
constexpr std::uint64_t kMinMpegFrameBytes = 24;
// The decoder's input ends after this many bytes without audio
// (FfmpegInput::kMaxBytesWithoutAudio), so the count of frames ends at a
// damaged stretch as long: the length is what plays, and gigabytes of
// zeros after the audio are not walked.
constexpr std::size_t kMaxResyncBytes = 2 << 20;

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Beyond any recording: the most FLAC's 20-bit rate field holds.
constexpr std::int64_t kMaxSampleRate = (1 << 20) - 1;

bool plausibleRate(std::int64_t rate) { return rate > 0 && rate <= kMaxSampleRate; }

// A count of samples the file's `size` bytes can hold, at a real rate;
// unknown otherwise.
SampleLength plausible(std::int64_t samples, int rate, std::size_t size) {
  if (samples < 0 || !plausibleRate(rate) || samples / kMaxSamplesPerByte > static_cast<std::int64_t>(size)) return {};
  return SampleLength{samples, rate};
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
  const std::size_t at = 4 + static_cast<std::size_t>(h.sideInfoBytes);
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

struct FirstFrame {
  std::size_t offset = 0;
  MpegHeader header;
  XingInfo xing;
};

// The first frame behind the ID3v2 tags and any junk, found as the probe
// finds it. A Xing frame is never audio, but the decoder drops the encoder's
// delay and padding only when it starts right after the tags; behind junk
// they are played, so the length counts them too.
bool findFirstFrame(const std::uint8_t* data, std::size_t size, FirstFrame& first) {
  const std::uint64_t start = endOfId3v2Tags(data, size);
  if (start >= size) return false;
  first.offset = findMpegFrames(data, size, static_cast<std::size_t>(start), kMpegSyncWindow);
  if (first.offset >= size || !parseMpegHeader(data + first.offset, first.header)) return false;
  first.xing = readXing(data + first.offset, size - first.offset, first.header);
  if (first.offset != start) first.xing.startPad = first.xing.endPad = 0;
  return true;
}

// Finds the next frame header after damaged data, as a decoder would
// resync; `size` when there is none within kMaxResyncBytes.
std::size_t resync(const std::uint8_t* data, std::size_t size, std::size_t from) {
  return findMpegFrames(data, size, from, kMaxResyncBytes);
}

SampleLength mpegLength(const std::uint8_t* data, std::size_t size) {
  FirstFrame first;
  if (!findFirstFrame(data, size, first)) return {};
  const XingInfo& xing = first.xing;
  const MpegHeader& h = first.header;
  std::size_t offset = first.offset;
  if (xing.present) offset += static_cast<std::size_t>(h.frameBytes);
  const int rate = h.sampleRate;
  std::int64_t samples = 0;
  while (offset < size && size - offset >= 4) {
    MpegHeader frame;
    if (!parseMpegHeader(data + offset, frame) || frame.sampleRate != rate) {
      if (size - offset == 128 && std::memcmp(data + offset, "TAG", 3) == 0) break;
      offset = resync(data, size, offset + 1);
      continue;
    }
    if (static_cast<std::size_t>(frame.frameBytes) > size - offset) break;  // a cut-off last frame decodes to nothing
    samples += frame.samplesPerFrame;
    offset += static_cast<std::size_t>(frame.frameBytes);
  }
  samples -= xing.startPad + xing.endPad;
  return SampleLength{samples < 0 ? 0 : samples, rate};
}

SampleLength flacLength(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t at = endOfId3v2Tags(data, size);
  if (at > size || size - at < 42 || std::memcmp(data + at, "fLaC", 4) != 0) return {};
  const std::uint8_t* si = data + at + 8;  // STREAMINFO body
  const int rate = (si[10] << 12) | (si[11] << 4) | (si[12] >> 4);
  const std::int64_t total = (std::int64_t(si[13] & 0x0F) << 32) | be32(si + 14);
  if (total == 0) return {};  // 0 means "unknown" in STREAMINFO
  return plausible(total, rate, size);
}

SampleLength waveLength(const std::uint8_t* data, std::size_t size) {
  std::uint64_t offset = 12;
  int rate = 0, blockAlign = 0;
  for (int i = 0; i < kMaxWaveChunks && offset + 8 <= size; ++i) {
    const std::uint8_t* chunk = data + offset;
    const std::uint64_t chunkSize = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && offset + 8 + 16 <= size) {
      const std::uint32_t fileRate = le32(chunk + 12);
      rate = plausibleRate(fileRate) ? static_cast<int>(fileRate) : 0;
      blockAlign = chunk[20] | (chunk[21] << 8);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (rate <= 0 || blockAlign <= 0) return {};
      const std::uint64_t present = size - offset - 8;
      const std::uint64_t bytes = chunkSize > present ? present : chunkSize;
      return SampleLength{static_cast<std::int64_t>(bytes / static_cast<std::uint64_t>(blockAlign)), rate};
    }
    offset += 8 + chunkSize + (chunkSize & 1);
  }
  return {};
}

// The last page of the stream carries the total sample count, less what
// the stream's first packets decode but never play (Opus's pre-skip).
SampleLength oggLength(const std::uint8_t* d, std::size_t size, int rate, std::int64_t skipped) {
  const std::uint32_t serial = le32(d + 14);
  const std::size_t floor = size > 65536 + 27 ? size - 65536 - 27 : 0;
  for (std::size_t i = size - 27; i > floor; --i) {
    if (d[i] != 'O' || std::memcmp(d + i, "OggS", 4) != 0 || le32(d + i + 14) != serial) continue;
    std::uint64_t granule = 0;
    for (int b = 7; b >= 0; --b) granule = (granule << 8) | d[i + 6 + b];
    // -1 marks a page on which no packet ends; an earlier page has the count.
    if (granule > static_cast<std::uint64_t>(INT64_MAX)) continue;
    const std::int64_t samples = static_cast<std::int64_t>(granule) - skipped;
    return plausible(samples < 0 ? 0 : samples, rate, size);
  }
  return {};
}

SampleLength oggVorbisLength(const std::uint8_t* d, std::size_t size) {
  if (size < 58) return {};
  const std::size_t packet = 27 + d[26];
  if (size < packet + 16) return {};
  const std::uint32_t fileRate = le32(d + packet + 12);
  return oggLength(d, size, plausibleRate(fileRate) ? static_cast<int>(fileRate) : 0, 0);
}

// Opus always counts granules at 48 kHz, whatever rate it was made from.
SampleLength opusLength(const std::uint8_t* d, std::size_t size) {
  if (size < 58) return {};
  const std::size_t packet = 27 + d[26];
  if (size < packet + 19 || std::memcmp(d + packet, "OpusHead", 8) != 0) return {};
  const int preSkip = d[packet + 10] | (d[packet + 11] << 8);
  return oggLength(d, size, 48000, preSkip);
}

// Ogg FLAC: the mapping header (0x7F "FLAC", version, header count), then
// "fLaC" and the STREAMINFO block.
SampleLength oggFlacLength(const std::uint8_t* d, std::size_t size) {
  if (size < 58) return {};
  const std::size_t packet = 27 + d[26];
  if (size < packet + 51 || std::memcmp(d + packet + 9, "fLaC", 4) != 0) return {};
  const std::uint8_t* si = d + packet + 17;
  const int rate = (si[10] << 12) | (si[11] << 4) | (si[12] >> 4);
  return oggLength(d, size, rate, 0);
}

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// The 80-bit IEEE extended rate of an AIFF "COMM" chunk, whole hertz.
std::int64_t extendedRate(const std::uint8_t* p) {
  const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
  const std::uint64_t mantissa = (std::uint64_t(be32(p + 2)) << 32) | be32(p + 6);
  if ((p[0] & 0x80) || exponent < 0 || exponent > 30) return 0;
  return static_cast<std::int64_t>(mantissa >> (63 - exponent));
}

// The AIFF-C encodings that are plain PCM: fixed-size frames of
// channels x sample size.
bool isAifcPcm(const std::uint8_t* type) {
  static const char* const kPcm[] = {"NONE", "sowt", "twos", "fl32", "FL32", "fl64", "FL64", "in24", "in32"};
  for (const char* name : kPcm)
    if (std::memcmp(type, name, 4) == 0) return true;
  return false;
}

SampleLength aiffLength(const std::uint8_t* data, std::size_t size) {
  std::uint64_t offset = 12;
  std::int64_t frames = -1, frameBytes = 0;
  int rate = 0;
  bool haveSound = false;
  std::uint64_t soundBytes = 0;
  const bool compressed = size >= 12 && std::memcmp(data + 8, "AIFC", 4) == 0;
  for (int i = 0; i < kMaxWaveChunks && offset + 8 <= size; ++i) {
    const std::uint8_t* chunk = data + offset;
    const std::uint64_t chunkSize = be32(chunk + 4);
    if (std::memcmp(chunk, "COMM", 4) == 0 && offset + 8 + 18 <= size) {
      const std::uint8_t* c = chunk + 8;
      frames = be32(c + 2);
      const std::int64_t fileRate = extendedRate(c + 8);
      rate = plausibleRate(fileRate) ? static_cast<int>(fileRate) : 0;
      frameBytes = !compressed || (offset + 8 + 22 <= size && isAifcPcm(c + 18))
                       ? std::int64_t(be16(c)) * ((be16(c + 6) + 7) / 8)
                       : 0;
    } else if (std::memcmp(chunk, "SSND", 4) == 0) {
      haveSound = true;
      const std::uint64_t present = size - offset - 8;
      const std::uint64_t bytes = chunkSize > present ? present : chunkSize;
      soundBytes = bytes > 8 ? bytes - 8 : 0;
    }
    if (frames >= 0 && haveSound) {
      // A compressed AIFF-C counts packets of its codec's own length in
      // COMM, not samples: it is measured by decoding.
      if (frameBytes <= 0) return {};
      // A cut-off file plays what it holds.
      frames = std::min<std::int64_t>(frames, static_cast<std::int64_t>(soundBytes / frameBytes));
      return plausible(frames, rate, size);
    }
    offset += 8 + chunkSize + (chunkSize & 1);
  }
  return {};
}

// WavPack 4: every block header holds the stream's sample count (40 bits,
// all ones when unknown) and a rate index; index 15 means a rate stored in
// the metadata, which is left to the counting decoder.
SampleLength wavPackLength(const std::uint8_t* d, std::size_t size) {
  static const int kRates[15] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                 32000, 44100, 48000, 64000, 88200, 96000, 192000};
  if (size < 32 || std::memcmp(d, "wvpk", 4) != 0) return {};
  const std::uint32_t low = le32(d + 12);
  if (low == 0xFFFFFFFFu) return {};
  const std::int64_t total = (std::int64_t(d[11]) << 32) | low;
  const unsigned rateIndex = (le32(d + 24) >> 23) & 0x0F;
  if (rateIndex >= 15) return {};
  return plausible(total, kRates[rateIndex], size);
}

// Monkey's Audio: frames of blocksPerFrame samples, the last one shorter.
// From version 3.98 a descriptor comes first and says where the header is.
SampleLength apeLength(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t at = endOfId3v2Tags(data, size);
  if (at > size || size - at < 32 || std::memcmp(data + at, "MAC ", 4) != 0) return {};
  const std::uint8_t* d = data + at;
  const std::size_t left = size - static_cast<std::size_t>(at);
  const int version = d[4] | (d[5] << 8);
  std::uint32_t blocksPerFrame = 0, finalBlocks = 0, totalFrames = 0, rate = 0;
  if (version >= 3980) {
    const std::uint64_t header = le32(d + 8);
    if (header > left || left - header < 24) return {};
    const std::uint8_t* h = d + header;
    blocksPerFrame = le32(h + 4);
    finalBlocks = le32(h + 8);
    totalFrames = le32(h + 12);
    rate = le32(h + 20);
  } else {
    const int compression = d[6] | (d[7] << 8);
    rate = le32(d + 12);
    totalFrames = le32(d + 24);
    finalBlocks = le32(d + 28);
    blocksPerFrame = version >= 3950 ? 73728 * 4 : (version >= 3900 || (version >= 3800 && compression == 4000)) ? 73728 : 9216;
  }
  // Monkey's Audio frames hold at most 73728 * 4 samples; more is damage
  // (and would overflow the count).
  if (totalFrames == 0 || finalBlocks > blocksPerFrame || blocksPerFrame > (1u << 20)) return {};
  const std::int64_t total = std::int64_t(totalFrames - 1) * blocksPerFrame + finalBlocks;
  return plausible(total, plausibleRate(rate) ? static_cast<int>(rate) : 0, size);
}

// What plays of an MP4's sound track: see Mp4Audio::playedSamples(), counted
// at the track's own rate.
SampleLength mp4Length(const std::uint8_t* data, std::size_t size) {
  const Mp4Audio audio = readMp4Audio(data, size);
  const std::int64_t played = audio.playedSamples();
  if (audio.codec == 0 || played < 0 || audio.mediaTimescale == 0 || audio.sampleRate <= 0) return {};
  if (static_cast<int>(audio.mediaTimescale) == audio.sampleRate || audio.smpbSamples > 0)
    return plausible(played, audio.sampleRate, size);
  const long double samples = static_cast<long double>(played) * audio.sampleRate / audio.mediaTimescale;
  return plausible(static_cast<std::int64_t>(samples + 0.5L), audio.sampleRate, size);
}

std::uint64_t le64(const std::uint8_t* p) {
  return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

constexpr std::uint8_t kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kAsfFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                     0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint64_t kAsfObjectHead = 24;          // GUID and 64-bit size
constexpr std::uint64_t kAsfFilePropertiesBytes = 104;

// The play duration (100 ns units) less the preroll (ms) of the File
// Properties object, found among the Header object's children; counted at
// 1000 "samples" a second. Every object must lie inside the Header object,
// which must lie inside the file.
SampleLength asfLength(const std::uint8_t* d, std::size_t size) {
  if (size < 30 || std::memcmp(d, kAsfHeaderGuid, 16) != 0) return {};
  const std::uint64_t headerEnd = le64(d + 16);
  if (headerEnd > size || headerEnd < 30) return {};
  std::uint64_t offset = 30;
  for (std::uint32_t n = le32(d + 24); n > 0 && headerEnd - offset >= kAsfObjectHead; --n) {
    const std::uint64_t objectSize = le64(d + offset + 16);
    if (objectSize < kAsfObjectHead || objectSize > headerEnd - offset) return {};
    if (std::memcmp(d + offset, kAsfFilePropertiesGuid, 16) == 0) {
      if (objectSize < kAsfFilePropertiesBytes) return {};
      const std::uint64_t playMs = le64(d + offset + 64) / 10000;
      const std::uint64_t prerollMs = le64(d + offset + 80);
      if (playMs > static_cast<std::uint64_t>(SampleLength::kMaxMs)) return {};
      return SampleLength{static_cast<std::int64_t>(playMs > prerollMs ? playMs - prerollMs : 0), 1000};
    }
    offset += objectSize;
  }
  return {};
}

// Rate x channels x bits of a PCM WAVE "fmt " chunk or AIFF "COMM" chunk.
std::int64_t pcmBits(const std::uint8_t* data, std::size_t size, SoundType type) {
  std::uint64_t offset = 12;
  const bool wave = type == SoundType::Wav;
  for (int i = 0; i < kMaxWaveChunks && offset + 8 <= size; ++i) {
    const std::uint8_t* chunk = data + offset;
    const std::uint64_t chunkSize = wave ? le32(chunk + 4) : be32(chunk + 4);
    if (wave && std::memcmp(chunk, "fmt ", 4) == 0 && offset + 8 + 16 <= size) {
      const std::int64_t rate = le32(chunk + 12);
      const int channels = chunk[10] | (chunk[11] << 8);
      const int bits = chunk[22] | (chunk[23] << 8);
      return plausibleRate(rate) ? rate * channels * bits : 0;
    }
    if (!wave && std::memcmp(chunk, "COMM", 4) == 0 && offset + 8 + 18 <= size) {
      const std::int64_t rate = extendedRate(chunk + 16);
      return plausibleRate(rate) ? rate * be16(chunk + 8) * be16(chunk + 14) : 0;
    }
    offset += 8 + chunkSize + (chunkSize & 1);
  }
  return 0;
}

}  // namespace

std::int64_t pcmBitsPerSecond(const std::string& path, SoundType type) {
  if (type != SoundType::Wav && type != SoundType::Aiff) return 0;
  const MappedFile file(path);
  return file.ok() ? pcmBits(file.data(), file.size(), type) : 0;
}

bool hasContainerLength(SoundType type) {
  switch (type) {
    case SoundType::Mpeg:
    case SoundType::Flac:
    case SoundType::Wav:
    case SoundType::OggVorbis:
    case SoundType::Opus:
    case SoundType::OggFlac:
    case SoundType::Aiff:
    case SoundType::WavPack:
    case SoundType::Ape:
    case SoundType::Mp4Aac:
    case SoundType::Mp4Alac: return true;
    default: return false;
  }
}

std::int64_t SampleLength::ms() const {
  if (samples < 0 || sampleRate <= 0 || samples / sampleRate > kMaxMs / 1000) return -1;
  const std::int64_t ms = samples / sampleRate * 1000 + samples % sampleRate * 1000 / sampleRate;
  return ms > kMaxMs ? -1 : ms;
}

SampleLength exactContainerLength(const std::uint8_t* data, std::size_t size, SoundType type) {
  if (size == 0) return {};
  switch (type) {
    case SoundType::Mpeg: return mpegLength(data, size);
    case SoundType::Flac: return flacLength(data, size);
    case SoundType::Wav: return waveLength(data, size);
    case SoundType::OggVorbis: return oggVorbisLength(data, size);
    case SoundType::Opus: return opusLength(data, size);
    case SoundType::OggFlac: return oggFlacLength(data, size);
    case SoundType::Aiff: return aiffLength(data, size);
    case SoundType::WavPack: return wavPackLength(data, size);
    case SoundType::Ape: return apeLength(data, size);
    case SoundType::Mp4Aac:
    case SoundType::Mp4Alac: return mp4Length(data, size);
    default: return {};
  }
}

SampleLength estimatedMpegLength(const std::uint8_t* data, std::size_t size) {
  FirstFrame first;
  if (!findFirstFrame(data, size, first)) return {};
  const XingInfo& xing = first.xing;
  const MpegHeader& h = first.header;
  const std::size_t offset = first.offset;
  // A frame count the file is too small to hold is damage; the bitrate estimate stands instead.
  if (xing.frames > 0 && static_cast<std::uint64_t>(xing.frames) <= size / kMinMpegFrameBytes) {
    const std::int64_t samples = xing.frames * h.samplesPerFrame - xing.startPad - xing.endPad;
    return SampleLength{samples < 0 ? 0 : samples, h.sampleRate};
  }
  const std::int64_t bytes = static_cast<std::int64_t>(size - offset);
  return SampleLength{bytes * 8 * h.sampleRate / (h.bitrateKbps * 1000LL), h.sampleRate};
}

SampleLength estimatedAsfLength(const std::uint8_t* data, std::size_t size) { return asfLength(data, size); }

SampleLength estimatedAsfLength(const std::string& path) {
  const MappedFile file(path);
  return file.ok() ? asfLength(file.data(), file.size()) : SampleLength{};
}

SampleLength exactContainerLength(const std::string& path, SoundType type) {
  if (!hasContainerLength(type)) return {};
  const MappedFile file(path);
  return file.ok() ? exactContainerLength(file.data(), file.size(), type) : SampleLength{};
}

SampleLength estimatedMpegLength(const std::string& path) {
  const MappedFile file(path);
  return file.ok() && file.size() > 0 ? estimatedMpegLength(file.data(), file.size()) : SampleLength{};
}

}  // namespace engine
