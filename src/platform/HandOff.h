#pragma once
// The hand-off file through which a second launch passes its files to the
// running player: "toadd.m3u" in the hand-off folder (handOffFolder in
// DataPaths.h), one path per line; and the request of a launch without files
// to bring the running player's window to the front. Any thread.

#include <string>
#include <vector>

constexpr const char* kHandOffFileName = "toadd.m3u";

/// Appends `path` and one line end to the hand-off file in `folder`. The line
/// goes out in a single append-mode write under an exclusive lock of the
/// file, so lines of launches racing each other never interleave and a
/// player taking the file (takeHandOff) never takes it half written. False
/// when the file cannot be opened or written.
bool appendHandOff(const std::string& folder, const std::string& path);

/// Appends every one of `paths`, in order, each with a line end, in one
/// append-mode write, so that the files of one launch stay together and in
/// order whatever other launches do at the same time.
bool appendHandOff(const std::string& folder, const std::vector<std::string>& paths);

constexpr const char* kRaiseRequestFileName = "raise.request";

/// Asks the running player to bring its window to the front (a launch
/// without files). False when the request cannot be written.
bool requestRaise(const std::string& folder);

/// True, once per request, when a launch asked for the window to come to the
/// front; the request is used up.
bool takeRaiseRequest(const std::string& folder);

constexpr const char* kTakenHandOffFileName = "toadd-taken.m3u";

/// Takes the hand-off file in `folder` for reading: renames it atomically to
/// "toadd-taken.m3u" (keeping the .m3u extension the playlist reader
/// recognises) and returns that path; a launch that appends afterwards writes
/// a new hand-off file, so no line is lost between reading and deleting. A
/// taken file left over from an earlier run (the player stopped before it was
/// read) is returned first. Empty when there is nothing to take. The caller
/// reads the returned file and then deletes it.
std::string takeHandOff(const std::string& folder);
