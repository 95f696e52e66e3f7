#pragma once
// Lengths read from a file's own structure, without decoding: MPEG frames
// counted (minus the encoder delay and padding of a LAME/Xing tag), FLAC's
// STREAMINFO, a WAVE data chunk or AIFF's COMM and SSND chunks, the last Ogg
// granule position (less Opus's pre-skip), a WavPack block header's count,
// a Monkey's Audio header's frames, an MP4 track's samples within its edit
// list or iTunSMPB comment, an ASF header's play duration.
//
// Every size and offset taken from a file is added in 64 bits and checked
// against the file's size, and a length the file could not hold is unknown:
// a damaged or hostile header yields "unknown", never a wrapped number or a
// walk without end. Only the MPEG frame count reads the whole file (that is
// what it counts); the others read their headers, or the last 64 KiB of an
// Ogg file.

#include "audio/engine/base/SoundType.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

/// Length in samples and the sample rate; samples < 0 when unknown.
struct SampleLength {
  /// The longest length there is: what getLength() can carry (about 49 days).
  static constexpr std::int64_t kMaxMs = 0xFFFFFFFFLL;

  std::int64_t samples = -1;
  int sampleRate = 0;
  /// Milliseconds, rounded down; -1 when unknown or longer than kMaxMs.
  std::int64_t ms() const;
};

/// True for the types whose structure holds their exact length: Mpeg,
/// Flac, Wav, OggVorbis, Opus, OggFlac, Aiff, WavPack, Ape, Mp4Aac and
/// Mp4Alac. Raw AAC and ASF must be decoded to be measured exactly.
bool hasContainerLength(SoundType type);

/// Exact length for the types of hasContainerLength(), as many samples as
/// the FFmpeg decoder hands out; unknown for other types or when the
/// structure is damaged. Any thread.
SampleLength exactContainerLength(const std::string& path, SoundType type);

/// Bits per second of an uncompressed Wav or Aiff file: its rate times its
/// channels times its bits per sample, from the format chunk. 0 for other
/// types or a damaged header. Any thread.
std::int64_t pcmBitsPerSecond(const std::string& path, SoundType type);

/// A quick MPEG estimate: the Xing/VBRI frame count when present, else the
/// file size over the first frame's bitrate. Any thread.
SampleLength estimatedMpegLength(const std::string& path);

/// An ASF (WMA) file's play duration from its header, in samples of 1 ms
/// (sampleRate 1000): what the header says, not a count. Any thread.
SampleLength estimatedAsfLength(const std::string& path);

/// The same three over a file's whole content in memory. Any thread.
SampleLength exactContainerLength(const std::uint8_t* data, std::size_t size, SoundType type);
SampleLength estimatedMpegLength(const std::uint8_t* data, std::size_t size);
SampleLength estimatedAsfLength(const std::uint8_t* data, std::size_t size);

}  // namespace engine
