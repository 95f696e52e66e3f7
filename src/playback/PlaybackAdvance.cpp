// Moving on by itself: the engine's events, the end of a track, and the
// cross-fade into the next one.

#include "playback/Playback.h"

#include <algorithm>

int Playback::eventDescriptor() const { return system_.eventDescriptor(); }

void Playback::handleEngineEvents() {
  events_.clear();
  system_.takeEvents(events_);
  for (const engine::Event& event : events_) {
    switch (event.kind) {
      case engine::Event::Kind::NextStarted:
        if (current_.channel && event.channel == current_.channel) followQueuedTrack();
        break;
      case engine::Event::Kind::MarkerReached:
        if (current_.channel && event.channel == current_.channel) crossFadePointReached();
        break;
      case engine::Event::Kind::ChannelEnded:
        if (fade_.channel && event.channel == fade_.channel) {
          finishCrossFade();
        } else if (current_.sound && current_.channel && event.channel == current_.channel) {
          currentEnded();
        }
        break;
      case engine::Event::Kind::OpenFinished:
        // A queued entry that failed to open ends the channel as if nothing
        // were queued: handled when that event comes.
        break;
    }
  }
}

void Playback::currentEnded() {
  followQueuedTrack();
  if (isLastEntry()) {
    // The playlist ends here: the track stays loaded, and play starts it
    // again from its beginning.
    stopPlayback(false);
    setState(PlayState::Stopped);
    return;
  }
  const int ended = playlist_.playingIndex();
  const std::uint64_t endedId = playlist_.isIndex(ended) ? playlist_.entry(ended).id : 0;
  if (!moveToNextEntry()) {
    stopPlayback(false);
    return;
  }
  stopPlayback(true);
  playCurrent(true);
  if (!current_.sound) stopOnEndedEntry(endedId);
}

void Playback::crossFadePointReached() {
  // The last entry plays to its end, then stops (ChannelEnded).
  if (crossFadeMs_ <= 0 || isLastEntry()) return;
  const std::uint32_t length = current_.lengthMs;
  const std::uint32_t position = std::min(positionMs(), length);
  const int ended = playlist_.playingIndex();
  const std::uint64_t endedId = playlist_.isIndex(ended) ? playlist_.entry(ended).id : 0;
  if (!moveToNextEntry()) return;
  // The event may come a little after the point: the fade then takes only
  // the time the old track has left, so it still reaches silence.
  startCrossFade(std::min(endFadeMs(), length - position));
  playCurrent(true);
  if (!current_.sound) stopOnEndedEntry(endedId);
}

void Playback::startCrossFade(std::uint32_t lengthMs) {
  if (fade_.sound) finishCrossFade();
  dropQueuedTrack(false);
  fade_.takeOver(current_);
  fade_.channel.setMarker(engine::kNoMarker);
  // The mixer ramps from the level heard now to silence and then ends the
  // channel, which reports it: finishCrossFade frees the track.
  if (fade_.channel.fadeTo(0.0f, lengthMs, true) != engine::Result::Ok) finishCrossFade();
  unloadTrack();
}

void Playback::finishCrossFade() { fade_.release(); }

std::uint32_t Playback::endFadeMs() const {
  // The fade at the end of a track is never longer than half the track, so
  // a track shorter than the cross-fade is still heard before it hands over.
  if (crossFadeMs_ <= 0) return 0;
  return std::min(static_cast<std::uint32_t>(crossFadeMs_), current_.lengthMs / 2);
}

void Playback::armCrossFadePoint() {
  if (!current_.channel) return;
  current_.channel.setMarker(crossFadeMs_ > 0 ? current_.lengthMs - endFadeMs() : engine::kNoMarker);
}
