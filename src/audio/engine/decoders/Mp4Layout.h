#pragma once
// What an MP4/M4A file says about its first sound track, read from its
// boxes without decoding: the codec of its sample entry, the sample count
// of its time-to-sample table, its edit list, and the encoder delay and
// padding iTunes writes as the iTunSMPB comment. The probe uses the codec,
// the length reader and the decoder the rest. (FFmpeg itself drops the
// encoder delay that either names, but plays the padding at the end.)
//
// The walk reads box headers only, plus the few small boxes it needs
// (mvhd, mdhd, hdlr, stsd's first entry, elst, stts, the iTunSMPB item); at
// most kMaxMp4Boxes box headers in all, each box within its parent and the
// file. Pure function of the bytes; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

/// Reads up to `count` bytes from `offset`; fewer at the end of the file.
using Mp4ByteReader = std::function<std::vector<std::uint8_t>(std::uint64_t offset, std::size_t count)>;

/// A real file has some dozens of boxes before and inside its movie box
/// (a fragmented one puts its fragments after it); a walk ends at this many.
constexpr int kMaxMp4Boxes = 4096;

constexpr std::uint32_t fourcc(const char (&text)[5]) {
  return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
         (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

struct Mp4Audio {
  bool haveMovie = false;          // a moov box was found
  bool damaged = false;            // a box on the way to the sound track did not fit in its parent
  std::uint32_t codec = 0;         // sample entry of the first sound track; 0 when there is none
  int sampleRate = 0;              // from the sample entry (the media time scale when that is 0)
  std::uint32_t mediaTimescale = 0;
  std::int64_t mediaSamples = -1;  // sum of the time-to-sample table, media time scale
  std::uint32_t movieTimescale = 0;
  std::int64_t editStart = -1;     // media time of the first edit that plays; -1 without an edit list
  std::int64_t editDuration = -1;  // that edit's duration, movie time scale
  std::int64_t smpbDelay = -1;     // iTunSMPB: encoder delay, samples; -1 without one
  std::int64_t smpbSamples = -1;   // iTunSMPB: samples of the original audio

  /// Samples heard at the media time scale: iTunSMPB's count when there is
  /// one, else the table's count less the edit's start, no longer than the
  /// edit. -1 when the boxes do not say (a fragmented file's table is empty).
  std::int64_t playedSamples() const;
};

/// Reads the layout of the MP4 file of `fileSize` bytes read through `read`:
/// without `timing` only haveMovie, damaged, codec and sampleRate (what the
/// probe needs, without reading any table).
Mp4Audio readMp4Audio(std::uint64_t fileSize, const Mp4ByteReader& read, bool timing);

/// readMp4Audio() with timing over a whole file in memory.
Mp4Audio readMp4Audio(const std::uint8_t* data, std::size_t size);

}  // namespace engine
