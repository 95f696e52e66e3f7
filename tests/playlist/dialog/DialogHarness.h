#pragma once
// What the playlist-window tests share: the toolkit application and the
// process-wide services (real engine writing to a WAV file, a real library
// database in the sandbox, the tag reader), a small real player that does
// what the player window does for the playlist window, a watcher that
// answers modal boxes, and a dialog that times its calculation steps.

#include "GuiDriving.h"
#include "TestApp.h"
#include "TestSkin.h"
#include "TestServices.h"
#include "playback/Playback.h"
#include "playlistwindow/PlayList.h"
#include "playlistwindow/PlaylistDialog.h"
#include "playlist/PlaylistModel.h"

#include <fx.h>

#include <chrono>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace dialog_harness {

/// The process's application, created on $DISPLAY at the first call.
inline FX::FXApp& app() { return testing_support::testApp(); }
/// Button images, gradient, icon and fonts for dialogs built without the player.
inline const Skin& skin() { return testing_support::testSkin(); }
using testing_support::useTestAudioOutput;

/// Runs the event loop until `done` holds or `timeoutMs` passed; the result
/// of `done` at the end.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  return testing_support::runUntil(app(), done, timeoutMs);
}
/// Lets the application handle what is pending and repaint.
inline void settle() { testing_support::settle(app()); }

/// Runs xdotool with `arguments` against the test's display, then settles.
inline void xdotool(const std::vector<std::string>& arguments) { testing_support::xdotool(app(), arguments); }
using testing_support::screenPoint;

/// Copies the named fixtures into a new folder; their new full paths.
std::vector<std::string> copyFixtures(const std::vector<std::string>& names);

/// The dialog with every calculation step timed.
class TimedPlaylistDialog : public PlaylistDialog {
public:
  using PlaylistDialog::PlaylistDialog;
  long handle(FX::FXObject* sender, FX::FXSelector selector, void* data) override;

  int steps = 0;
  std::chrono::nanoseconds longestStep{0};
};

/// One measured length handed to the library.
struct TrackUpdate {
  std::string md5;
  int playedAt;
  int length;
};

/// A main window that hosts the playlist window as the player window does:
/// it owns a real playback (the test services' engine), runs its add steps,
/// writes measured lengths to the database (as the library does later), and
/// records every length handed over and what the playlist window asked of it.
class FakePlayer : public FX::FXMainWindow,
                   public PlaylistWindowHost,
                   public PlayRecorder,
                   public StepScheduler {
  FXDECLARE(FakePlayer)
protected:
  FakePlayer() = default;

public:
  explicit FakePlayer(FX::FXApp* application);
  ~FakePlayer() override;

  /// Adds through playback, as the windows do.
  void addFiles(const std::vector<std::string>& paths, int start) { playback->addPaths(paths, start); }
  void clearPlaylist(bool stop) { playback->clear(stop); }

  DialogPlace& dialogPlace() override { return dialogs; }
  void showLoadFilesDialog() override { hostCalls.push_back("load files"); }
  void closePlayer() override { hostCalls.push_back("close"); }
  void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length) override;
  void scheduleAddStep(int delayMs) override;
  long onAddStep(FX::FXObject*, FX::FXSelector, void*);
  enum { ID_ADD_STEP = FX::FXMainWindow::ID_LAST, ID_LAST };

  std::unique_ptr<Playback> playback;
  PlaylistDialog* dialog = nullptr;
  DialogPlace dialogs;
  std::vector<TrackUpdate> updates;
  std::vector<std::string> hostCalls;  // "load files", "close"
};

/// Answers modal windows while it is armed: records the text of each
/// message box and presses its OK, cancels file dialogs after noting their
/// title and the file-dialog flag. With `fileToChoose` set, file dialogs
/// choose that file instead, and boxes are answered "Yes" (which closes a
/// box with only OK as well).
class ModalWatcher : public FX::FXObject {
  FXDECLARE(ModalWatcher)

public:
  /// `fileDialogFlag`, when given, is the flag the player sets while a file
  /// dialog is open; each file dialog notes its value.
  explicit ModalWatcher(const bool* fileDialogFlag = nullptr);
  ~ModalWatcher() override;
  long onTimeout(FX::FXObject*, FX::FXSelector, void*);
  enum { ID_WATCH = 1 };

  std::vector<std::string> boxTexts;
  std::vector<std::string> fileDialogTitles;
  std::vector<bool> flagWhileOpen;
  FX::FXString fileToChoose;
  /// With fileToChoose: typed into the name field and taken with Return, as
  /// a user does, instead of handed to the dialog as chosen.
  bool typeIntoNameField = false;

 private:
  const bool* fileDialogFlag = nullptr;
};

/// A player with its dialog, created and hidden, as at program start.
struct PlayerWithDialog {
  /// `soundSystem`, when given, measures instead of the test services' engine.
  explicit PlayerWithDialog(engine::System* soundSystem = nullptr);
  ~PlayerWithDialog();
  PlayerWithDialog(const PlayerWithDialog&) = delete;
  PlayerWithDialog& operator=(const PlayerWithDialog&) = delete;

  /// Entries as label|length, in list order.
  std::vector<std::string> entries() const;
  /// True once nothing needs info and no step is pending.
  bool calcDone() const;

  FakePlayer* player;
  TimedPlaylistDialog* dialog;
  PlaylistModel* model;  // playback's playlist, which the dialog shows
  PlayList* list;        // the dialog's list widget
};

}  // namespace dialog_harness
