// Gapless playback: with cross-fade off, the entry that follows the playing
// one is opened without blocking as soon as the playing track starts, and
// queued on its channel, which goes on into it at the exact sample after
// the playing track's last. The engine's NextStarted event makes it the
// playing entry.

#include "playback/Playback.h"

#include "playlist/EntryOpen.h"
#include "playlist/TrackSwitching.h"

using namespace FX;

std::uint64_t Playback::followingEntryId() const {
  const int next = peekTrack(playlist_.order(), playlist_.count(), playlist_.playingIndex(), 1, repeat_, shuffle_);
  return playlist_.isIndex(next) ? playlist_.entry(next).id : 0;
}

void Playback::queueNext() {
  if (crossFadeMs_ > 0 || queuedEntryId_ != 0 || !current_.sound || !current_.channel) return;
  bool playing = false;
  if (current_.channel.isPlaying(playing) != engine::Result::Ok || !playing) return;
  const int next = peekTrack(playlist_.order(), playlist_.count(), playlist_.playingIndex(), 1, repeat_, shuffle_);
  if (!playlist_.isIndex(next)) return;
  // An entry whose file is not there is left to the move at the track's end,
  // which passes it over (or removes it) as it always did.
  const FXString path = playlist_.path(next);
  if (!entryFileExists(path)) return;
  openEntrySound(system_, path.text(), trackOpenMode(path.text()) | engine::mode::NonBlocking, queued_.sound);
  if (!queued_.sound) return;
  // A file that failed to open stays the queued entry, unplayed, so that it
  // is not opened again at each change of the list; the move at the track's
  // end passes it over as it passes over any file that cannot be opened.
  engine::OpenState open = engine::OpenState::Loading;
  if (current_.channel.setNext(queued_.sound.get()) != engine::Result::Ok &&
      (queued_.sound->getOpenState(open), open != engine::OpenState::Error)) {
    queued_.release();
    return;
  }
  queuedEntryId_ = playlist_.entry(next).id;
}

void Playback::refreshQueuedTrack() {
  if (queuedEntryId_ != 0 && (crossFadeMs_ > 0 || queuedEntryId_ != followingEntryId())) dropQueuedTrack(true);
  queueNext();
}

void Playback::dropQueuedTrack(bool keepReached) {
  if (queued_.sound && keepReached) {
    current_.channel.clearNext();
    engine::Sound* heard = nullptr;
    current_.channel.getSound(heard);
    if (heard == queued_.sound.get()) return;
  }
  queued_.release();  // also drops it from the channel, or ends the channel playing it
  queuedEntryId_ = 0;
}

void Playback::followQueuedTrack() {
  if (!queued_.sound || !current_.channel) return;
  engine::Sound* heard = nullptr;
  std::uint32_t position = 0;
  if (current_.channel.getSound(heard, &position) != engine::Result::Ok || heard != queued_.sound.get()) return;
  // The move to the next entry, as at the end of a track; should the rule
  // name another entry by now, the one heard is the playing one.
  const int index = playlist_.indexOfId(queuedEntryId_);
  if (playlist_.isIndex(index) && (!moveToNextEntry() || playlist_.playingIndex() != index)) {
    playlist_.setPlaying(index);
    if (shuffle_) playlist_.order().moveTo(index);
  }
  current_.sound = std::move(queued_.sound);  // the track that ended is released
  current_.lengthMs = 0;
  current_.sound->getLength(current_.lengthMs);
  queued_.release();
  queuedEntryId_ = 0;
  if (playlist_.isIndex(index)) {
    playlist_.setNeedsInfo(index, false);
    showLoadedEntry(index, playlist_.path(index));
    recordStart();
  } else {
    // Its entry left the list while it was queued: heard, but no entry's.
    track_.lengthMs = current_.lengthMs;
    track_.sound = current_.sound.get();
    track_.entryId = 0;
    trackChangedNotice();
  }
  armCrossFadePoint();
  tell([&](PlaybackListener& l) { l.positionJumped(position); });
  queueNext();  // the entry after it
}

void Playback::entryAppended(int) { refreshQueuedTrack(); }
void Playback::entryRemoved(int) { refreshQueuedTrack(); }
void Playback::entryMoved(int, int) { refreshQueuedTrack(); }
