#pragma once
// What the library-window tests share: the toolkit application on the test's
// X server, the library service lent to the windows (on a database file of
// the test's own, with a tag reader and an engine system with the silent
// output), a connection of the test's own to that file, a player that
// records what the window asks of it, a scripted answerer for modal dialogs,
// and helpers to fill the database.

#include "GuiDriving.h"
#include "TestSkin.h"
#include "playback/Playback.h"
#include "librarywindow/LibraryWindow.h"
#include "library/LibraryTrack.h"

#include <fx.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DBHandler;
class LibraryService;

namespace library_harness {

/// The process's application (with tool tips), created on $DISPLAY at the first call.
FX::FXApp& app();
/// The player's skin, for a library window built without the player.
inline const Skin& skin() { return testing_support::testSkin(); }

/// The library service the windows are lent, made at the first call and
/// kept for the whole process. Its write-back runs only when asked
/// (writePendingNow), so that a test decides what one write holds.
LibraryService& library();
/// The test's own connection to the library's file: entries are put in place
/// and looked at through it.
DBHandler& database();
const std::string& databasePath();

/// Empties the library and clears its mark of an unfinished scan (making the
/// services at the first call).
void freshLibrary();
/// The database file's modification time, 0 when it is missing: what the
/// program looks at before it opens the database.
std::time_t databaseModified();

/// The event-loop helpers of GuiDriving.h, on this process's application.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  return testing_support::runUntil(app(), done, timeoutMs);
}
inline void settle() { testing_support::settle(app()); }
/// Runs xdotool with `arguments` (no shell), then settles.
inline void xdotool(const std::vector<std::string>& arguments) { testing_support::xdotool(app(), arguments); }

/// A track with these texts in folder `folder`; its fingerprint is that of
/// its full path.
LibraryTrack makeTrack(const std::string& folder, const std::string& filename, const std::string& title,
                       const std::string& artist, const std::string& genre = "Rock",
                       const std::string& album = "Album", int changed = 1000);
void insertTracks(const std::vector<LibraryTrack>& tracks);
/// num_played and last_played of the entry with this fingerprint ({-1,-1} when none).
std::pair<int, int> playStats(const std::string& md5);
/// Copies the scannable fixtures (FLAC, MP3 x2, Ogg, WMA) into a new folder.
std::string fixtureFolder();

/// The playback the window sends results to: real, on the harness's
/// engine; its adds run at once.
class PlayerStandIn : public PlayRecorder, public StepScheduler {
 public:
  PlayerStandIn();
  ~PlayerStandIn();
  void recordTrackUpdate(const FX::FXString&, int, int) override {}
  void scheduleAddStep(int) override { stepWanted = true; }
  /// Runs the add steps asked for until none is left.
  void finishAdds();
  /// The playlist's paths, in order.
  std::vector<std::string> paths();

  std::unique_ptr<Playback> playback;
  bool stepWanted = false;
};

/// A library window on a hidden owner, as the player builds it: lent the
/// harness's library service and the database file's modification time as
/// found at construction. Its destruction waits until no scan runs.
struct WindowFixture {
  explicit WindowFixture(const std::vector<std::string>& folders = {}, bool createNow = true);
  ~WindowFixture();
  WindowFixture(const WindowFixture&) = delete;
  WindowFixture& operator=(const WindowFixture&) = delete;

  void create();
  /// Waits for a running scan (and the search after it) to end.
  bool waitForScan(int timeoutMs = 30000);
  /// Sets the search text as typed and fires the search timer at once.
  void search(const std::string& text);
  /// Chooses an item of an option box as the user would.
  void choose(FX::FXComboBox* box, FX::FXint item);
  /// Column `column` of every row, top to bottom.
  std::vector<std::string> column(FX::FXint column) const;
  std::string status() const;
  /// Which of search field, three boxes, Directories, R are enabled, as "111111".
  std::string enabledControls() const;

  FX::FXMainWindow* owner;
  PlayerStandIn player;
  LibraryWindow* window;
};

/// Runs steps while a modal loop is up: every 30 ms the first step is
/// offered the modal window (or null); a step returns true when it is done.
class ModalScript : public FX::FXObject {
  FXDECLARE(ModalScript)
 public:
  using Step = std::function<bool(FX::FXWindow* modal)>;
  ModalScript();
  explicit ModalScript(std::vector<Step> steps);
  ~ModalScript() override;
  long onTimeout(FX::FXObject*, FX::FXSelector, void*);
  bool finished() const { return next >= steps.size(); }
  enum { ID_TICK = 1 };

  std::vector<Step> steps;
  std::size_t next = 0;
  std::vector<std::string> messageBoxes;  // caption|text of every message box answered
};

}  // namespace library_harness
