#pragma once
// Small text helpers shared by the player, the playlist and the library.
//
// Thread contract: plain functions without shared state; any thread.

#include <string>
#include <vector>

/// "%d:%02d" (minutes and seconds) up to 60:59, then "%d:%02d:%02d" (hours,
/// minutes, seconds): 3659 gives "60:59", 3660 gives "1:01:00".
std::string formatDuration(int seconds);

/// Splits `text` at every occurrence of `delimiter`: n delimiters give n + 1
/// pieces, empty ones included ("a  b" at a blank gives "a", "", "b"). The C
/// form of this helper ended its array with an extra empty string; the vector
/// knows its size, so it carries no terminator.
std::vector<std::string> splitString(const std::string& text, char delimiter);

/// "file://" and the absolute `path` with every byte outside the unreserved
/// set and '/' percent-encoded: no '?', '#' or '%' of a name is read as part
/// of the URI.
std::string pathToFileUri(const std::string& path);
