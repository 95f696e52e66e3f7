// The loaded track: opening the playing entry, starting, stopping and
// unloading it, and what the library and the front ends learn of it.

#include "playback/Playback.h"

#include "audio/tags/TagReader.h"
#include "base/Log.h"
#include "library/Fingerprint.h"
#include "playback/EntryTags.h"
#include "playlist/CueEntries.h"
#include "playlist/EntryOpen.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/TrackSwitching.h"

#include <ctime>

using namespace FX;

void Playback::openCurrent() {
  dropQueuedTrack(false);  // it followed the track this replaces
  // A run of entries that cannot play (deleted, on a drive that is away,
  // undecodable) is passed over forward, each entry at most once, and the
  // totals are told once at the end.
  bool removed = false;
  failedEntryText_.clear();
  std::string askedFor;  // why the first entry tried (the one asked for) cannot play
  for (int tries = playlist_.count(); tries > 0; --tries) {
    const int index = playlist_.playingIndex();
    if (!playlist_.isIndex(index)) break;
    const FXString path = playlist_.path(index);
    std::string reason;
    if (!entryFileExists(path)) {
      reason = "the file is not there";
      if (!isOnMissingFolder(path)) {
        playlist_.remove(index);  // deleted
        removed = true;
      }
    } else if (openEntry(index, path, reason)) {
      break;
    }
    reportUnplayable(path, reason);
    if (askedFor.empty()) askedFor = std::string(FXPath::name(path).text()) + ": " + reason;
    if (!moveToNextEntry()) break;
  }
  if (removed) tell([](PlaybackListener& l) { l.entriesChanged(); });
  if (!current_.sound) {
    stopPlayback(true);
    failedEntryText_ = askedFor;
    // The front ends show why, where they show the track.
    if (!failedEntryText_.empty()) tell([](PlaybackListener& l) { l.trackChanged(); });
  }
  current_.channel = engine::Channel();
}

void Playback::reportUnplayable(const FXString& path, const std::string& reason) {
  if (!reportedUnplayable_.insert(path.text()).second) return;  // once per file
  appendToTextFile("errors.txt", std::string(path.text()) + ": cannot be played: " + reason + "\n");
}

bool Playback::moveToNextEntry() {
  const int next = switchTrack(playlist_.order(), playlist_.count(), playlist_.playingIndex(), 1, repeat_, shuffle_);
  if (next == -1) return false;
  playlist_.setPlaying(next);
  return true;
}

bool Playback::openEntry(int index, const FXString& path, std::string& reason) {
  playlist_.setNeedsInfo(index, false);
  const engine::Result opened = openEntrySound(system_, path.text(), trackOpenMode(path.text()), current_.sound);
  current_.lengthMs = 0;
  const bool lengthKnown = current_.sound && current_.sound->getLength(current_.lengthMs) == engine::Result::Ok;
  // A file that opens without any audio would end at once: it counts as a
  // file that cannot be opened.
  if (!lengthKnown || current_.lengthMs == 0) {
    reason = opened != engine::Result::Ok ? engine::resultText(opened) : "it holds no sound";
    current_.release();
    return false;
  }
  showLoadedEntry(index, path);
  return true;
}

void Playback::showLoadedEntry(int index, const FXString& path) {
  // Keep the entry's length in step with what the engine measured. An entry
  // not measured yet gets its length here, and the library learns it, as the
  // playlist window's measuring would have done.
  const FXint seconds = static_cast<FXint>(current_.lengthMs / 1000);
  const FXint known = playlist_.entry(index).length;
  if (known < 0) {
    playlist_.setLength(index, seconds);
    tell([](PlaybackListener& l) { l.entriesChanged(); });
    // The library keeps files only: a cue track is not one of its entries.
    if (!isCueLocation(path)) recorder_.recordTrackUpdate(fingerprint(path.text()), 0, seconds);
  } else if (known != 0) {
    if (known - seconds > 3 || seconds - known > 3) {
      playlist_.setLength(index, seconds);
      tell([](PlaybackListener& l) { l.entriesChanged(); });
    }
  } else {
    playlist_.setLength(index, seconds);
    tell([](PlaybackListener& l) { l.measuringWanted(1000); });
  }

  current_.readType();
  current_.computeBitrate(path.text());
  const TrackTags info = entryTrackTags(tags_, path, current_.sound.get());
  if (info.title != playlist_.entry(index).label) playlist_.setLabel(index, info.title);

  track_ = LoadedTrack();
  track_.loaded = true;
  track_.index = index;
  track_.entryId = playlist_.entry(index).id;
  track_.path = path;
  track_.lengthMs = current_.lengthMs;
  track_.bitrateKbps = current_.bitrateKbps;
  track_.type = current_.soundType;
  track_.title = info.title;
  track_.genre = info.genre;
  track_.album = info.album;
  track_.sound = current_.sound.get();
  trackChangedNotice();
}

void Playback::trackChangedNotice() {
  track_.seekable = track_.loaded && static_cast<bool>(current_.channel);
  if (track_.loaded) track_.index = playlist_.indexOfId(track_.entryId);
  tell([](PlaybackListener& l) { l.trackChanged(); });
}

void Playback::playCurrent(bool reopen) {
  if (reopen) openCurrent();
  for (int tries = playlist_.count(); current_.sound && !startLoaded(); --tries) {
    // It would not start: passed over like a file that cannot be opened.
    current_.release();
    if (tries <= 1 || !moveToNextEntry()) {
      stopPlayback(true);
      return;
    }
    openCurrent();
  }
}

bool Playback::startLoaded() {
  dropQueuedTrack(false);
  // A channel left from before (ended, or waiting paused after a skip that a
  // missing file turned into a second one) is not heard again: free it.
  if (current_.channel) current_.channel.stop();
  if (system_.playSound(current_.sound.get(), false, current_.channel) != engine::Result::Ok) return false;
  current_.setVolume(volume_);
  recordStart();
  armCrossFadePoint();
  queueNext();
  trackChangedNotice();
  tell([](PlaybackListener& l) { l.positionJumped(0); });
  // Set last: a start from Playing (a skip, an end) is no change of state,
  // but the listeners learn of the new track above.
  setState(PlayState::Playing);
  return true;
}

void Playback::loadPaused() {
  stopPlayback(true);
  openCurrent();
  if (current_.sound && system_.playSound(current_.sound.get(), true, current_.channel) == engine::Result::Ok) {
    current_.setVolume(volume_);
    armCrossFadePoint();
  }
  if (current_.sound) trackChangedNotice();
}

void Playback::stopPlayback(bool release) {
  // A track the channel has already reached stays through a stop (it is
  // then shown, stopped); a release ends it with the channel.
  dropQueuedTrack(!release);
  if (!release) followQueuedTrack();
  bool playing = false;
  if (current_.sound && current_.channel && (current_.channel.isPlaying(playing), !playing)) {
    // An ended channel cannot be rewound and would go on reporting the
    // track's end as its position: it is let go, and play starts the track
    // again from its beginning.
    current_.channel.stop();
    current_.channel = engine::Channel();
  } else if (current_.sound) {
    current_.channel.setPaused(true);
    current_.channel.setPosition(0);
  }
  if (release) unloadTrack();
  tell([](PlaybackListener& l) { l.positionJumped(0); });
}

void Playback::unloadTrack() {
  current_.release();
  const bool wasLoaded = track_.loaded;
  track_ = LoadedTrack();
  if (wasLoaded) tell([](PlaybackListener& l) { l.trackChanged(); });
}

void Playback::stopOnEndedEntry(std::uint64_t endedId) {
  // Nothing after the track that ended could play: as at the end of the
  // list, the player stops on that track, ready to play it again.
  const int index = playlist_.indexOfId(endedId);
  if (index < 0 || !entryFileExists(playlist_.path(index))) return;
  playlist_.setPlaying(index);
  if (shuffle_) playlist_.order().moveTo(index);
  std::string reason;
  if (!openEntry(index, playlist_.path(index), reason)) return;
  current_.channel = engine::Channel();
  trackChangedNotice();
  setState(PlayState::Stopped);
  tell([](PlaybackListener& l) { l.positionJumped(0); });
}

void Playback::recordStart() {
  const int index = playlist_.playingIndex();
  if (playlist_.isIndex(index) && !isCueLocation(playlist_.path(index))) {
    recorder_.recordTrackUpdate(fingerprint(playlist_.path(index).text()), static_cast<int>(std::time(nullptr)),
                                -1);
  }
}
