/*
 * Recognises MPEG audio in raw bytes. parseMpegHeader() turns four header bytes into version,
 * layer, rate and frame size using the two tables. mpegFramesAt() hops from frame to frame by each
 * frame's size to confirm a consistent run, findMpegFrames() scans a window for the first 0xFF
 * that starts such a run, and id3v2Size() measures a tag so callers can skip it first.
 */
#include "audio/engine/decoders/MpegHeader.h"

namespace engine {
namespace {

// Indexed [MPEG-1 or not][layer - 1][bitrate index]; the zero entries at indexes 0 and 15 are
// never read, since parseMpegHeader() rejects those indexes first.
constexpr int kBitrates[2][3][16] = {
    // MPEG-1: layers I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr int kRates[3] = {44100, 48000, 32000};

// The data ends at `offset`, or only an ID3v1 tag follows.
bool endsStream(const std::uint8_t* data, std::size_t size, std::size_t offset) {
  return offset == size || (size - offset == 128 && std::memcmp(data + offset, "TAG", 3) == 0);
}

}  // namespace

bool parseMpegHeader(const std::uint8_t* p, MpegHeader& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (p[1] >> 3) & 3;
  const int layerBits = (p[1] >> 1) & 3;
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
      rateIndex == 3 || (p[3] & 3) == 2)
    return false;
  h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  h.layer = 4 - layerBits;
  const bool mpeg1 = h.version == 1;
  h.bitrateKbps = kBitrates[mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex];
  // MPEG-2 halves the base rate and MPEG-2.5 quarters it, so index 0 gives 44100, 22050 or 11025.
  h.sampleRate = kRates[rateIndex] >> (mpeg1 ? 0 : h.version == 2 ? 1 : 2);
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  const int padding = (p[2] >> 1) & 1;
  if (h.layer == 1) {
    h.samplesPerFrame = 384;
    h.frameBytes = (12000 * h.bitrateKbps / h.sampleRate + padding) * 4;
  } else if (h.layer == 2 || mpeg1) {
    h.samplesPerFrame = 1152;
    // Example: MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 144000 * 128 / 44100 = 417 bytes,
    // or 418 when padded.
    h.frameBytes = 144000 * h.bitrateKbps / h.sampleRate + padding;
  } else {
    h.samplesPerFrame = 576;
    h.frameBytes = 72000 * h.bitrateKbps / h.sampleRate + padding;
  }
  h.sideInfoBytes = h.layer != 3 ? 0 : mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
  // Every accepted frame is at least 4 bytes, so mpegFramesAt() always moves forward.
  return h.frameBytes >= 4;
}

bool mpegFramesAt(const std::uint8_t* data, std::size_t size, std::size_t offset, int frames) {
  MpegHeader first;
  for (int i = 0; i < frames; ++i) {
    if (i >= 2 && endsStream(data, size, offset)) return true;
    if (offset > size || size - offset < 4) return false;
    MpegHeader h;
    if (!parseMpegHeader(data + offset, h)) return false;
    if (i == 0) {
      first = h;
    } else if (h.version != first.version || h.layer != first.layer ||
               h.sampleRate != first.sampleRate) {
      return false;
    }
    offset += static_cast<std::size_t>(h.frameBytes);
  }
  return true;
}

std::size_t findMpegFrames(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t window) {
  if (from >= size) return size;
  const std::size_t end = size - from > window ? from + window : size;
  const std::uint8_t* p = data + from;
  // Each candidate 0xFF before `end` is checked against the whole of `size`, so a run may reach
  // past the window.
  while ((p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, end - (p - data)))) != nullptr) {
    const std::size_t at = static_cast<std::size_t>(p - data);
    if (mpegFramesAt(data, size, at, kMpegSyncFrames)) return at;
    ++p;
  }
  return size;
}

std::size_t id3v2Size(const std::uint8_t* p, std::size_t available) {
  if (available < 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] == 0xFF || p[4] == 0xFF)
    return 0;
  if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return 0;
  // Each size byte carries 7 bits: 00 00 02 01 gives 2 << 7 | 1 = 257 body bytes, or 267 with the
  // header.
  const std::size_t body = (std::size_t(p[6]) << 21) | (std::size_t(p[7]) << 14) |
                           (std::size_t(p[8]) << 7) | p[9];
  return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

}  // namespace engine
