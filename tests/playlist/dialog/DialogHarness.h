#pragma once
// What the playlist-window tests share: the toolkit application and the
// process-wide services (real engine writing to a WAV file, a real library
// database in the sandbox, the tag reader), a small real player that does
// what the player window does for the playlist window, a watcher that
// answers modal boxes, and a dialog that times its calculation steps.

#include "GuiDriving.h"
#include "core/PlayerControl.h"
#include "core/PlayerMessages.h"
#include "playlist/PlayList.h"
#include "playlist/PlayOrder.h"
#include "playlist/PlaylistDialog.h"
#include "widgets/Skin.h"

#include <fx.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dialog_harness {

/// The process's application, created on $DISPLAY at the first call.
FX::FXApp& app();
/// Button images, gradient and icon for dialogs built without the player.
const Skin& skin();
/// Points the engine's output at a WAV file in the sandbox.
void useTestAudioOutput();
/// Starts the services as the player does (once per process), with the WAV
/// output and the library database in the sandbox's data folder.
void ensureServices();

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

/// A main window that plays nothing but does for the playlist window what
/// the player does: adds through addPath and the play order, starts the
/// calculation, saves, writes measured lengths to the database (as the
/// library window does later), and records every call and transport command.
class FakePlayer : public FX::FXMainWindow, public PlayerControl {
  FXDECLARE(FakePlayer)
protected:
  FakePlayer() = default;

public:
  explicit FakePlayer(FX::FXApp* application);

  void addFiles(const std::vector<std::string>& paths, int start) override;
  void clearPlaylist(bool stop) override;
  void stopPlayback(bool release) override { stopCalls.push_back(release); }
  void playCurrent(bool) override {}
  void playEntryNow() override { ++playEntryNowCalls; }
  bool hasLoadedTrack() const override { return false; }
  FX::FXString& dialogFolder() override { return folder; }
  void savePlaylist(const FX::FXString& path) override;
  void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length) override;
  FX::FXWindow* mainWindow() override { return this; }

  long onCmdTransport(FX::FXObject*, FX::FXSelector, void*);

  PlaylistDialog* dialog = nullptr;
  PlayOrder order;
  FX::FXString folder;
  std::vector<TrackUpdate> updates;
  std::vector<FX::FXSelector> commands;  // transport ids received
  std::vector<bool> stopCalls;
  int playEntryNowCalls = 0;
};

/// Answers modal windows while it is armed: records the text of each
/// message box and presses its OK, cancels file dialogs after noting their
/// title and the file-dialog flag.
class ModalWatcher : public FX::FXObject {
  FXDECLARE(ModalWatcher)

public:
  ModalWatcher();
  ~ModalWatcher() override;
  long onTimeout(FX::FXObject*, FX::FXSelector, void*);
  enum { ID_WATCH = 1 };

  std::vector<std::string> boxTexts;
  std::vector<std::string> fileDialogTitles;
  std::vector<bool> flagWhileOpen;
};

/// A player with its dialog, created and hidden, as at program start.
struct PlayerWithDialog {
  PlayerWithDialog();
  ~PlayerWithDialog();
  PlayerWithDialog(const PlayerWithDialog&) = delete;
  PlayerWithDialog& operator=(const PlayerWithDialog&) = delete;

  /// Entries as label|length, in list order.
  std::vector<std::string> entries() const;
  /// True once nothing needs info and no step is pending.
  bool calcDone() const;

  FakePlayer* player;
  TimedPlaylistDialog* dialog;
  PlayList* list;
};

}  // namespace dialog_harness
