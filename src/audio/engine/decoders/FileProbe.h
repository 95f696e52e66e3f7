#pragma once
// Recognises an audio file from its first bytes, without any decoder: the
// cheap first step of every open.

#include "audio/engine/base/Result.h"
#include "audio/engine/base/SoundType.h"

#include <string>

namespace engine {

struct ProbeResult {
  Result result = Result::Ok;        // FileNotFound, Format or FileBad on failure
  SoundType type = SoundType::Unknown;
};

/// Reads the start of `path` and names its format. Files whose extension is
/// "mid" (any case) are MIDI whatever they hold. Anything but a regular file
/// (a folder, a named pipe, a device) is FileNotFound, and never blocks the
/// caller: the open is non-blocking. Never throws; any thread.
ProbeResult probeFile(const std::string& path);

/// Lower-case extension of the file name in `path`, without the dot.
std::string lowerExtension(const std::string& path);

}  // namespace engine
