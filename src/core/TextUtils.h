#pragma once
// Small text helpers shared by the player, the playlist and the library.

#include <fx.h>
#include <vector>

/// "%d:%02d" (minutes and seconds) up to 60:59, then "%d:%02d:%02d" (hours,
/// minutes, seconds): 3659 gives "60:59", 3660 gives "1:01:00".
FX::FXString formatDuration(int seconds);

/// Splits `text` at every occurrence of the one-character `delimiter`: n
/// delimiters give n + 1 pieces, empty ones included ("a  b" at a blank gives
/// "a", "", "b"). The C form of this helper ended its array with an extra empty
/// string; the vector knows its size, so it carries no terminator.
std::vector<FX::FXString> splitString(const FX::FXString& text, const FX::FXString& delimiter);
