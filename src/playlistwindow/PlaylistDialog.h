#pragma once
// The playlist window: the playlist widget showing the player's playlist
// model, the number of entries and their total time, a bar of five image buttons (move up, move down, remove all,
// add files, save), and the background measurement of the lengths and
// titles of new entries (a few non-blocking opens at once, polled every
// 1 ms, their results shown in the list a few times a second; lengths cached
// in the library database by fingerprint).
//
// Created hidden by the player window together with itself; closing it only
// hides it. GUI thread only.

#include "widgets/Skin.h"

#include <fx.h>

#include "audio/engine/Engine.h"
#include "playlist/MeasuringOpens.h"
#include "playback/PlaybackListener.h"
#include "playlist/PlaylistModel.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class DBHandler;
class Playback;
class PlayList;
class PlayRecorder;
class TagReader;

/// What the measuring uses; every service must outlive the window.
struct MeasuringServices {
  engine::System& soundSystem;  // opens the files, non-blocking and open-only
  DBHandler& database;          // lengths known from earlier measurements
  TagReader& tagReader;         // the titles shown
  PlayRecorder& recorder;       // the library learns the lengths measured
};

/// Where the open and save dialogs of the player's windows start, and
/// whether one of them is on screen (no second one opens meanwhile).
struct DialogPlace {
  FX::FXString folder;
  bool open = false;
};

/// What the playlist window asks of the player's main window.
class PlaylistWindowHost {
 public:
  virtual DialogPlace& dialogPlace() = 0;
  /// The main window's "Load Files" (Alt+L in either window).
  virtual void showLoadFilesDialog() = 0;
  /// Closes the player, as Alt+F4 on the main window does.
  virtual void closePlayer() = 0;

 protected:
  ~PlaylistWindowHost() = default;
};

class PlaylistDialog : public FX::FXDialogBox, private PlaylistObserver, private PlaybackListener {
  FXDECLARE(PlaylistDialog)
protected:
  PlaylistDialog() = default;

public:
  enum {
    ID_ENTRY_UP = FX::FXDialogBox::ID_LAST,
    ID_ENTRY_DOWN,
    ID_ADD_FILES,
    ID_REMOVE_ENTRY,
    ID_SAVE_LIST,
    ID_TRACKS,
    ID_CALC_TIMER,
    ID_CLEAR_LIST,
    ID_PREVIOUS,
    ID_PLAYPAUSE,
    ID_STOP,
    ID_NEXT,
    ID_LOADFILES,
    ID_RAISE,
    ID_CLOSE_PLAYER,
    ID_LAST
  };

  /// Builds the window (title "Playlist", resizable, hidden). It shows and
  /// edits `playback`'s playlist and asks it to play and add; `host` is the
  /// main window; the services and the skin are lent by the player and must
  /// outlive the dialog.
  PlaylistDialog(FX::FXWindow* owner, Playback& playback, PlaylistWindowHost& host,
                 const MeasuringServices& services, const Skin& skin, FX::FXint width, FX::FXint height);
  ~PlaylistDialog() override;

  void create() override;

  /// The playlist widget, which is also the store of the playlist.
  PlayList* getPlayList() const { return playList; }
  /// The summary label ("%d Item(s) - %s").
  FX::FXLabel* getTotalLabel() const { return totalLabel; }

  /// Recomputes the total of the positive lengths and shows it.
  void updateTotal();
  /// Arms the length-calculation timer for 20 ms unless it is pending.
  void startLengthCalc();
  /// Arms the length-calculation timer for `ms` unless it is pending.
  void startLengthCalcIn(FX::FXint ms);
  /// Stops the calculation: releases every open stream and every result not
  /// yet shown, removes the timer.
  void stopLengthCalc();
  bool isLengthCalcPending() const;
  /// Stops the calculation, empties the list, the play order and the total.
  void clearAll();
  /// Removes one entry, keeping the playing index, the calculation position
  /// and the play order in step, and shows the new total unless `showTotal`
  /// is false (a caller removing a run of entries shows it once at the end).
  /// An open of the entry still running is released; the others go on.
  void removeEntry(FX::FXint index, bool showTotal = true);

  long onPaint(FX::FXObject*, FX::FXSelector, void*);
  long onClose(FX::FXObject*, FX::FXSelector, void*);
  long onCalcTimeout(FX::FXObject*, FX::FXSelector, void*);
  long onCmdEntryUp(FX::FXObject*, FX::FXSelector, void*);
  long onCmdEntryDown(FX::FXObject*, FX::FXSelector, void*);
  long onCmdRemoveEntry(FX::FXObject*, FX::FXSelector, void*);
  long onCmdClearList(FX::FXObject*, FX::FXSelector, void*);
  long onCmdAddFiles(FX::FXObject*, FX::FXSelector, void*);
  long onCmdSaveList(FX::FXObject*, FX::FXSelector, void*);
  long onDoubleClicked(FX::FXObject*, FX::FXSelector, void*);
  /// The transport keys, as in the main window.
  long onCmdTransport(FX::FXObject*, FX::FXSelector, void*);
  /// Files dragged from a file manager onto the list: accepted as a URI
  /// list, inserted before the row they are dropped on (at the end below
  /// the last row).
  long onDNDMotionList(FX::FXObject*, FX::FXSelector, void*);
  long onDNDDropList(FX::FXObject*, FX::FXSelector, void*);

private:
  using Clock = std::chrono::steady_clock;

  /// Walks the measuring position: drops vanished files, passes entries that
  /// need nothing, shows the results that ended when `showing` (see
  /// onCalcTimeout), and stops at the first entry still to be measured,
  /// opening it when it is not open yet. False when the position was out of
  /// bounds (reported, set back to 0, the calculation stopped).
  bool walkMeasuringPosition(Clock::time_point deadline);
  /// Starts opens for the entries ahead of the position that need info,
  /// while fewer than the limit run.
  void openEntriesAhead(Clock::time_point deadline);
  /// Re-arms the step while anything is left to do.
  void continueCalc();
  /// Looks the entry up in the library and starts its open; a file the
  /// engine gives no sound for ends at once as failed. False, starting
  /// nothing, while no open of its kind may start.
  bool beginMeasuring(FX::FXint index);
  /// True while the entry's open runs or its result waits to be shown.
  bool isMeasuring(std::uint64_t id) const;
  /// Shows the ended open of the entry at `index` (the measuring position).
  void showEnded(FX::FXint index, MeasuringOpens::Ended done);
  void finishMeasuring(FX::FXint index, const MeasuringOpens::Ended& done);
  /// The open of the entry at `index` (entry `id`) failed: the entry joins
  /// the run of failures and the walk goes past it. The run is reported in
  /// one box (reportFailures) once a file measures, one is too slow, or the
  /// measuring reaches the end.
  void noteFailure(FX::FXint index, std::uint64_t id, const FX::FXString& reason);
  /// Shows one error box for the run of failures (the single-file box for a
  /// run of one, else how many and the first few), then removes the entries
  /// that failed. Nothing while no failure waits or a box is open.
  void reportFailures();
  /// Where the entries of the run of failures are now, ascending.
  std::vector<FX::FXint> indicesOfFailures();
  /// The open of the entry at `index` ran past the time limit: the entry
  /// stays unmeasured, the box says so, and the walk goes on.
  void skipSlowEntry(FX::FXint index);
  /// The entry at the measuring position has no file: dropped when deleted,
  /// kept without a length when its folder is missing.
  void passMissingFile(FX::FXint position);
  /// Forgets the open and the waiting result of an entry that left the list.
  void forgetMeasuring(std::uint64_t id);
  /// PlaylistObserver: a move may need the measuring to run again.
  void entryMoved(int newIndex, int oldIndex) override;
  /// PlaylistObserver: an entry leaving takes its open with it.
  void entryLeaving(int index) override;
  /// PlaylistObserver: the measuring starts over with the list.
  void entriesCleared() override;
  // PlaybackListener: totals, measuring and the row an add starts from.
  void entriesChanged() override;
  void measuringWanted(int delayMs) override;
  void startEntryPlaced(int index) override;
  /// Relayout and total, after each batch of results while shown and at the end.
  void refreshProgress();
  /// Index of the entry with this id in the list, -1 when it is no longer
  /// there (or the id is 0, none).
  FX::FXint indexOfEntry(std::uint64_t id) const;
  /// True while the measuring position has not reached the end of the list.
  bool measuringLeft() const;
  /// The widget's current entry, -1 when there is none.
  FX::FXint currentEntry() const;
  void installAccelerators();

  Playback* playback = nullptr;
  PlaylistWindowHost* host = nullptr;
  PlaylistModel* model = nullptr;
  PlayRecorder* recorder = nullptr;
  DBHandler* database = nullptr;
  TagReader* tagReader = nullptr;
  const Skin* skin = nullptr;
  FX::FXVerticalFrame* listFrame = nullptr;
  PlayList* playList = nullptr;
  FX::FXLabel* totalLabel = nullptr;
  FX::FXint totalSeconds = 0;
  std::unique_ptr<MeasuringOpens> opens;  // the entries being opened; null only in FOX's default object
  // Opens that ended, by entry id, until the walk reaches their entry.
  std::unordered_map<std::uint64_t, MeasuringOpens::Ended> ended;
  bool showing = false;           // the walk shows ended opens (a batch is being shown)
  Clock::time_point lastShown{};  // when the last batch was shown
  bool failureBoxShown = false;   // the modal error box of a failed entry is open
  struct Failure {
    std::uint64_t id;
    FX::FXString reason;
  };
  std::vector<Failure> failedRun;  // entries whose open failed, not yet reported, in list order
};
