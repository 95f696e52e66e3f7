#pragma once
// What the playlist window and the library window ask of the player. The
// player window implements it; the other windows hold a reference, so they
// need not know the player window's class. GUI thread only.

#include <fx.h>

#include <string>
#include <vector>

class PlayerControl {
 public:
  /// Adds files, folders or playlists to the playlist. `start`: -1 only adds
  /// (and lets the length calculation run), -2 makes the first (or, in
  /// shuffle mode, a random) new entry the playing one, 0 or more that index.
  virtual void addFiles(const std::vector<std::string>& paths, int start) = 0;
  /// Adds what `paths` name (files, folders, playlists, as addFiles does)
  /// before the entry at `row`; at the end when `row` is -1 or beyond the
  /// list. What plays goes on playing.
  virtual void insertFiles(const std::vector<std::string>& paths, int row) = 0;
  /// Empties the playlist and the play order; with `stop` also unloads the track.
  virtual void clearPlaylist(bool stop) = 0;
  /// Pauses the track and rewinds it; with `release` unloads it too.
  virtual void stopPlayback(bool release) = 0;
  /// Starts the loaded track; with `reopen` opens the playing entry first.
  virtual void playCurrent(bool reopen) = 0;
  /// Plays the entry the playlist widget has just made the playing one.
  virtual void playEntryNow() = 0;
  /// True when a track is loaded (the current stream has a sound).
  virtual bool hasLoadedTrack() const = 0;
  /// The folder in which the open and save dialogs start; the open dialog
  /// updates it.
  virtual FX::FXString& dialogFolder() = 0;
  /// Set while an open or save dialog of the player or the playlist window
  /// is on screen, so that no second one opens.
  virtual bool& fileDialogOpen() = 0;
  /// Writes the whole playlist to an M3U file, replacing it as a whole. False
  /// when it could not (an empty path included): the old file is unchanged
  /// and `reason` says why.
  virtual bool savePlaylist(const FX::FXString& path, std::string& reason) = 0;
  /// Queues a play start (playedAt != 0) and/or a measured length (!= -1)
  /// of the file with this fingerprint for the library database.
  virtual void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length) = 0;
  /// The player's main window: the target of the transport keys.
  virtual FX::FXWindow* mainWindow() = 0;

 protected:
  ~PlayerControl() = default;
};
