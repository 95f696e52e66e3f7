#pragma once
// The hand-off file through which a second launch passes its file to the
// running player: "toadd.m3u" in the hand-off folder (handOffFolder in
// DataPaths.h), one path per line. Any thread.

#include <string>

constexpr const char* kHandOffFileName = "toadd.m3u";

/// Appends `path` and one line end to the hand-off file in `folder`. The line
/// goes out in a single append-mode write, so lines of launches racing each
/// other never interleave. False when the file cannot be opened or written.
bool appendHandOff(const std::string& folder, const std::string& path);

constexpr const char* kTakenHandOffFileName = "toadd-taken.m3u";

/// Takes the hand-off file in `folder` for reading: renames it atomically to
/// "toadd-taken.m3u" (keeping the .m3u extension the playlist reader
/// recognises) and returns that path; a launch that appends afterwards writes
/// a new hand-off file, so no line is lost between reading and deleting. A
/// taken file left over from an earlier run (the player stopped before it was
/// read) is returned first. Empty when there is nothing to take. The caller
/// reads the returned file and then deletes it.
std::string takeHandOff(const std::string& folder);
