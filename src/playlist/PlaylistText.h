#pragma once
// Text rules of the playlist that need no window: the length column, the
// cutting of a label to its row, and the names taken from a file path.

#include <fx.h>

#include <functional>

/// The length column of a playlist row: "???" for -1 (unknown), otherwise
/// "%d:%02d" with whole minutes and seconds; minutes are not limited
/// (3600 gives "60:00").
FX::FXString lengthText(FX::FXint seconds);

/// Width in pixels of a piece of text, as the row's font measures it.
using TextWidthFn = std::function<FX::FXint(const FX::FXString&)>;

/// The label as drawn in `room` pixels. Starting from its whole length n
/// (in characters), n drops by 2 (not below 0) while the first n characters
/// are not narrower than the room. An untouched label is returned whole;
/// otherwise its first n - 2 characters followed by "..", or just ".." when
/// n - 2 is not positive. UTF-8 characters are never split.
FX::FXString fitLabel(const FX::FXString& label, FX::FXint room, const TextWidthFn& textWidth);

/// The text after the last '.' of the last path component, in lower case;
/// empty when there is no dot or the only dot begins the name (".mp3").
FX::FXString fileExtension(const FX::FXString& path);

/// The last path component without its extension (the same dot rule as
/// fileExtension): "/music/Song.Live.mp3" gives "Song.Live".
FX::FXString fileTitle(const FX::FXString& path);
