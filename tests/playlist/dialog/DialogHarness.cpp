#include "DialogHarness.h"

#include "TestSupport.h"
#include "audio/Services.h"
#include "audio/SoundSystem.h"
#include "core/FileDialogs.h"
#include "images/SkinImages.h"
#include "library/DBHandler.h"
#include "library/TagReader.h"
#include "playlist/PlaylistFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace FX;

namespace dialog_harness {
namespace {

Skin makeSkin(FXApp& application) {
  Skin made;
  for (int i = 0; i < skinImageCount; ++i) {
    made.images[i] = new FXGIFIcon(&application, skinImageData[i].bytes, 0, IMAGE_OPAQUE);
    made.images[i]->create();
  }
  made.gradient = new FXImage(&application, nullptr, IMAGE_OWNED, 100, 40);
  for (FXint y = 0; y < 40; ++y) {
    for (FXint x = 0; x < 100; ++x) made.gradient->setPixel(x, y, FXRGB(0, 64 + 4 * y, 64 + 4 * y));
  }
  made.gradient->create();
  made.appIcon = new FXGIFIcon(&application, appIconData.bytes);
  made.appIcon->create();
  made.normalFont = new FXFont(&application, "serif", 10);
  made.normalFont->create();
  return made;
}

FXApp* makeApp() {
  auto* application = new FXApp("BriselPlayer", "FOX-TOOLKIT");
  static int argc = 1;
  static char name[] = "playlist-dialog-test";
  static char* argv[] = {name, nullptr};
  application->init(argc, argv);
  application->create();
  return application;
}

}  // namespace

FXApp& app() {
  static FXApp* application = makeApp();
  return *application;
}

const Skin& skin() {
  static const Skin made = makeSkin(app());
  return made;
}

void useTestAudioOutput() {
  const std::string mix = testing_support::sandboxFolder() + "/mix.wav";
  setenv("TARNWICK_AUDIO_OUTPUT", ("wav:" + mix).c_str(), 1);
}

void ensureServices() {
  static const bool started = [] {
    useTestAudioOutput();
    FXString error;
    EXPECT_TRUE(startServices(error)) << error.text();
    return true;
  }();
  (void)started;
}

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
  if (FXSELTYPE(selector) != SEL_TIMEOUT || FXSELID(selector) != ID_CALC_TIMER) {
    return PlaylistDialog::handle(sender, selector, data);
  }
  const auto start = std::chrono::steady_clock::now();
  const long handled = PlaylistDialog::handle(sender, selector, data);
  const auto took = std::chrono::steady_clock::now() - start;
  ++steps;
  if (took > longestStep) longestStep = std::chrono::duration_cast<std::chrono::nanoseconds>(took);
  return handled;
}

// ---------------------------------------------------------------------------

FXDEFMAP(FakePlayer) FakePlayerMap[] = {
    FXMAPFUNCS(SEL_COMMAND, PlayerMessages::ID_PLAYPAUSE, PlayerMessages::ID_LAST - 1, FakePlayer::onCmdTransport),
    FXMAPFUNC(SEL_COMMAND, FXTopWindow::ID_CLOSE, FakePlayer::onCmdTransport),
};
FXIMPLEMENT(FakePlayer, FXMainWindow, FakePlayerMap, ARRAYNUMBER(FakePlayerMap))

FakePlayer::FakePlayer(FXApp* application)
    : FXMainWindow(application, "Fake player", nullptr, nullptr, DECOR_TITLE | DECOR_BORDER, 0, 0, 120, 60) {}

void FakePlayer::addFiles(const std::vector<std::string>& paths, int start) {
  PlayList& list = *dialog->getPlayList();
  FXint added = 0;
  for (const std::string& path : paths) added += addPath(list, path.c_str());
  if (added == 0) return;
  order.appendRange(added, start >= 0 ? list.getNumItems() - added + start : -1);
  dialog->startLengthCalc();
}

void FakePlayer::clearPlaylist(bool) { dialog->clearAll(); }

void FakePlayer::savePlaylist(const FXString& path) { savePlaylistFile(*dialog->getPlayList(), path); }

void FakePlayer::recordTrackUpdate(const FXString& md5, int playedAt, int length) {
  updates.push_back({md5.text(), playedAt, length});
  if (theDatabase && length > 0) theDatabase->updateLength(md5.text(), length);
}

long FakePlayer::onCmdTransport(FXObject*, FXSelector selector, void*) {
  commands.push_back(FXSELID(selector));
  return 1;
}

// ---------------------------------------------------------------------------

FXDEFMAP(ModalWatcher) ModalWatcherMap[] = {
    FXMAPFUNC(SEL_TIMEOUT, ModalWatcher::ID_WATCH, ModalWatcher::onTimeout),
};
FXIMPLEMENT(ModalWatcher, FXObject, ModalWatcherMap, ARRAYNUMBER(ModalWatcherMap))

ModalWatcher::ModalWatcher() { app().addTimeout(this, ID_WATCH, 30); }
ModalWatcher::~ModalWatcher() { app().removeTimeout(this, ID_WATCH); }

long ModalWatcher::onTimeout(FXObject*, FXSelector, void*) {
  FXWindow* modal = app().getModalWindow();
  if (auto* box = dynamic_cast<FXMessageBox*>(modal)) {
    boxTexts.push_back(testing_support::messageBoxText(box));
    box->handle(this, FXSEL(SEL_COMMAND, FXMessageBox::ID_CLICKED_OK), nullptr);
  } else if (auto* files = dynamic_cast<FXFileDialog*>(modal)) {
    fileDialogTitles.push_back(files->getTitle().text());
    flagWhileOpen.push_back(fileDialogOpen);
    files->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  }
  app().addTimeout(this, ID_WATCH, 30);
  return 1;
}

// ---------------------------------------------------------------------------

PlayerWithDialog::PlayerWithDialog() {
  ensureServices();
  player = new FakePlayer(&app());
  dialog = new TimedPlaylistDialog(player, *player, player->order, skin(), 250, 275);
  player->dialog = dialog;
  list = dialog->getPlayList();
  player->create();
  dialog->create();
}

PlayerWithDialog::~PlayerWithDialog() {
  delete dialog;  // owned by the player window in the program, deleted by it first
  delete player;
  settle();
}

std::vector<std::string> PlayerWithDialog::entries() const {
  std::vector<std::string> result;
  for (FXint i = 0; i < list->getNumItems(); ++i) {
    result.push_back(std::string(list->getItemText(i).text()) + "|" + std::to_string(list->getItemLength(i)));
  }
  return result;
}

bool PlayerWithDialog::calcDone() const {
  if (dialog->isLengthCalcPending()) return false;
  for (FXint i = 0; i < list->getNumItems(); ++i) {
    if (list->getTrack(i)->getNeedsInfo()) return false;
  }
  return true;
}

}  // namespace dialog_harness
