#pragma once
// The pieces of the M3U format that need no file system: the #EXTINF line,
// URL lines, how an entry line becomes a path, and which files the playlist
// takes. Paths are Linux paths: absolute when they begin with '/'.

#include <fx.h>

/// Duration and title that an "#EXTINF:" line hands to the next entry line.
struct ExtinfFields {
  FX::FXint duration = -1;
  FX::FXString title;
};

/// Parses the text after "#EXTINF:" (line end already removed). Split at
/// commas as strtok does (leading commas are skipped): the first piece is the
/// duration as atoi reads it (0 when missing or not a number), and the title
/// is everything after the comma that ends that piece, commas included; empty
/// when nothing follows.
ExtinfFields parseExtinf(const FX::FXString& text);

/// The line without the CR and LF characters at its end.
FX::FXString stripLineEnd(const FX::FXString& line);

/// True when the first 7 characters, in lower case, are "http://".
bool isHttpLine(const FX::FXString& line);

/// The folder against which the relative lines of the playlist at `path`
/// resolve, ending in '/': "/lists/x.m3u" gives "/lists/", "/x.m3u" gives
/// "/". A bare file name lies in the current folder, which is used then.
FX::FXString playlistBaseFolder(const FX::FXString& path);

/// An entry line as a path: kept when it begins with '/', otherwise appended
/// to `baseFolder` (a line such as "\music\a.mp3" is relative too).
FX::FXString resolveEntryLine(const FX::FXString& line, const FX::FXString& baseFolder);

/// `folder` + '/' + `name`, without doubling a '/' that ends the folder.
FX::FXString joinPath(const FX::FXString& folder, const FX::FXString& name);

enum class PathKind { Playlist, CueSheet, Audio, Ignored };

/// By the lower-cased extension: "m3u" is a playlist; "cue" a cue sheet;
/// the player's audio kinds (filekinds::isPlayable: "mp3", "flac", "opus",
/// "m4a", "mid", ...)
/// are audio; anything else (m3u8 and pls too) is ignored.
PathKind pathKind(const FX::FXString& path);
