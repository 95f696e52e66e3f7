#pragma once
// Opening a playlist entry's audio: the one place that turns an entry's
// path into a sound. A path is a file, or a cue track's location
// (playlist/CueEntries.h), which plays the track's range of its image.
//
// Plain functions; any thread that may call the engine's createStream.

#include "audio/engine/Engine.h"

#include <fx.h>

#include <cstdint>
#include <string>

/// Whether the entry's audio is there to be opened: the regular file at
/// `path`; for a cue track's location, its track's image (its sheet is read
/// and the track looked up in it).
bool entryFileExists(const FX::FXString& path);

/// Opens the entry at `path` as System::createStream(path, flags, sound)
/// opens a file; a cue track's location opens its image with the track's
/// range, so length, position and seeking count within the track.
/// Result::FileNotFound, `sound` empty, when a location's sheet, track or
/// image cannot be found.
engine::Result openEntrySound(engine::System& system, const std::string& path, std::uint32_t flags,
                              engine::SoundHandle& sound);
