#pragma once
// The ways in which paths become playlist entries and playlists become
// files: audio files, folders (recursively) and M3U playlists in, M3U out.
// The player window delegates its addPath, addFolder, loadPlaylistFile and
// savePlaylistFile to these.
//
// Each add is one PathAdder (playlist/PathAdder.h) run to its end: the
// bounds there (each playlist read and each folder entered once, no pseudo
// file systems, at most kMaxAddedEntries entries) hold here too.
//
// Thread contract: GUI thread only; each call blocks until it is done and
// shows no message. The player adds in steps through PathAdder instead.

#include "playlist/PathAdder.h"

#include <fx.h>

#include <string>
#include <vector>

class PlaylistModel;

struct AddOutcome {
  FX::FXint added = 0;
  bool limitReached = false;  // kMaxAddedEntries were added and the rest left out
};

/// True when the folder of `path` is missing as a whole (a drive or share
/// that is away for now), as opposed to a file gone from a folder that
/// still exists (deleted). Entries on a missing folder are kept.
bool isOnMissingFolder(const FX::FXString& path);

/// Adds what each of `paths` names (see addPath), in order, as one add.
AddOutcome addPaths(PlaylistModel& list, const std::vector<std::string>& paths);

/// Adds what `path` names: a folder's contents, an M3U playlist's entries, a
/// cue sheet's tracks (PathAdder::queuePath), or one audio file (with
/// `title` and `length`, see PlaylistModel::append).
/// "." and "..", missing paths and other kinds of file add nothing. Returns
/// the number of entries added.
FX::FXint addPath(PlaylistModel& list, const FX::FXString& path, const FX::FXString& title = FX::FXString(),
                  FX::FXint length = -1);

/// Adds every entry of `folder` (except "." and "..") through addPath, in
/// the order the file system lists them. 0 when the folder cannot be listed.
FX::FXint addFolder(PlaylistModel& list, const FX::FXString& folder);

/// Reads an M3U playlist (LF or CR LF line ends; each line is read whole,
/// and one longer than 64 KiB names nothing) and adds its entries. An audio
/// entry whose folder is missing (its drive is away) is kept as it is
/// written; one missing from a folder that exists adds nothing. 0 when the
/// file cannot be opened. A line naming a cue track's location adds that
/// track as its sheet lists it now (the #EXTINF line before it is passed
/// over); nothing when the sheet or the track is gone, unless its folder is
/// missing as a whole.
FX::FXint loadPlaylistFile(PlaylistModel& list, const FX::FXString& path);

/// The whole playlist as an M3U file's text with LF line ends: "#EXTM3U",
/// then per entry "#EXTINF:<length>,<label>" and the path when the length is
/// positive, otherwise the path alone (a cue track's path is its location). A label's line breaks are written as
/// blanks; an entry whose path holds a line break cannot be written as a line
/// and is left out.
std::string playlistFileText(const PlaylistModel& list);

/// Writes playlistFileText to `path` through writeFileReplacing
/// (base/FileReplacing.h): true when the whole file is on disk; otherwise
/// the old file is left as it was and `reason`, when given, says why (an
/// empty path fails too).
bool savePlaylistFile(const PlaylistModel& list, const FX::FXString& path, std::string* reason = nullptr);
