/*
 * Builds the shared fixtures for the library-window tests: one process-wide application and one
 * Services bundle, each made on first use through a function-local static and kept until the
 * process exits. Services opens the test's own DBHandler on a new sandbox database, creates and
 * initialises a silent engine system, then opens and starts the LibraryService on that same file,
 * so tests can write entries directly and watch the service read them. PlayerStandIn wraps a real
 * Playback on that engine and runs its add steps synchronously. WindowFixture builds a
 * LibraryWindow under a hidden owner and drives it by calling its handlers directly, while
 * ModalScript answers message boxes and runs scripted steps from a repeating 30 ms timer while a
 * modal loop runs.
 */
#include "LibraryHarness.h"

#include "TestApp.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "library/LibraryService.h"
#include "audio/tags/TagReader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>

using namespace FX;

namespace library_harness {
namespace {

// Adds a tool tip to the shared test application and creates the windows made so far, so library
// windows get tips as in the player. It is reached only once, through the static reference in
// app().
FXApp& appWithToolTips() {
  FXApp& application = testing_support::testApp();
  new FXToolTip(&application);
  testing_support::createNewWindows(application);
  return application;
}

// The library service on a file in the test's sandbox, with a tag reader and
// an engine system with the silent real-time output; the test's own
// connection to the file.
struct Services {
  // Members are built in declaration order: the path first, then the test's DBHandler on it, so
  // the file is already open on the test's side before the library opens it. The EXPECTs record a
  // failure against whichever test first calls services() instead of aborting.
  Services() : databasePath(testing_support::makeTempFolder("library") + "/MusicLibrary.db"), database(databasePath) {
    EXPECT_EQ(database.openError(), "");
    // The engine is created, set to the no-sound output and initialised before start() is called,
    // because start() takes the system by reference for its scans.
    EXPECT_EQ(engine::System::create(soundSystem), engine::Result::Ok);
    EXPECT_EQ(soundSystem->setOutput(engine::OutputType::NoSound), engine::Result::Ok);
    EXPECT_EQ(soundSystem->init(8), engine::Result::Ok);
    std::string error;
    // open() comes first, then start() gets the tag reader and engine; each reports its failure
    // text in error, which is streamed into the failure message.
    EXPECT_TRUE(library.open(databasePath, error)) << error;
    EXPECT_TRUE(library.start(tagReader, *soundSystem, error)) << error;
  }

  const std::string databasePath;
  DBHandler database;
  TagReader tagReader;
  std::unique_ptr<engine::System> soundSystem;
  LibraryService library{std::chrono::hours(24)};  // last: it ends before what its scans use
};

// One Services per process, made at the first call and destroyed at exit in reverse order of its
// members. The helpers below reach the database and the service through it.
Services& services() {
  static Services made;
  return made;
}

}  // namespace

// The reference is bound once, so later calls return the same application without adding another
// tool tip.
FXApp& app() {
  static FXApp& application = appWithToolTips();
  return application;
}

// Each accessor forces the services into existence, so the first test that touches any of them
// pays for opening the database and starting the engine.
LibraryService& library() { return services().library; }
DBHandler& database() { return services().database; }
const std::string& databasePath() { return services().databasePath; }

// An ASSERT in a void helper only returns from the helper. markScanFinished clears the
// unfinished-scan mark, which would otherwise make the next window's start-up rescan (see
// StartUpDecision).
void freshLibrary() {
  ASSERT_TRUE(database().clearLibrary());
  ASSERT_TRUE(database().markScanFinished()) << "a window destroyed mid-scan leaves a scan owed";
}

// stat fails when the file is absent (StartUpDecision renames it away), which gives 0; otherwise
// it gives the whole-second modification time.
std::time_t databaseModified() {
  struct stat info;
  return stat(databasePath().c_str(), &info) == 0 ? info.st_mtime : 0;
}

// Each text is copied into the track through c_str(); type is always MP3 and changed is the
// caller's modification time. The fingerprint is taken from fullPath(), so it has to come after
// path and filename are set. For example, folder /music/a with 1.mp3 is fingerprinted from that
// path, and the file does not have to exist.
LibraryTrack makeTrack(const std::string& folder, const std::string& filename, const std::string& title,
                       const std::string& artist, const std::string& genre, const std::string& album, int changed) {
  LibraryTrack track;
  track.path = folder.c_str();
  track.filename = filename.c_str();
  track.title = title.c_str();
  track.artist = artist.c_str();
  track.genre = genre.c_str();
  track.album = album.c_str();
  track.type = "MP3";
  track.changed = changed;
  track.md5 = fingerprint(track.fullPath().text());
  return track;
}

// The whole batch goes in one transaction; the title of a track that fails to insert is printed
// with the failure.
void insertTracks(const std::vector<LibraryTrack>& tracks) {
  ASSERT_TRUE(database().beginTransaction());
  for (const LibraryTrack& track : tracks) ASSERT_TRUE(database().insertTrack(track)) << track.title.text();
  ASSERT_TRUE(database().endTransaction());
}

// Opens its own read-only connection on each call, so it sees only what has been committed to the
// file, not plays still queued in the service. The result stays {-1,-1} when the open fails or no
// row matches. sqlite3_close runs even after a failed open, because sqlite3_open_v2 can still hand
// back a handle, and closing null is harmless.
std::pair<int, int> playStats(const std::string& md5) {
  std::pair<int, int> stats{-1, -1};
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // As the program's connections do: a commit of the library's writer is waited out.
    sqlite3_busy_timeout(db, DBHandler::kBusyTimeoutMs);
    sqlite3_stmt* statement = nullptr;
    // The md5 is bound as a parameter; SQLITE_TRANSIENT makes SQLite take its own copy of the
    // text.
    sqlite3_prepare_v2(db, "SELECT num_played, last_played FROM trackInfo WHERE md5=?", -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, md5.c_str(), -1, SQLITE_TRANSIENT);
    // Only the first matching row is read.
    if (sqlite3_step(statement) == SQLITE_ROW) {
      stats = {sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1)};
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return stats;
}

// Each call makes a new sandbox folder and copies the five fixtures into it by content, so scans
// see real tagged files at paths the test owns. A failed copy is recorded, but the folder is still
// returned.
std::string fixtureFolder() {
  const std::string folder = testing_support::makeTempFolder("music");
  for (const char* name : {"tone-523.flac", "tone-587.mp3", "tone-659-vbr.mp3", "tone-698.ogg", "tone-784.wma"}) {
    EXPECT_TRUE(testing_support::writeFile(folder + "/" + name,
                                           testing_support::readFile(testing_support::fixturePath(name))));
  }
  return folder;
}

// ---------------------------------------------------------------------------

PlayerStandIn::PlayerStandIn()
    : playback(std::make_unique<Playback>(*services().soundSystem, services().tagReader, *this, *this)) {}

// Playback is destroyed in the body, before any other part of this object, because it holds this
// object as its recorder and scheduler.
PlayerStandIn::~PlayerStandIn() { playback.reset(); }

// Playback asks for a step through scheduleAddStep, which only sets stepWanted, so this loop
// stands in for the event loop. The flag is cleared before each step, so a step that asks again
// keeps the loop going. The loop also goes on while isAdding() reports work left.
void PlayerStandIn::finishAdds() {
  while (stepWanted || playback->isAdding()) {
    stepWanted = false;
    playback->runAddStep();
  }
}

// Pending adds are finished first, so the list is complete.
std::vector<std::string> PlayerStandIn::paths() {
  finishAdds();
  std::vector<std::string> result;
  const PlaylistModel& list = playback->playlist();
  for (int i = 0; i < list.count(); ++i) result.push_back(list.path(i).text());
  return result;
}

// ---------------------------------------------------------------------------

WindowFixture::WindowFixture(const std::vector<std::string>& folders, bool createNow) {
  // The owner is created but never shown, giving the window a parent as the player does. player is
  // a member, so it is built before this body and its playback already exists for the window. The
  // modification time is read here, before create(), so a test can move the file only around
  // construction. Folders are joined with a line end after each: {"/a","/b"} becomes "/a\n/b\n",
  // and no folders leaves the window's directories unset.
  owner = new FXMainWindow(&app(), "owner", nullptr, nullptr, DECOR_TITLE, 0, 0, 100, 50);
  window = new LibraryWindow(owner, *player.playback, library(), databaseModified(), skin(), 1000, 640);
  std::string text;
  for (const std::string& folder : folders) text += folder + "\n";
  if (!text.empty()) window->setDirectories(text.c_str());
  owner->create();
  if (createNow) create();
}

// The window goes before its owner. The wait then confirms that the service reports no scan
// running, and settle() drains the leftover events so the next test starts quiet.
WindowFixture::~WindowFixture() {
  delete window;
  delete owner;
  EXPECT_TRUE(runUntil([] { return !library().scanProgress().running; })) << "the window's scan never ended";
  settle();
}

// settle() processes the events that create() queued, so their effects are in place before the
// caller looks at status or controls.
void WindowFixture::create() {
  window->create();
  settle();
}

// runUntil drives the event loop, so the window's own timer can notice the end of the scan. It
// returns false on timeout.
bool WindowFixture::waitForScan(int timeoutMs) {
  return runUntil([&] { return !window->isScanning(); }, timeoutMs);
}

// The key release arms the window's debounce timer, and the timer's handler is then called at once
// instead of waiting. The still-pending timeout is removed so it cannot run a second search later.
void WindowFixture::search(const std::string& text) {
  window->getSearchField()->setText(text.c_str());
  window->handle(window->getSearchField(), FXSEL(SEL_KEYRELEASE, LibraryWindow::ID_SEARCH_FIELD), nullptr);
  window->handle(&app(), FXSEL(SEL_TIMEOUT, LibraryWindow::ID_SEARCH_TIMER), nullptr);
  app().removeTimeout(window, LibraryWindow::ID_SEARCH_TIMER);
}

// setCurrentItem does not notify the target by default, so the command a real choice would send is
// delivered by hand, with the box's text as its data.
void WindowFixture::choose(FXComboBox* box, FXint item) {
  box->setCurrentItem(item);
  window->handle(box, FXSEL(SEL_COMMAND, LibraryWindow::ID_OPTIONS), (void*)box->getText().text());
}

// Reads the displayed cells, so it reflects a limit's cut and the chosen order.
std::vector<std::string> WindowFixture::column(FXint column) const {
  std::vector<std::string> texts;
  FXCustomTable* table = window->getResultTable();
  for (FXint r = 0; r < table->getNumRows(); ++r) texts.emplace_back(table->getItemText(r, column).text());
  return texts;
}

std::string WindowFixture::status() const { return window->getStatusLabel()->getText().text(); }

// One character per control in a fixed order: search field, search-in, order-by, limit,
// Directories, refresh. For example, "111110" means everything is enabled except refresh.
std::string WindowFixture::enabledControls() const {
  std::string flags;
  for (FXWindow* control : std::vector<FXWindow*>{window->getSearchField(), window->getSearchInBox(),
                                                  window->getOrderByBox(), window->getResultLimitBox(),
                                                  window->getDirectoriesButton(), window->getRefreshButton()}) {
    flags += control->isEnabled() ? '1' : '0';
  }
  return flags;
}

// ---------------------------------------------------------------------------

FXDEFMAP(ModalScript) ModalScriptMap[] = {
    FXMAPFUNC(SEL_TIMEOUT, ModalScript::ID_TICK, ModalScript::onTimeout),
};
FXIMPLEMENT(ModalScript, FXObject, ModalScriptMap, ARRAYNUMBER(ModalScriptMap))

ModalScript::ModalScript() = default;

// Arms the first tick; a default-built script arms no timer and so never ticks.
ModalScript::ModalScript(std::vector<Step> script) : steps(std::move(script)) {
  app().addTimeout(this, ID_TICK, 30);
}

// The pending timeout is removed so the application cannot call onTimeout on a destroyed object.
ModalScript::~ModalScript() { app().removeTimeout(this, ID_TICK); }

long ModalScript::onTimeout(FXObject*, FXSelector, void*) {
  // Armed again first: a step may open a nested modal loop of its own.
  app().addTimeout(this, ID_TICK, 30);
  FXWindow* modal = app().getModalWindow();
  // A message box is answered with OK and its text collected, and that tick runs no step. Steps
  // are offered only windows that are not message boxes, or null outside a modal loop.
  if (auto* box = dynamic_cast<FXMessageBox*>(modal)) {
    messageBoxes.push_back(testing_support::messageBoxText(box));
    box->handle(this, FXSEL(SEL_COMMAND, FXMessageBox::ID_CLICKED_OK), nullptr);
    return 1;
  }
  // Counted as done before it runs: its action may open a modal loop in which
  // the following steps must run.
  if (next < steps.size()) {
    const std::size_t current = next++;
    // A false return rewinds next to this step, so it is offered again 30 ms later. With steps A
    // and B: if A returns false it is retried; if it returns true, B runs on the following tick.
    if (!steps[current](modal)) next = current;
  }
  return 1;
}

}  // namespace library_harness
