// How paths reach the playlist: adds run in steps, one add after another,
// so that adding a big folder never stops the window from answering.

#include "PlayerWindow.h"

#include "platform/DataPaths.h"
#include "platform/UriList.h"
#include "playlist/PathAdder.h"
#include "playlist/PlayList.h"
#include "playlist/PlaylistDialog.h"
#include "widgets/MySlider.h"

#include <cstdio>
#include <cstdlib>

using namespace FX;

namespace {

// When a step is asked for inside another one (a message box's own event
// loop), it waits this long instead of spinning.
constexpr FXuint kBusyRetryMs = 100;

}  // namespace

struct PlayerWindow::PendingAdd {
  PendingAdd(PlaylistModel& list, const AddRequest& what) : adder(list), request(what) {}
  PathAdder adder;
  AddRequest request;
  int inserted = 0;        // entries already moved to the insertion row
  bool placed = false;     // the start entry was made the playing one (or none was asked for)
  bool cancelled = false;  // the list was cleared while it ran
};

void PlayerWindow::addFiles(const std::vector<std::string>& paths, int start) {
  AddRequest request;
  request.start = start;
  startAdd(paths, request);
}

void PlayerWindow::insertFiles(const std::vector<std::string>& paths, int row) {
  AddRequest request;
  request.insertAt = row >= 0 && row < playlist.count() ? row : -1;
  startAdd(paths, request);
}

void PlayerWindow::restoreLastPlaylist() { addFiles({userDataPath("last.m3u")}, playlist.cachedPlayingIndex()); }

void PlayerWindow::startAdd(const std::vector<std::string>& paths, const AddRequest& request) {
  auto add = std::make_shared<PendingAdd>(playlist, request);
  for (const std::string& path : paths) add->adder.queuePath(path.c_str());
  pendingAdds.push_back(add);
  if (pendingAdds.front() == add && !addStepRunning) {
    runAddStep(true);
  } else if (!getApp()->hasChore(this, ID_ADD_STEP)) {
    getApp()->addChore(this, ID_ADD_STEP);
  }
}

long PlayerWindow::onAddStep(FXObject*, FXSelector, void*) {
  if (addStepRunning) {
    if (!getApp()->hasTimeout(this, ID_ADD_STEP)) getApp()->addTimeout(this, ID_ADD_STEP, kBusyRetryMs);
  } else if (!pendingAdds.empty()) {
    runAddStep(false);
  }
  return 1;
}

void PlayerWindow::runAddStep(bool first) {
  // Held here: a message box shown while taking what was added runs an
  // event loop in which the list may be cleared, which drops the add.
  const std::shared_ptr<PendingAdd> add = pendingAdds.front();
  addStepRunning = true;
  const bool finished = add->adder.step(first ? firstAddStep : laterAddStep);
  takeAdded(*add, finished);
  addStepRunning = false;
  if (finished && !add->cancelled) {
    if (!pendingAdds.empty() && pendingAdds.front() == add) pendingAdds.pop_front();
    finishAdd(*add);
  }
  if (!pendingAdds.empty() && !getApp()->hasChore(this, ID_ADD_STEP)) getApp()->addChore(this, ID_ADD_STEP);
}

void PlayerWindow::takeAdded(PendingAdd& add, bool finished) {
  if (add.cancelled) return;
  // Entries appended but not yet in the play order: the order covers the
  // first entries of the list, so the rest are the ones this add brought.
  const int missing = playlist.count() - playlist.order().size();
  if (add.placed || add.request.start == -1) {
    add.placed = true;
    if (missing > 0) {
      playlist.orderAppended(missing, -1);
      if (add.request.insertAt >= 0) moveToInsertionRow(add);
      playlistWindow->startLengthCalc();
    }
    return;
  }
  if (add.adder.added() == 0) return;
  int start = add.request.start;
  if (start == -2) {
    start = shuffleOn ? std::rand() % add.adder.added() : 0;
  } else if (start >= playlist.count() && !finished) {
    return;  // the entry to start from is not in the list yet
  }
  add.placed = true;
  const FXint count = playlist.count();
  const FXint index = start < count ? start : 0;
  const bool appendedNow = index >= count - missing;
  playlist.orderAppended(missing, appendedNow ? index : -1);
  if (!appendedNow) playlist.order().moveTo(index);
  playlist.setPlaying(index);
  playlistView->setCurrentItem(index, FALSE);
  playlistView->selectItem(index, TRUE);
  openCurrent();
  playlist.setMeasuringPosition(0);
  playlistWindow->startLengthCalc();
  if (add.request.playWhenPlaced) playCurrent(false);
}

// The entries the add appended since the last step, taken from the end of
// the list to the insertion row, in order.
void PlayerWindow::moveToInsertionRow(PendingAdd& add) {
  const int fresh = add.adder.added() - add.inserted;
  const int first = playlist.count() - fresh;
  for (int k = 0; k < fresh; ++k) {
    if (!playlist.move(add.request.insertAt + add.inserted, first + k)) {
      add.request.insertAt = -1;  // the row left the list meanwhile: the rest stays at the end
      return;
    }
    ++add.inserted;
  }
}

void PlayerWindow::finishAdd(PendingAdd& add) {
  if (!add.request.removeWhenDone.empty()) std::remove(add.request.removeWhenDone.c_str());
  if (add.adder.limitReached()) {
    FXMessageBox::warning(this, MBOX_OK, "Playlist",
                          "Only the first %d files were added to the playlist; the rest was left out.",
                          kMaxAddedEntries);
  }
  if (add.adder.added() > 0 || add.request.start == -1) return;
  // Nothing was added where something was to play.
  titleLabel->setText("No File Loaded");
  positionSlider->disable();
  currentStream.release();
  if (add.request.restoreWhenEmpty) restoreLastPlaylist();
}

bool PlayerWindow::readingHandOff() const {
  for (const std::shared_ptr<PendingAdd>& add : pendingAdds) {
    if (!add->request.removeWhenDone.empty()) return true;
  }
  return false;
}

void PlayerWindow::entriesCleared() {
  for (const std::shared_ptr<PendingAdd>& add : pendingAdds) {
    add->adder.cancel();
    add->cancelled = true;
    if (!add->request.removeWhenDone.empty()) std::remove(add->request.removeWhenDone.c_str());
  }
  pendingAdds.clear();
  refreshQueuedTrack();
}

void PlayerWindow::acceptDropsEverywhere(FXWindow* window) {
  // The toolkit names the URI list type but leaves registering it to us.
  if (!urilistType) urilistType = getApp()->registerDragType(urilistTypeName);
  window->dropEnable();
  // A part with no target of its own (a frame, a label) sends its drop
  // messages here; the buttons and sliders already do.
  if (window != this && !window->getTarget()) {
    window->setTarget(this);
    window->setSelector(ID_DROP);
  }
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) acceptDropsEverywhere(child);
}

long PlayerWindow::onDNDMotion(FXObject* sender, FXSelector selector, void* data) {
  acceptDrop(offeredDNDType(FROM_DRAGNDROP, urilistType) ? DRAG_COPY : DRAG_REJECT);
  return 1;
}

long PlayerWindow::onDNDDrop(FXObject* sender, FXSelector selector, void* data) {
  FXString text;
  if (!getDNDData(FROM_DRAGNDROP, urilistType, text)) return 1;
  const std::vector<std::string> paths = localPathsFromUriList(text.text());
  if (paths.empty()) return 1;
  if (currentStream.sound && currentStream.status == "Playing") {
    addFiles(paths, -1);
  } else {
    AddRequest request;
    request.start = playlist.count();  // the first entry dropped
    request.playWhenPlaced = true;
    startAdd(paths, request);
  }
  return 1;
}
