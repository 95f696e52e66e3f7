#pragma once
// Writing a whole file so that the path always holds either the old file or
// the complete new one, never a part: the text goes to a new file in the same
// folder, which is flushed to disk and then renamed over the old one. Every
// file the player writes whole goes through here: player.ini, last.m3u and
// the playlists the user saves.
//
// Thread contract: any thread. Two calls for the same path at once leave one
// of the two texts, never a mix.

#include <string>

/// Replaces the file at `path` with `text`. True when the new text is on disk
/// under that name.
///
/// - Every write, the flush to disk and the close are checked. On any failure
///   (a full disk, a file-size limit, no permission, a missing folder) the new
///   file is removed, the old file stays exactly as it was, false is returned
///   and `reason`, when given, receives the system's text for the error (such
///   as "No space left on device"). An empty path fails ("No such file or
///   directory").
/// - A symbolic link at `path` is followed: the file it names is replaced and
///   the link stays. An existing file keeps its permission bits; one that the
///   user may not write is left alone, as opening it for writing would be.
/// - After the rename the folder is flushed as well, so that the new name
///   survives a crash.
bool writeFileReplacing(const std::string& path, const std::string& text, std::string* reason = nullptr);
