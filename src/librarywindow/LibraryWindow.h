#pragma once
// The media library window. It collects, from the player and the playlist
// window, the play starts and track lengths that must be written back to the
// library database, and writes them in one transaction every four seconds;
// it keeps the list of library folders that the settings file stores.
// GUI thread only, except where a member says otherwise.

#include "library/PendingUpdates.h"
#include "widgets/Skin.h"

#include <fx.h>

#include <vector>

class PlayerControl;

class LibraryWindow : public FX::FXDialogBox {
  FXDECLARE(LibraryWindow)
protected:
  LibraryWindow() = default;

public:
  enum {
    ID_TABLE = FX::FXDialogBox::ID_LAST,
    ID_SCAN_TIMER,
    ID_UPDATE_TIMER,
    ID_SEARCH_TIMER,
    ID_SEARCH_FIELD,
    ID_SEARCH,
    ID_DIRECTORIES,
    ID_ADD_DIRECTORY,
    ID_REMOVE_DIRECTORY,
    ID_ACCEPT_DIRECTORIES,
    ID_REFRESH,
    ID_ADD_TO_PLAYLIST,
    ID_PLAY_TRACKS,
    ID_OPEN_FOLDER,
    ID_OPTIONS,
    ID_LAST
  };

  /// Builds the window (hidden) and arms the four-second update timer.
  LibraryWindow(FX::FXWindow* owner, PlayerControl& player, const Skin& skin, FX::FXint width, FX::FXint height);
  ~LibraryWindow() override;

  /// Appends every line of `text` (split at '\n', untrimmed; a final line
  /// end adds no empty folder) to the library folders.
  void setDirectories(const FX::FXString& text);
  /// The library folders in the user's order.
  const std::vector<FX::FXString>& getDirectories() const { return libraryDirs; }

  /// Queues a play start (playedAt != 0) and/or a measured length (!= -1)
  /// for the file with this fingerprint. Any thread.
  void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length);

  /// Writes the queued updates, unless a scan is running.
  long onUpdateTimeout(FX::FXObject*, FX::FXSelector, void*);

  /// The queue, for tests.
  const PendingUpdates& getPendingUpdates() const { return pendingUpdates; }

private:
  PlayerControl* player = nullptr;
  const Skin* skin = nullptr;
  bool scanning = false;
  std::vector<FX::FXString> libraryDirs;
  PendingUpdates pendingUpdates;
};
