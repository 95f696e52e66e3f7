#pragma once
// Where the player keeps its files on Linux.
//
// The per-user data folder holds what survives between runs (player.ini,
// last.m3u, MusicLibrary.db); the program folder holds the diagnostic files
// and the hand-off file of a second launch. All functions may be called from
// any thread; nothing is cached, so a changed environment takes effect at the
// next call.

#include <string>

/// $XDG_DATA_HOME/TarnwickAudioPlayer (XDG_DATA_HOME defaults to
/// ~/.local/share), created with its parents when missing. Empty on failure,
/// after logging why to log.txt.
std::string userDataFolder();

/// Full path of the named file in the per-user data folder; the folder is
/// created when missing. Empty on failure (logged). The file itself is neither
/// created nor checked.
std::string userDataPath(const std::string& name);

/// Folder of the running executable (/proc/self/exe). When the user cannot
/// write there (an installed copy) the per-user data folder serves instead, so
/// that a first and a second launch always agree on where "toadd.m3u" lives.
std::string programFolder();

/// Makes `path` absolute against `baseFolder` when it is relative. "." and
/// ".." are kept as written; an empty path stays empty.
std::string absolutePath(const std::string& path, const std::string& baseFolder);

/// The process's current directory, or an empty string when it is unknown.
std::string currentFolder();
