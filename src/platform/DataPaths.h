#pragma once
// Where the player keeps its files on Linux.
//
// The per-user data folder holds what survives between runs (player.ini,
// last.m3u, MusicLibrary.db); the program folder holds the diagnostic files;
// the hand-off folder holds the file a second launch passes to the running
// player. All functions may be called from any thread; nothing is cached, so
// a changed environment takes effect at the next call.

#include <string>

/// $XDG_DATA_HOME/TarnwickAudioPlayer (XDG_DATA_HOME defaults to
/// ~/.local/share), created with its parents when missing. Empty on failure,
/// after logging why to log.txt.
std::string userDataFolder();

/// Full path of the named file in the per-user data folder; the folder is
/// created when missing. Empty on failure (logged). The file itself is neither
/// created nor checked.
std::string userDataPath(const std::string& name);

/// Folder of the running executable (/proc/self/exe), where the diagnostic
/// files go. When the user cannot write there (an installed copy) the
/// per-user data folder serves instead.
std::string programFolder();

/// $XDG_RUNTIME_DIR when it names an existing folder the user can write
/// (absolute path), else empty. The single-instance lock and the hand-off
/// file live there.
std::string runtimeFolder();

/// Where "toadd.m3u" lives: the scope of the single-instance lock
/// (InstanceLock.h), so that a second launch hands its file to the player
/// whose lock it met and to no other. With a usable $XDG_RUNTIME_DIR (where
/// the lock is) its folder "TarnwickAudioPlayer", created with mode 0700 when
/// missing; otherwise the per-user data folder. Never a program folder, which
/// other users and sessions may share. Empty when neither can be had; logs
/// nothing, as the running player asks on every tick.
std::string handOffFolder();

/// Makes `path` absolute against `baseFolder` when it is relative. "." and
/// ".." are kept as written; an empty path stays empty.
std::string absolutePath(const std::string& path, const std::string& baseFolder);

/// The process's current directory, or an empty string when it is unknown.
std::string currentFolder();

/// Where a file dialog starts when no folder was used yet: the user's music
/// folder (XDG_MUSIC_DIR in $XDG_CONFIG_HOME/user-dirs.dirs, default
/// ~/.config), when it is set and exists; else the home folder. Ends in '/'.
/// Empty only when there is no home folder either.
std::string musicFolder();
