// Playback's commands and queries: transport, modes, volume, the list.

#include "playback/Playback.h"

#include "playlist/TrackSwitching.h"

#include <algorithm>

// Stopped, and any value the switch does not list, give "Stopped".
const char* playStateText(PlayState state) {
  switch (state) {
    case PlayState::Playing:
      return "Playing";
    case PlayState::Paused:
      return "Paused";
    case PlayState::Stopped:
      break;
  }
  return "Stopped";
}

Playback::Playback(engine::System& sound, const TagReader& tags, PlayRecorder& recorder, StepScheduler& scheduler)
    : system_(sound), tags_(tags), recorder_(recorder), scheduler_(scheduler) {
  // Registers for the playlist's events; the destructor removes the registration.
  playlist_.addObserver(this);
}

Playback::~Playback() {
  // Listeners hear playbackClosing before the adds and the sounds are let go.
  tell([](PlaybackListener& l) { l.playbackClosing(); });
  pendingAdds_.clear();  // a taken hand-off file stays for the next start
  queued_.release();
  current_.release();
  fade_.release();
  playlist_.removeObserver(this);
}

void Playback::addListener(PlaybackListener* listener) { listeners_.push_back(listener); }

void Playback::removeListener(PlaybackListener* listener) {
  // std::remove drops every copy of the listener, because addListener does not check for
  // duplicates.
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Playback::setState(PlayState state) {
  // Only a real change notifies, so setting Playing twice sends one playStateChanged.
  if (state == state_) return;
  state_ = state;
  tell([&](PlaybackListener& l) { l.playStateChanged(state); });
}

// ---- Transport ---------------------------------------------------------------

void Playback::togglePause() {
  if (!current_.sound) {
    // Nothing loaded (the list was cleared and filled again, or the last
    // open failed): play the playing entry, or else the first in play order.
    if (playlist_.count() == 0) return;
    if (playlist_.playingIndex() < 0) {
      // With shuffle, the order is rewound and its first entry plays; without shuffle, entry 0
      // plays.
      if (shuffle_) playlist_.order().setPosition(0);
      playlist_.setPlaying(shuffle_ ? playlist_.order().current() : 0);
    }
    playCurrent(true);
    return;
  }
  if (!current_.channel) {
    playCurrent(false);
    return;
  }
  bool playing = false;
  current_.channel.isPlaying(playing);
  if (!playing) {
    playCurrent(false);  // it ended: start again from the beginning
    return;
  }
  bool paused = false;
  current_.channel.getPaused(paused);
  current_.channel.setPaused(!paused);
  // The new state comes from the old flag: a channel that was paused is now Playing.
  setState(paused ? PlayState::Playing : PlayState::Paused);
}

void Playback::play() {
  // Both play and pause go by the heard state, so play while playing, or pause while stopped, does
  // nothing.
  if (heardState() != PlayState::Playing) togglePause();
}

void Playback::pause() {
  if (heardState() == PlayState::Playing) togglePause();
}

void Playback::stop() {
  // With nothing loaded, the state is left as it is.
  if (!current_.sound) return;
  stopPlayback(false);
  setState(PlayState::Stopped);
}

bool Playback::skip(int direction) {
  if (playlist_.count() == 0) return false;
  followQueuedTrack();  // a skip goes from the entry heard
  const int next =
      switchTrack(playlist_.order(), playlist_.count(), playlist_.playingIndex(), direction, repeat_, shuffle_);
  // -1 means switchTrack found no entry in that direction; the list and the sound stay untouched.
  if (next == -1) return false;
  playlist_.setPlaying(next);
  if (current_.isPlaying()) {
    if (crossFadeMs_ > 0) {
      startCrossFade(kSkipFadeMs);
    } else {
      stopPlayback(true);
    }
    playCurrent(true);
    return true;
  }
  // Not playing: the new entry is loaded but not started.
  loadPaused();  // waits at its beginning for the play command
  return true;
}

void Playback::seek(std::uint32_t ms) {
  if (!current_.sound) return;
  followQueuedTrack();  // the position belongs to the track heard
  // The target is clamped to the track: 90000 on a 60000 ms track gives 60000. Listeners receive
  // the clamped value.
  const std::uint32_t target = std::min(ms, current_.lengthMs);
  current_.channel.setPosition(target);
  // The cross-fade point is set again for the new position.
  armCrossFadePoint();
  tell([&](PlaybackListener& l) { l.positionJumped(target); });
}

void Playback::setVolume(int percent) {
  // 150 becomes 100 and -5 becomes 0. Listeners are told even when the value did not change.
  volume_ = std::clamp(percent, 0, 100);
  current_.setVolume(volume_);
  tell([&](PlaybackListener& l) { l.volumeChanged(volume_); });
}

void Playback::setRepeat(bool on) {
  repeat_ = on;
  refreshQueuedTrack();
  tell([](PlaybackListener& l) { l.modesChanged(); });
}

void Playback::setShuffle(bool on) {
  // Only a switch from off to on reshuffles. The order first moves to the playing entry, so the
  // shuffle goes on from it.
  if (on && !shuffle_) {
    playlist_.order().moveTo(playlist_.playingIndex());
    playlist_.order().shuffle();
  }
  shuffle_ = on;
  refreshQueuedTrack();
  tell([](PlaybackListener& l) { l.modesChanged(); });
}

void Playback::setCrossFadeMs(int ms) {
  crossFadeMs_ = ms;
  refreshQueuedTrack();
  armCrossFadePoint();
  tell([](PlaybackListener& l) { l.modesChanged(); });
}

void Playback::playEntry(int index) {
  if (!playlist_.isIndex(index)) return;
  playlist_.setPlaying(index);
  stopPlayback(true);
  // In shuffle the order moves to the chosen entry, so next and previous go on from it.
  if (shuffle_) playlist_.order().moveTo(playlist_.playingIndex());
  playCurrent(true);
}

void Playback::unload() { stopPlayback(true); }

// ---- The list ----------------------------------------------------------------

void Playback::removeEntry(int index) {
  if (!playlist_.isIndex(index)) return;
  playlist_.remove(index);
  tell([](PlaybackListener& l) { l.entriesChanged(); });
}

bool Playback::moveEntry(int newIndex, int oldIndex) { return playlist_.move(newIndex, oldIndex); }

void Playback::clear(bool unloadTrack) {
  playlist_.clear();  // cancels the adds (entriesCleared)
  tell([](PlaybackListener& l) { l.entriesChanged(); });
  if (unloadTrack) stopPlayback(true);
}

void Playback::playPaths(const std::vector<std::string>& paths) {
  if (current_.sound) stopPlayback(true);
  // Already stopped above, so clear is told not to unload again.
  clear(false);
  AddRequest request;
  request.start = -2;
  request.playWhenPlaced = true;
  startAdd(paths, request);
}

void Playback::playAppended(const std::vector<std::string>& paths) {
  if (current_.sound) stopPlayback(true);
  AddRequest request;
  // With 5 entries, start is 5, the index the first new entry will get.
  request.start = playlist_.count();  // the first entry added
  request.playWhenPlaced = true;
  startAdd(paths, request);
}

void Playback::addDropped(const std::vector<std::string>& paths) {
  // While a track plays, dropped files are only appended and the track goes on; otherwise the
  // first one dropped plays.
  if (current_.sound && state_ == PlayState::Playing) {
    addPaths(paths, -1);
    return;
  }
  AddRequest request;
  request.start = playlist_.count();  // the first entry dropped
  request.playWhenPlaced = true;
  startAdd(paths, request);
}

// ---- Queries -----------------------------------------------------------------

PlayState Playback::heardState() const {
  bool playing = false;
  // Stopped without a sound or channel, when the query fails, or when the channel has ended.
  if (!current_.sound || !current_.channel || current_.channel.isPlaying(playing) != engine::Result::Ok ||
      !playing) {
    return PlayState::Stopped;
  }
  bool paused = false;
  current_.channel.getPaused(paused);
  if (!paused) return PlayState::Playing;
  // A stop leaves the channel paused at the start.
  return state_ == PlayState::Paused ? PlayState::Paused : PlayState::Stopped;
}

std::uint32_t Playback::positionMs() const {
  if (!current_.sound || !current_.channel) return 0;
  engine::Sound* heard = nullptr;
  std::uint32_t position = 0;
  if (current_.channel.getSound(heard, &position) != engine::Result::Ok) return 0;
  // After a gapless join the channel plays the next entry until its event
  // is followed; until then the loaded track has ended.
  return heard == current_.sound.get() ? position : current_.lengthMs;
}

bool Playback::canGoNext() const {
  // Asks peekTrack with the same mode flags that skip passes to switchTrack.
  return peekTrack(playlist_.order(), playlist_.count(), playlist_.playingIndex(), 1, repeat_, shuffle_) != -1;
}

bool Playback::canGoPrevious() const {
  return peekTrack(playlist_.order(), playlist_.count(), playlist_.playingIndex(), -1, repeat_, shuffle_) != -1;
}

bool Playback::isLastEntry() const {
  // The :: calls the free function instead of this member, which would otherwise call itself.
  return ::isLastEntry(playlist_.order(), playlist_.count(), playlist_.playingIndex(), repeat_, shuffle_);
}
