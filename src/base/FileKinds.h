#pragma once
// Which files the player takes, by extension: the one list behind adding
// folders and playlist lines, the file dialogs' filters and the library's
// scan. The content decides how a file is played; the extension only decides
// whether it is offered at all.
//
// Threads: plain functions over constant tables.

#include <string_view>

namespace filekinds {

/// True for the extensions of the audio files the player plays (without the
/// dot, any letter case): "mp3", "flac", "opus", "m4a", "mid", "xm", ...
bool isPlayable(std::string_view extension);

/// True for the audio files the library stores: every playable kind but
/// MIDI and modules, which carry no tags worth listing.
bool isLibraryKind(std::string_view extension);

/// The file dialogs' filters in the toolkit's pattern form, one
/// "Label (patterns)" per line, "All Files" first.
const char* dialogFilters();

}  // namespace filekinds
