// The player window's commands, keys and timers, and the ways files reach
// the playlist.

#include "PlayerWindow.h"

#include "librarywindow/LibraryWindow.h"
#include "platform/DataPaths.h"
#include "platform/HandOff.h"
#include "platform/WindowFront.h"
#include "widgets/FileDialogs.h"
#include "playlist/PlayList.h"
#include "playlist/PlaylistDialog.h"
#include "playlist/PlaylistFiles.h"
#include "widgets/MySlider.h"

#include <cstdio>
#include <cstdlib>
#include <fxkeys.h>

using namespace FX;

namespace {

constexpr int kTickMs = 500;
constexpr int kArrowSeekMs = 5000;
constexpr int kVolumeStep = 5;
constexpr int kCrossFadeOnMs = 8000;

bool withoutModifiers(const FXEvent* event) {
  return (event->state & (SHIFTMASK | CONTROLMASK | ALTMASK | METAMASK)) == 0;
}

}  // namespace

void PlayerWindow::clearPlaylist(bool stop) {
  playlistWindow->clearAll();
  if (stop) stopPlayback(true);
}

void PlayerWindow::setShuffle(bool on) {
  if (on && !shuffleOn) {
    playlist.order().moveTo(playlist.playingIndex());
    playlist.order().shuffle();
  }
  shuffleOn = on;
  shuffleCheck->setCheck(on);
  refreshQueuedTrack();
}

void PlayerWindow::playEntryNow() {
  stopPlayback(true);
  if (shuffleOn) playlist.order().moveTo(playlist.playingIndex());
  playCurrent(true);
}

bool PlayerWindow::savePlaylist(const FXString& path, std::string& reason) {
  return savePlaylistFile(playlist, path, &reason);
}

void PlayerWindow::recordTrackUpdate(const FXString& md5, int playedAt, int length) {
  libraryWindow->recordTrackUpdate(md5, playedAt, length);
}

long PlayerWindow::onCmdRepeat(FXObject*, FXSelector, void*) {
  repeatOn = !repeatOn;
  refreshQueuedTrack();
  return 1;
}

long PlayerWindow::onCmdShuffle(FXObject*, FXSelector, void*) {
  setShuffle(!shuffleOn);
  return 1;
}

long PlayerWindow::onCmdCrossFade(FXObject*, FXSelector, void*) {
  crossFadeMs = crossFadeMs <= 0 ? kCrossFadeOnMs : 0;
  refreshQueuedTrack();
  return 1;
}

long PlayerWindow::onCmdPlayPause(FXObject*, FXSelector, void*) {
  togglePause();
  return 1;
}

long PlayerWindow::onCmdStop(FXObject*, FXSelector, void*) {
  if (currentStream.sound) {
    stopPlayback(false);
    currentStream.status = "Stopped";
  }
  return 1;
}

long PlayerWindow::onCmdLoadFiles(FXObject*, FXSelector, void*) {
  if (fileDialogShown) return 1;
  fileDialogShown = true;
  std::vector<std::string> paths;
  openFilesDialog(paths, kAudioFileFilters, "Load Files", defaultFolder, this);
  if (!paths.empty()) {
    if (currentStream.sound) stopPlayback(true);
    clearPlaylist(false);
    addFiles(paths, -2);
    playCurrent(false);
  }
  fileDialogShown = false;
  return 1;
}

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
  if (playlist.count() > 0) skip(1, true);
  return 1;
}

long PlayerWindow::onCmdPrevious(FXObject*, FXSelector, void*) {
  if (playlist.count() > 0) skip(-1, true);
  return 1;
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
  currentStream.setVolume(volumeSlider->getValue());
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
      if (volumeSlider->getValue() <= 254) {
        volumeSlider->setValue(volumeSlider->getValue() + kVolumeStep);
        currentStream.setVolume(volumeSlider->getValue());
      }
      break;
    case KEY_Down:
    case KEY_KP_Down:
      if (volumeSlider->getValue() > 0) {
        volumeSlider->setValue(volumeSlider->getValue() - kVolumeStep);
        currentStream.setVolume(volumeSlider->getValue());
      }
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

void PlayerWindow::pickUpHandOff() {
  const std::string folder = handOffFolder();
  if (folder.empty()) return;
  if (takeRaiseRequest(folder)) {
    if (isMinimized()) restore();
    show();
    bringToFront(getApp()->getDisplay(), id());
    setFocus();
  }
  // The taken file is deleted when its add is over; until then a new one
  // must not be taken over it.
  if (readingHandOff()) return;
  const std::string taken = takeHandOff(folder);
  if (taken.empty()) return;
  AddRequest request;
  request.removeWhenDone = taken;
  startAdd({taken}, request);
}

long PlayerWindow::onTick(FXObject*, FXSelector, void*) {
  if ((getX() != lastX || getY() != lastY) && playlistWindow->shown()) {
    const bool focused = hasFocus();
    lastX = getX();
    lastY = getY();
    placePlaylistWindow();
    if (focused) setFocus();
  }
  pickUpHandOff();
  updatePlayback();
  getApp()->addTimeout(this, ID_TICK, kTickMs);
  // The tick sets what it changes on the widgets directly. Reporting it as
  // unhandled spares the toolkit its GUI-update pass over every widget of
  // every window twice a second, most of what an idle player costs.
  return 0;
}
