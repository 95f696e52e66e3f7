#pragma once
// The media library window: lists the tracks of the library database in a
// result table, searches them as the user types (field, order and limit
// chosen in the options column), and sends the selected tracks to the
// player (play now, append, or open their folder). It shows and asks: it
// decides at creation whether the library must be rebuilt and asks the
// library service to scan (its folders, "R", the start-up rule), shows the
// scan's progress once a second, and reads through the GUI thread's
// connection. It owns no scanner and writes nothing: scans, play counts and
// lengths are the service's. The "Edit Directories" dialog edits the library
// folders (DirectoriesEditor.cpp).
//
// Threads: everything runs on the GUI thread except recordTrackUpdate, which
// any thread may call (it goes straight to the service).
//
// Services: the library service is lent to the constructor and must outlive
// the window.

#include "FXCustomTable/FXCustomTable.h"
#include "librarywindow/FolderOpener.h"
#include "library/LibraryService.h"
#include "widgets/Skin.h"

#include <fx.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

class Playback;
class TagReader;
struct LibraryTrack;

namespace engine {
class System;
}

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
    ID_FIRST_SEARCH,
    ID_LAST
  };
  // The commands the result table sends for Return, Ctrl+F/Tab and a
  // printable key: fixed by the table, so no identifier above may reach them.
  enum {
    ID_TABLE_RETURN = FXCustomTable::ID_LAST,
    ID_FOCUS_SEARCH = FXCustomTable::ID_LAST + 1,
    ID_TYPE_AHEAD = FXCustomTable::ID_LAST + 2
  };

  /// Builds the window (hidden) with its controls disabled and arms the
  /// four-second timer that reaps the folder opener's processes. "Play
  /// tracks" and "Add to playlist" go to `playback`. `libraryModified` is the
  /// modification time of the database file as found before it was opened (0
  /// when there was none): opening creates a missing file, so only the
  /// earlier look tells its age.
  LibraryWindow(FX::FXWindow* owner, Playback& playback, LibraryService& library, std::time_t libraryModified,
                const Skin& skin, FX::FXint width, FX::FXint height);
  /// Asks the service to stop a scan this window asked for (it ends between
  /// two files, its work committed) and to write the plays and lengths still
  /// queued, and waits until they are written; then frees the menus, fonts
  /// and timers.
  ~LibraryWindow() override;

  /// Creates the window and decides between a rescan (no folders, a
  /// database older than four hours or missing before it was opened, or a
  /// scan that did not finish last time) and listing the library at once.
  void create() override;

  /// Says that the library folders could not be read (the settings file
  /// exists but is unreadable), so the folder list is not the user's. Then
  /// create() lists the library as it is, and nothing rescans or sweeps it
  /// ("R" does nothing) until the user accepts folders in the directories
  /// editor. Call before create().
  void setFoldersUnknown() { foldersUnknown = true; }
  /// True from setFoldersUnknown until the user accepts folders in the editor.
  bool foldersAreUnknown() const { return foldersUnknown; }

  /// Appends every line of `text` (split at '\n', untrimmed; a final line
  /// end adds no empty folder) to the library folders. Call before create().
  void setDirectories(const FX::FXString& text);
  /// The library folders in the user's order.
  const std::vector<FX::FXString>& getDirectories() const { return libraryDirs; }

  /// LibraryService::recordTrackUpdate. Any thread.
  void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length);

  /// Empties the table and fills it from a query built from the search text
  /// and the three option boxes; the status shows the result count.
  void runSearch();
  /// Asks the library service to rebuild the library from the folders
  /// (nothing while a scan runs, while the folders are unknown, or when
  /// there are none: that leaves the library as it is).
  void rescan();
  /// Has the library emptied at once: the user removed every folder. Nothing
  /// while a scan runs.
  void emptyLibrary();
  void enableControls();
  void disableControls();
  void setControlsEnabled(bool enabled);

  long onScanTimeout(FX::FXObject*, FX::FXSelector, void*);
  /// The first listing of the library, run once the event loop is idle, so
  /// that a big library does not hold up the player's window at start.
  long onFirstSearch(FX::FXObject*, FX::FXSelector, void*);
  long onUpdateTimeout(FX::FXObject*, FX::FXSelector, void*);
  long onCmdSearch(FX::FXObject*, FX::FXSelector, void*);
  long onSearchKeyRelease(FX::FXObject*, FX::FXSelector, void*);
  long onCmdPlayTracks(FX::FXObject*, FX::FXSelector, void*);
  long onCmdAddToPlaylist(FX::FXObject*, FX::FXSelector, void*);
  long onCmdOpenFolder(FX::FXObject*, FX::FXSelector, void*);
  long onTableRightPress(FX::FXObject*, FX::FXSelector, void*);
  long onTableRightRelease(FX::FXObject*, FX::FXSelector, void*);
  long onCmdFocusSearch(FX::FXObject*, FX::FXSelector, void*);
  long onCmdTypeAhead(FX::FXObject*, FX::FXSelector, void*);
  long onCmdRefresh(FX::FXObject*, FX::FXSelector, void*);
  long onCmdOptions(FX::FXObject*, FX::FXSelector, void*);
  long onCmdDirectories(FX::FXObject*, FX::FXSelector, void*);
  long onCmdAddDirectory(FX::FXObject*, FX::FXSelector, void*);
  long onCmdRemoveDirectory(FX::FXObject*, FX::FXSelector, void*);
  long onCmdAcceptDirectories(FX::FXObject*, FX::FXSelector, void*);

  // Read access for tests and the benchmark.
  FXCustomTable* getResultTable() const { return resultTable; }
  FX::FXLabel* getStatusLabel() const { return statusLabel; }
  FX::FXTextField* getSearchField() const { return searchField; }
  FX::FXComboBox* getSearchInBox() const { return searchInBox; }
  FX::FXComboBox* getOrderByBox() const { return orderByBox; }
  FX::FXComboBox* getResultLimitBox() const { return resultLimitBox; }
  FX::FXButton* getDirectoriesButton() const { return directoriesButton; }
  FX::FXButton* getRefreshButton() const { return refreshButton; }
  FX::FXMenuPane* getContextMenu() const { return contextMenu; }
  FX::FXDialogBox* getDirectoriesDialog() const { return directoriesDialog; }
  FX::FXList* getDirectoriesList() const { return directoriesList; }
  const std::vector<FX::FXString>& getRowPaths() const { return rowPaths; }
  bool isScanning() const { return scanning; }
  /// The service's queue of plays and lengths not yet written.
  const PendingUpdates& getPendingUpdates() const { return library->pendingUpdates(); }

private:
  void buildLayout();
  FX::FXComboBox* addOptionBox(FX::FXComposite* group, const char* caption, const char* const* items, FX::FXint count);
  void buildTable(FX::FXComposite* parent);
  void fillTable(const std::vector<LibraryTrack>& tracks);
  void clearTable();
  void showStatus(const FX::FXString& text);
  std::vector<std::string> selectedPaths() const;
  void deselectAll();
  void buildContextMenu();
  void buildDirectoriesDialog();
  void finishScan(const std::vector<FX::FXString>& skippedFolders);

  Playback* playback = nullptr;
  LibraryService* library = nullptr;  // lent; never null once constructed
  DBHandler* reader = nullptr;        // the library's GUI-thread connection
  const Skin* skin = nullptr;
  bool rightPressed = false;
  bool scanning = false;  // this window asked for a scan that has not ended
  bool foldersUnknown = false;  // see setFoldersUnknown
  FX::FXFont* listFont = nullptr;
  FX::FXDialogBox* directoriesDialog = nullptr;  // made on first use
  std::vector<FX::FXString> libraryDirs;
  FX::FXString lastPickedDirectory;  // where the folder picker starts next; empty: the music folder
  bool directoriesChanged = false;
  FXCustomTable* resultTable = nullptr;
  FX::FXLabel* statusLabel = nullptr;
  FX::FXTextField* searchField = nullptr;
  FX::FXString lastSearchText;
  FX::FXFont* tableFont = nullptr;
  FX::FXButton* directoriesButton = nullptr;
  FX::FXButton* refreshButton = nullptr;
  FX::FXMenuPane* contextMenu = nullptr;  // made on first use
  FX::FXMenuCommand* openFolderEntry = nullptr;
  FX::FXList* directoriesList = nullptr;
  FX::FXComboBox* searchInBox = nullptr;
  FX::FXComboBox* orderByBox = nullptr;
  FX::FXComboBox* resultLimitBox = nullptr;
  std::vector<FX::FXString> rowPaths;   // full path of the file in each table row
  std::time_t libraryModifiedAtStart = 0;  // the database file's modification time before it was opened
  FolderOpener folderOpener;
};

static_assert(static_cast<int>(LibraryWindow::ID_LAST) <= static_cast<int>(LibraryWindow::ID_TABLE_RETURN),
              "the window's identifiers must stay below the table's commands");
