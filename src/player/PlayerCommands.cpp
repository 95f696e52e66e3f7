// The player window's commands, keys and timers: each becomes a playback
// command; what playback then tells comes back through the listener
// (PlayerView.cpp).

#include "PlayerWindow.h"

#include "widgets/FileDialogs.h"
#include "app/Services.h"
#include "library/LibraryService.h"
#include "librarywindow/LibraryWindow.h"
#include "platform/DataPaths.h"
#include "platform/HandOff.h"
#include "platform/WindowFront.h"
#include "playlist/PlaylistFiles.h"
#include "playlistwindow/PlaylistDialog.h"
#include "playlistwindow/LoopSteps.h"
#include "widgets/MySlider.h"

#include <fxkeys.h>

using namespace FX;

namespace {

constexpr int kTickMs = 500;
constexpr int kArrowSeekMs = 5000;
constexpr int kVolumeStep = 5;

bool withoutModifiers(const FXEvent* event) {
  return (event->state & (SHIFTMASK | CONTROLMASK | ALTMASK | METAMASK)) == 0;
}

}  // namespace

long PlayerWindow::onCmdRepeat(FXObject*, FXSelector, void*) {
  playback_->setRepeat(!playback_->repeat());
  return 1;
}

long PlayerWindow::onCmdShuffle(FXObject*, FXSelector, void*) {
  playback_->setShuffle(!playback_->shuffle());
  return 1;
}

long PlayerWindow::onCmdCrossFade(FXObject*, FXSelector, void*) {
  playback_->toggleCrossFade();
  return 1;
}

long PlayerWindow::onCmdPlayPause(FXObject*, FXSelector, void*) {
  playback_->togglePause();
  return 1;
}

long PlayerWindow::onCmdStop(FXObject*, FXSelector, void*) {
  playback_->stop();
  return 1;
}

long PlayerWindow::onCmdLoadFiles(FXObject*, FXSelector, void*) {
  showLoadFilesDialog();
  return 1;
}

void PlayerWindow::showLoadFilesDialog() {
  if (dialogs.open) return;
  dialogs.open = true;
  std::vector<std::string> paths;
  openFilesDialog(paths, kAudioFileFilters, "Load Files", dialogs.folder, this);
  if (!paths.empty()) playback_->playPaths(paths);
  dialogs.open = false;
}

void PlayerWindow::closePlayer() { handle(this, FXSEL(SEL_COMMAND, FXTopWindow::ID_CLOSE), nullptr); }

void PlayerWindow::placePlaylistWindow() {
  playlistWindow->move(getX() + getWidth() + 5, getY());
}

long PlayerWindow::onCmdShowPlaylist(FXObject*, FXSelector, void*) {
  if (playlistWindow->shown()) {
    playlistWindow->raise();
  } else {
    placePlaylistWindow();
    playlistWindow->show();
  }
  return 1;
}

long PlayerWindow::onCmdPlaylist(FXObject*, FXSelector, void*) {
  if (playlistWindow->shown()) {
    playlistWindow->hide();
  } else {
    placePlaylistWindow();
    playlistWindow->show();
  }
  return 1;
}

long PlayerWindow::onCmdLibrary(FXObject*, FXSelector, void*) {
  if (libraryWindow->shown()) {
    libraryWindow->hide();
  } else {
    libraryWindow->show(PLACEMENT_SCREEN);
  }
  return 1;
}

long PlayerWindow::onCmdNext(FXObject*, FXSelector, void*) {
  playback_->next();
  return 1;
}

long PlayerWindow::onCmdPrevious(FXObject*, FXSelector, void*) {
  playback_->previous();
  return 1;
}

void PlayerWindow::seekToSlider() {
  seekPending = false;
  playback_->seek(static_cast<std::uint32_t>(positionSlider->getValue()));
}

long PlayerWindow::onCmdSeek(FXObject*, FXSelector, void*) {
  seekToSlider();
  return 1;
}

long PlayerWindow::onChgPosition(FXObject*, FXSelector, void*) {
  seekPending = true;
  updateStatusLine();
  return 1;
}

long PlayerWindow::onCmdVolume(FXObject*, FXSelector, void*) {
  playback_->setVolume(volumeSlider->getValue());
  return 1;
}

long PlayerWindow::onMouseWheel(FXObject*, FXSelector sel, void* ptr) {
  volumeSlider->tryHandle(this, sel, ptr);
  return 1;
}

long PlayerWindow::onKeyPress(FXObject*, FXSelector, void* ptr) {
  const FXEvent* event = static_cast<FXEvent*>(ptr);
  heldRelease.dropRepeated(*event);
  if (!withoutModifiers(event)) return 1;
  switch (event->code) {
    case KEY_Left:
    case KEY_KP_Left:
      seekPending = true;
      positionSlider->setValue(positionSlider->getValue() - kArrowSeekMs);
      break;
    case KEY_Right:
    case KEY_KP_Right:
      seekPending = true;
      positionSlider->setValue(positionSlider->getValue() + kArrowSeekMs);
      break;
    case KEY_Up:
    case KEY_KP_Up:
      playback_->setVolume(playback_->volume() + kVolumeStep);
      break;
    case KEY_Down:
    case KEY_KP_Down:
      if (playback_->volume() > 0) playback_->setVolume(playback_->volume() - kVolumeStep);
      break;
    default:
      break;
  }
  return 1;  // no other part of the window sees key presses
}

long PlayerWindow::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  heldRelease.hold(*static_cast<FXEvent*>(ptr));  // onRealKeyRelease once no repeating press follows
  return 1;
}

void PlayerWindow::onRealKeyRelease(FXEvent& event) {
  const bool arrow = event.code == KEY_Left || event.code == KEY_KP_Left || event.code == KEY_Right ||
                     event.code == KEY_KP_Right;
  if (arrow && withoutModifiers(&event)) seekToSlider();
  FXMainWindow::onKeyRelease(this, FXSEL(SEL_KEYRELEASE, 0), &event);  // fires the accelerators; may close
}

void PlayerWindow::comeToFront() {
  if (isMinimized()) restore();
  show();
  bringToFront(getApp()->getDisplay(), id());
  setFocus();
}

void PlayerWindow::pickUpHandOff() {
  const std::string folder = handOffFolder();
  if (folder.empty()) return;
  if (takeRaiseRequest(folder)) comeToFront();
  // The taken file is deleted when its add is over; until then a new one
  // must not be taken over it: it is taken once that add is done.
  for (;;) {
    handOffWaiting = playback_->readingHandOff();
    if (handOffWaiting) return;
    const std::string taken = takeHandOff(folder);
    if (taken.empty()) return;
    playback_->addHandOff(taken);  // a small one is added by the time this returns
  }
}

long PlayerWindow::onHandOff(FXObject*, FXSelector, void*) {
  if (handOffWatch.drain()) pickUpHandOff();
  return 1;
}

long PlayerWindow::onEngineEvents(FXObject*, FXSelector, void*) {
  playback_->handleEngineEvents();
  return 1;
}

void PlayerWindow::scheduleAddStep(int delayMs) {
  scheduleLoopStep(*getApp(), this, ID_ADD_STEP, delayMs);
}

long PlayerWindow::onAddStep(FXObject*, FXSelector, void*) {
  playback_->runAddStep();
  if (handOffWaiting) pickUpHandOff();
  return 1;
}

void PlayerWindow::recordTrackUpdate(const FXString& md5, int playedAt, int length) {
  services->library().recordTrackUpdate(md5, playedAt, length);
}

long PlayerWindow::onTick(FXObject*, FXSelector, void*) {
  if ((getX() != lastX || getY() != lastY) && playlistWindow->shown()) {
    const bool focused = hasFocus();
    lastX = getX();
    lastY = getY();
    placePlaylistWindow();
    if (focused) setFocus();
  }
  // Without a watch on the hand-off folder (the system refused one), it is
  // looked at here instead.
  if (handOffWatch.descriptor() < 0) pickUpHandOff();
  followPosition();
  getApp()->addTimeout(this, ID_TICK, kTickMs);
  // The tick sets what it changes on the widgets directly. Reporting it as
  // unhandled spares the toolkit its GUI-update pass over every widget of
  // every window twice a second, most of what an idle player costs.
  return 0;
}
