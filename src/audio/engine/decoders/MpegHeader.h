#pragma once
// MPEG audio frame headers (layers I-III, MPEG 1, 2 and 2.5).

#include <cstddef>
#include <cstdint>

namespace engine {

struct MpegHeader {
  int version = 0;          // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
  int layer = 0;            // 1..3
  int sampleRate = 0;
  int bitrateKbps = 0;
  int channels = 0;
  int frameBytes = 0;       // whole frame, header included
  int samplesPerFrame = 0;
  int sideInfoBytes = 0;    // layer III side information after the header
};

/// Parses the 4 bytes at `p`. False for anything that is not a usable frame
/// header (free-format bitrate and reserved values included).
bool parseMpegHeader(const std::uint8_t* p, MpegHeader& header);

/// True when a frame starts at `offset` and is followed by `frames` - 1 more
/// frames with the same version, layer and sample rate (the data may end
/// right after a frame).
bool mpegFramesAt(const std::uint8_t* data, std::size_t size, std::size_t offset, int frames);

/// Size of an ID3v2 tag at `p` (header and footer included), 0 when there is none.
std::size_t id3v2Size(const std::uint8_t* p, std::size_t available);

}  // namespace engine
