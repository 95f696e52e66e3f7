// Gapless playback of the player window: with cross-fade off, the entry that
// follows the playing one is queued on the playing channel a little before
// the end, and taken over as the playing entry once the channel reached it.

#include "PlayerWindow.h"

#include "app/Services.h"
#include "playlist/PlaylistDialog.h"
#include "playlist/TrackSwitching.h"
#include "widgets/MySlider.h"

using namespace FX;

namespace {

// How long before the end of the playing track the next one is opened and
// queued: the open runs on the engine's worker, and a tick (500 ms) may come
// late, so this leaves room for both.
constexpr std::uint32_t kQueueAheadMs = 2000;

}  // namespace

std::uint64_t PlayerWindow::followingEntryId() {
  PlayOrder order = playlist.order();  // a copy: the rule advances the order it is given
  const FXint next = switchTrack(order, playlist.count(), playlist.playingIndex(), 1, repeatOn, shuffleOn);
  return playlist.isIndex(next) ? playlist.entry(next).id : 0;
}

void PlayerWindow::queueNextIfDue(std::uint32_t positionMs) {
  if (crossFadeMs > 0 || queuedEntryId != 0 || !currentStream.sound || !currentStream.channel) return;
  if (static_cast<std::uint64_t>(positionMs) + kQueueAheadMs < currentStream.lengthMs) return;
  PlayOrder order = playlist.order();
  const FXint next = switchTrack(order, playlist.count(), playlist.playingIndex(), 1, repeatOn, shuffleOn);
  if (!playlist.isIndex(next)) return;
  // An entry whose file is not there is left to the move at the track's end,
  // which passes it over (or removes it) as it always did.
  const FXString path = playlist.path(next);
  if (!FXStat::isFile(path)) return;
  services->soundSystem().createStream(path.text(), trackOpenMode(path.text()) | engine::mode::NonBlocking,
                                       queuedStream.sound);
  if (!queuedStream.sound) return;
  // A file that failed to open stays the queued entry, unplayed, so that it
  // is not opened again at each tick; the move at the track's end passes it
  // over as it passes over any file that cannot be opened.
  engine::OpenState open = engine::OpenState::Loading;
  if (currentStream.channel.setNext(queuedStream.sound.get()) != engine::Result::Ok &&
      (queuedStream.sound->getOpenState(open), open != engine::OpenState::Error)) {
    queuedStream.release();
    return;
  }
  queuedEntryId = playlist.entry(next).id;
}

void PlayerWindow::refreshQueuedTrack() {
  if (queuedEntryId != 0 && (crossFadeMs > 0 || queuedEntryId != followingEntryId())) dropQueuedTrack(true);
  bool paused = false;
  std::uint32_t position = 0;
  currentStream.channel.getPaused(paused);
  if (!paused && currentStream.channel.getPosition(position) == engine::Result::Ok) queueNextIfDue(position);
}

void PlayerWindow::dropQueuedTrack(bool keepReached) {
  if (queuedStream.sound && keepReached) {
    currentStream.channel.clearNext();
    engine::Sound* heard = nullptr;
    currentStream.channel.getSound(heard);
    if (heard == queuedStream.sound.get()) return;
  }
  queuedStream.release();  // also drops it from the channel, or ends the channel playing it
  queuedEntryId = 0;
}

void PlayerWindow::followQueuedTrack() {
  if (!queuedStream.sound || !currentStream.channel) return;
  engine::Sound* heard = nullptr;
  std::uint32_t position = 0;
  if (currentStream.channel.getSound(heard, &position) != engine::Result::Ok || heard != queuedStream.sound.get())
    return;
  // The move to the next entry, as at the end of a track; should the rule
  // name another entry by now, the one heard is the playing one.
  const FXint index = playlist.indexOfId(queuedEntryId);
  if (playlist.isIndex(index) && (!moveToNextEntry() || playlist.playingIndex() != index)) {
    playlist.setPlaying(index);
    if (shuffleOn) playlist.order().moveTo(index);
  }
  currentStream.sound = std::move(queuedStream.sound);  // the track that ended is released
  currentStream.lengthMs = 0;
  currentStream.sound->getLength(currentStream.lengthMs);
  queuedStream.release();
  queuedEntryId = 0;
  if (playlist.isIndex(index)) {
    playlist.setNeedsInfo(index, false);
    showLoadedEntry(index, playlist.path(index));
    positionSlider->enable();  // the showing leaves it as an open does, before the start
    recordStart();
  }
  if (!seekPending) positionSlider->setValue(static_cast<FXint>(position));
  updateStatusLine();
}

void PlayerWindow::entryAppended(int) { refreshQueuedTrack(); }
void PlayerWindow::entryRemoved(int) { refreshQueuedTrack(); }
void PlayerWindow::entryMoved(int, int) { refreshQueuedTrack(); }
