/*
 * Implements the shared harness: fixture copying, a dialog that times its calculation-timer steps,
 * a main window that owns a real playback and runs its add steps from the event loop, and a
 * watcher that polls for modal windows every 30 ms and answers them. PlayerWithDialog builds the
 * player first, takes the model from its playback, builds the dialog on both, and only then
 * creates the windows. It deletes them in reverse and settles the event loop.
 */
#include "DialogHarness.h"

#include "TestSupport.h"
#include "TestServices.h"
#include "widgets/FileDialogs.h"
#include "library/DBHandler.h"
#include "audio/tags/TagReader.h"
#include "playlist/PlaylistFiles.h"
#include "playlistwindow/LoopSteps.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace FX;

namespace dialog_harness {


// All copies go into one new temporary folder. A failed write is reported as a non-fatal test
// failure, and its path is still returned.
std::vector<std::string> copyFixtures(const std::vector<std::string>& names) {
  const std::string folder = testing_support::makeTempFolder("tracks");
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    const std::string target = folder + "/" + name;
    EXPECT_TRUE(testing_support::writeFile(target, testing_support::readFile(testing_support::fixturePath(name))))
        << name;
    paths.push_back(target);
  }
  return paths;
}

long TimedPlaylistDialog::handle(FXObject* sender, FXSelector selector, void* data) {
  // Only timeouts for the calculation timer are timed; every other message goes to the dialog
  // untouched.
  if (FXSELTYPE(selector) != SEL_TIMEOUT || FXSELID(selector) != ID_CALC_TIMER) {
    return PlaylistDialog::handle(sender, selector, data);
  }
  const auto start = std::chrono::steady_clock::now();
  const long handled = PlaylistDialog::handle(sender, selector, data);
  const auto took = std::chrono::steady_clock::now() - start;
  ++steps;
  // Each timed step is counted, and only the longest single step is kept, in nanoseconds.
  if (took > longestStep) longestStep = std::chrono::duration_cast<std::chrono::nanoseconds>(took);
  return handled;
}

// ---------------------------------------------------------------------------

FXDEFMAP(FakePlayer) FakePlayerMap[] = {
    FXMAPFUNC(SEL_CHORE, FakePlayer::ID_ADD_STEP, FakePlayer::onAddStep),
    FXMAPFUNC(SEL_TIMEOUT, FakePlayer::ID_ADD_STEP, FakePlayer::onAddStep),
};
// A chore and a timeout with ID_ADD_STEP both reach onAddStep, so a step runs whichever of the two
// scheduleLoopStep sets up.
FXIMPLEMENT(FakePlayer, FXMainWindow, FakePlayerMap, ARRAYNUMBER(FakePlayerMap))

FakePlayer::FakePlayer(FXApp* application)
    : FXMainWindow(application, "Fake player", nullptr, nullptr, DECOR_TITLE | DECOR_BORDER, 0, 0, 120, 60) {
  Services& services = testing_support::testServices();
  playback = std::make_unique<Playback>(services.soundSystem(), services.tagReader(), *this, *this);
}

FakePlayer::~FakePlayer() {
  // Any chore or timeout still pending is removed, so none reaches the deleted window.
  getApp()->removeChore(this, ID_ADD_STEP);
  getApp()->removeTimeout(this, ID_ADD_STEP);
}

void FakePlayer::recordTrackUpdate(const FXString& md5, int playedAt, int length) {
  updates.push_back({md5.text(), playedAt, length});
  // Every update is recorded, but only a positive length is written to the library.
  if (length > 0) testing_support::testLibraryWriter().updateLength(md5.text(), length);
}

void FakePlayer::scheduleAddStep(int delayMs) {
  scheduleLoopStep(*getApp(), this, ID_ADD_STEP, delayMs);
}

long FakePlayer::onAddStep(FXObject*, FXSelector, void*) {
  playback->runAddStep();
  return 1;
}

// ---------------------------------------------------------------------------

FXDEFMAP(ModalWatcher) ModalWatcherMap[] = {
    FXMAPFUNC(SEL_TIMEOUT, ModalWatcher::ID_WATCH, ModalWatcher::onTimeout),
};
FXIMPLEMENT(ModalWatcher, FXObject, ModalWatcherMap, ARRAYNUMBER(ModalWatcherMap))

ModalWatcher::ModalWatcher(const bool* fileDialogFlag) : fileDialogFlag(fileDialogFlag) {
  // The first poll fires after 30 ms. onTimeout re-arms itself each time, so polling continues
  // until the destructor removes the timeout.
  app().addTimeout(this, ID_WATCH, 30);
}
ModalWatcher::~ModalWatcher() { app().removeTimeout(this, ID_WATCH); }

long ModalWatcher::onTimeout(FXObject*, FXSelector, void*) {
  FXWindow* modal = app().getModalWindow();
  if (auto* box = dynamic_cast<FXMessageBox*>(modal)) {
    boxTexts.push_back(testing_support::messageBoxText(box));
    // A box is answered OK when no file is to be chosen, and Yes otherwise.
    const FXSelector answer = fileToChoose.empty() ? FXMessageBox::ID_CLICKED_OK : FXMessageBox::ID_CLICKED_YES;
    box->handle(this, FXSEL(SEL_COMMAND, answer), nullptr);
  } else if (auto* files = dynamic_cast<FXFileDialog*>(modal)) {
    fileDialogTitles.push_back(files->getTitle().text());
    // Without a flag pointer this records false.
    flagWhileOpen.push_back(fileDialogFlag && *fileDialogFlag);
    if (fileToChoose.empty()) {
      files->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
    } else if (typeIntoNameField) {
      // The file selector is looked for among the dialog's direct children. Its name is set and
      // ID_ACCEPT is sent to it, as Return in the name field would.
      for (FXWindow* child = files->getFirst(); child; child = child->getNext()) {
        if (auto* selector = dynamic_cast<FXFileSelector*>(child)) {
          selector->setFilename(fileToChoose);
          selector->handle(this, FXSEL(SEL_COMMAND, FXFileSelector::ID_ACCEPT), nullptr);
        }
      }
    } else {
      files->setFilename(fileToChoose);
      files->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    }
  }
  app().addTimeout(this, ID_WATCH, 30);
  return 1;
}

// ---------------------------------------------------------------------------

PlayerWithDialog::PlayerWithDialog(engine::System* soundSystem) {
  Services& services = testing_support::testServices();
  player = new FakePlayer(&app());
  // The model is taken from the player's playback, so the dialog, the list widget and the test all
  // see one list.
  model = &player->playback->playlist();
  // The given sound system measures when there is one; otherwise the test services' engine does.
  const MeasuringServices measuring{soundSystem ? *soundSystem : services.soundSystem(), services.database(),
                                    services.tagReader(), *player};
  dialog = new TimedPlaylistDialog(player, *player->playback, *player, measuring, skin(), 250, 275);
  player->dialog = dialog;
  list = dialog->getPlayList();
  // Windows are created only after the dialog exists, since the player hosts it.
  player->create();
  dialog->create();
}

PlayerWithDialog::~PlayerWithDialog() {
  delete dialog;  // owned by the player window in the program, deleted by it first
  delete player;
  // Settling after both deletions lets the application handle whatever the teardown left pending.
  settle();
}

std::vector<std::string> PlayerWithDialog::entries() const {
  std::vector<std::string> result;
  for (int i = 0; i < model->count(); ++i) {
    // Entries are joined as label|length, with the raw length, so -1 means it is still unknown.
    result.push_back(std::string(model->entry(i).label.text()) + "|" + std::to_string(model->entry(i).length));
  }
  return result;
}

bool PlayerWithDialog::calcDone() const {
  // Both conditions are needed: a pending step may still change entries, and any entry may still
  // need info. An empty list with no step pending counts as done.
  if (dialog->isLengthCalcPending()) return false;
  for (int i = 0; i < model->count(); ++i) {
    if (model->entry(i).needsInfo) return false;
  }
  return true;
}

}  // namespace dialog_harness
