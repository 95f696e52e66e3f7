#pragma once
// The hand-off file through which a second launch passes its file to the
// running player: "toadd.m3u" in the program folder, one path per line.

#include <string>

constexpr const char* kHandOffFileName = "toadd.m3u";

/// Appends `path` and one line end to the hand-off file in `folder`. The line
/// goes out in a single append-mode write, so lines of launches racing each
/// other never interleave. False when the file cannot be opened or written.
bool appendHandOff(const std::string& folder, const std::string& path);
