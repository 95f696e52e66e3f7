#pragma once
// Lengths read from a file's own structure, without decoding: MPEG frames
// counted (minus the encoder delay and padding of a LAME/Xing tag), FLAC's
// STREAMINFO, a WAVE data chunk, the last Ogg granule position.

#include "audio/engine/base/SoundType.h"

#include <cstdint>
#include <string>

namespace engine {

/// Length in samples and the sample rate; samples < 0 when unknown.
struct SampleLength {
  std::int64_t samples = -1;
  int sampleRate = 0;
  std::int64_t ms() const { return samples < 0 || sampleRate <= 0 ? -1 : samples * 1000 / sampleRate; }
};

/// Exact length for Mpeg, Flac, Wav and OggVorbis; unknown for other types
/// or when the structure is damaged. Any thread.
SampleLength exactContainerLength(const std::string& path, SoundType type);

/// A quick MPEG estimate: the Xing/VBRI frame count when present, else the
/// file size over the first frame's bitrate.
SampleLength estimatedMpegLength(const std::string& path);

}  // namespace engine
