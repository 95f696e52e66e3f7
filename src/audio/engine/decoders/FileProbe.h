#pragma once
// Recognises an audio file from its first bytes, without any decoder: the
// cheap first step of every open. A probe reads a bounded amount whatever
// the file holds: the head, the ID3v2 tag headers, the first chunk headers
// of a WAVE or AIFF file, an MP4's box headers down to its sound track's
// sample entry (kMaxMp4Boxes at most), and kMpegSyncWindow bytes where an
// MP3's first frame or raw AAC's are looked for.

#include "audio/engine/base/Result.h"
#include "audio/engine/base/SoundType.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

/// A WAVE file names its format and its data within its first few chunks;
/// the probe and the length reader walk no further than this many, so that
/// gigabytes of zeros (8-byte chunks of size 0) end the walk at once.
constexpr int kMaxWaveChunks = 256;

struct ProbeResult {
  Result result = Result::Ok;        // FileNotFound, Format, FileBad, NoAudio or Memory on failure
  SoundType type = SoundType::Unknown;
};

/// Reads the start of `path` and names its format. Files whose extension is
/// "mid" (any case) are MIDI whatever they hold. Anything but a regular file
/// (a folder, a named pipe, a device) is FileNotFound, and never blocks the
/// caller: the open is non-blocking. Never throws; any thread.
ProbeResult probeFile(const std::string& path);

/// The same decision for a file whose whole content is `data`; `path` only
/// gives the extension. Any thread.
ProbeResult probeBytes(const std::uint8_t* data, std::size_t size, const std::string& path);

/// Lower-case extension of the file name in `path`, without the dot.
std::string lowerExtension(const std::string& path);

}  // namespace engine
