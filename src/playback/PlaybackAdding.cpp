// How paths reach the playlist: adds run in steps, one add after another,
// so that adding a big folder never stops the front end from answering.

#include "playback/Playback.h"

#include "playlist/PathAdder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace FX;

namespace {

// When a step is asked for inside another one (a message box's own event
// loop), it waits this long instead of spinning.
constexpr int kBusyRetryMs = 100;

}  // namespace

struct Playback::PendingAdd {
  PendingAdd(PlaylistModel& list, const AddRequest& what) : adder(list), request(what) {}
  PathAdder adder;
  AddRequest request;
  int inserted = 0;        // entries already moved to the insertion row
  bool placed = false;     // the start entry was made the playing one (or none was asked for)
  bool cancelled = false;  // the list was cleared while it ran
};

void Playback::addPaths(const std::vector<std::string>& paths, int start) {
  AddRequest request;
  request.start = start;
  startAdd(paths, request);
}

void Playback::insertPaths(const std::vector<std::string>& paths, int row) {
  AddRequest request;
  request.insertAt = row >= 0 && row < playlist_.count() ? row : -1;
  startAdd(paths, request);
}

void Playback::addHandOff(const std::string& path) {
  AddRequest request;
  request.removeWhenDone = path;
  startAdd({path}, request);
}

void Playback::startWith(const std::vector<std::string>& paths, const std::string& savedList, int savedIndex) {
  if (paths.empty()) {
    restoreSavedList(savedList, savedIndex);
    return;
  }
  // Arguments that add nothing (a missing path, a file of another kind)
  // restore the saved playlist too, so that the exit does not write an
  // empty list over it.
  AddRequest request;
  request.start = 0;
  request.playWhenPlaced = true;
  request.fromStart = true;
  request.restoreList = savedList;
  request.restoreIndex = savedIndex;
  startAdd(paths, request);
}

void Playback::restoreSavedList(const std::string& list, int index) {
  AddRequest request;
  request.start = index;
  request.fromStart = true;
  startAdd({list}, request);
}

void Playback::finishStartAdds() {
  if (addStepRunning_) return;  // called from a box's event loop inside a step: the adder is in use
  const auto fromStart = [](const std::shared_ptr<PendingAdd>& add) { return add->request.fromStart; };
  // In queue order: an add of the command line that brings nothing queues
  // the restore, which is then finished too.
  while (std::any_of(pendingAdds_.begin(), pendingAdds_.end(), fromStart)) {
    const std::shared_ptr<PendingAdd> add = pendingAdds_.front();
    addStepRunning_ = true;
    add->adder.finish();
    takeAdded(*add, true);
    addStepRunning_ = false;
    if (add->cancelled) continue;  // the list was cleared meanwhile, which dropped every add
    pendingAdds_.pop_front();
    finishAdd(*add);
  }
}

bool Playback::readingHandOff() const {
  for (const std::shared_ptr<PendingAdd>& add : pendingAdds_) {
    if (!add->request.removeWhenDone.empty()) return true;
  }
  return false;
}

void Playback::startAdd(const std::vector<std::string>& paths, const AddRequest& request) {
  auto add = std::make_shared<PendingAdd>(playlist_, request);
  for (const std::string& path : paths) add->adder.queuePath(path.c_str());
  pendingAdds_.push_back(add);
  if (pendingAdds_.front() == add && !addStepRunning_) {
    runStep(true);
  } else {
    scheduler_.scheduleAddStep(0);
  }
}

void Playback::runAddStep() {
  if (addStepRunning_) {
    scheduler_.scheduleAddStep(kBusyRetryMs);
  } else if (!pendingAdds_.empty()) {
    runStep(false);
  }
}

void Playback::runStep(bool first) {
  // Held here: a message box shown while taking what was added runs an
  // event loop in which the list may be cleared, which drops the add.
  const std::shared_ptr<PendingAdd> add = pendingAdds_.front();
  addStepRunning_ = true;
  const bool finished = add->adder.step(first ? firstAddStep_ : laterAddStep_);
  takeAdded(*add, finished);
  addStepRunning_ = false;
  if (finished && !add->cancelled) {
    if (!pendingAdds_.empty() && pendingAdds_.front() == add) pendingAdds_.pop_front();
    finishAdd(*add);
  }
  if (!pendingAdds_.empty()) scheduler_.scheduleAddStep(0);
}

void Playback::takeAdded(PendingAdd& add, bool finished) {
  if (add.cancelled) return;
  // Entries appended but not yet in the play order: the order covers the
  // first entries of the list, so the rest are the ones this add brought.
  const int missing = playlist_.count() - playlist_.order().size();
  if (add.placed || add.request.start == -1) {
    add.placed = true;
    if (missing > 0) {
      playlist_.orderAppended(missing, -1);
      if (add.request.insertAt >= 0) moveToInsertionRow(add);
      tell([](PlaybackListener& l) { l.measuringWanted(0); });
    }
    return;
  }
  if (add.adder.added() == 0) return;
  int start = add.request.start;
  if (start == -2) {
    start = shuffle_ ? std::rand() % add.adder.added() : 0;
  } else if (start >= playlist_.count() && !finished) {
    return;  // the entry to start from is not in the list yet
  }
  add.placed = true;
  const int count = playlist_.count();
  const int index = start < count ? start : 0;
  const bool appendedNow = index >= count - missing;
  playlist_.orderAppended(missing, appendedNow ? index : -1);
  if (!appendedNow) playlist_.order().moveTo(index);
  playlist_.setPlaying(index);
  tell([&](PlaybackListener& l) { l.startEntryPlaced(index); });
  openCurrent();
  playlist_.setMeasuringPosition(0);
  tell([](PlaybackListener& l) { l.measuringWanted(0); });
  if (add.request.playWhenPlaced) playCurrent(false);
}

// The entries the add appended since the last step, taken from the end of
// the list to the insertion row, in order.
void Playback::moveToInsertionRow(PendingAdd& add) {
  const int fresh = add.adder.added() - add.inserted;
  const int first = playlist_.count() - fresh;
  for (int k = 0; k < fresh; ++k) {
    if (!playlist_.move(add.request.insertAt + add.inserted, first + k)) {
      add.request.insertAt = -1;  // the row left the list meanwhile: the rest stays at the end
      return;
    }
    ++add.inserted;
  }
}

void Playback::finishAdd(PendingAdd& add) {
  if (!add.request.removeWhenDone.empty()) std::remove(add.request.removeWhenDone.c_str());
  if (add.adder.limitReached()) {
    char text[128];
    std::snprintf(text, sizeof text, "Only the first %d files were added to the playlist; the rest was left out.",
                  kMaxAddedEntries);
    tell([&](PlaybackListener& l) { l.warning("Playlist", text); });
  }
  if (add.adder.added() > 0 || add.request.start == -1) return;
  // Nothing was added where something was to play.
  unloadTrack();
  if (!add.request.restoreList.empty()) restoreSavedList(add.request.restoreList, add.request.restoreIndex);
}

void Playback::cancelAdds() {
  for (const std::shared_ptr<PendingAdd>& add : pendingAdds_) {
    add->adder.cancel();
    add->cancelled = true;
    if (!add->request.removeWhenDone.empty()) std::remove(add->request.removeWhenDone.c_str());
  }
  pendingAdds_.clear();
}

void Playback::entriesCleared() {
  cancelAdds();
  refreshQueuedTrack();
}
