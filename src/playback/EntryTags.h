#pragma once
// What the player and the playlist window show of an opened entry: its tags
// and display name, for a file or a cue track's location alike.
//
// Threads: any; it reads the sheet of a location from disk.

#include "audio/tags/TagReader.h"
#include "audio/tags/TrackTags.h"

#include <fx.h>

namespace engine {
class Sound;
}

/// The tags of the entry at `path` opened as `sound` (openEntrySound), with
/// `title` the display name. A file: TagReader::readTrackInfo with the title
/// of applyDisplayName. A cue track's location: the track's performer as the
/// artist and its label (cueTrackLabel) as the title, both from the sheet;
/// the image's album and genre tags, the sheet's TITLE as the album when
/// the image names none; `filename` and `path` those of the image. When the
/// location's track cannot be found, as for a file.
TrackTags entryTrackTags(const TagReader& tags, const FX::FXString& path, const engine::Sound* sound);
