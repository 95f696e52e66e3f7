// Playback operations of the player window: the current track's stream,
// moving between entries, and the cross-fade.

#include "PlayerWindow.h"

#include "app/Services.h"
#include "base/Log.h"
#include "library/Fingerprint.h"
#include "library/LibraryTrack.h"
#include "audio/tags/TagReader.h"
#include "playlist/PlayList.h"
#include "playlist/PlaylistDialog.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/TrackSwitching.h"
#include "widgets/MySlider.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

using namespace FX;

namespace {

constexpr int kSkipFadeMs = 5000;
constexpr int kFadeStepMs = 250;

bool isRegularFile(const FXString& path) {
  return FXStat::isFile(path);
}

}  // namespace

bool PlayerWindow::hasLoadedTrack() const { return currentStream.sound != nullptr; }

void PlayerWindow::openCurrent() {
  dropQueuedTrack(false);  // it followed the track this replaces
  // A run of entries that cannot play (deleted, on a drive that is away,
  // undecodable) is passed over forward, each entry at most once, and the
  // total is shown again once at the end.
  bool removed = false;
  for (FXint tries = playlist.count(); tries > 0; --tries) {
    const FXint index = playlist.playingIndex();
    if (!playlist.isIndex(index)) break;
    const FXString path = playlist.path(index);
    if (!isRegularFile(path)) {
      if (!isOnMissingFolder(path)) {
        playlistWindow->removeEntry(index, false);  // deleted
        removed = true;
      }
    } else if (openEntry(index, path)) {
      break;
    }
    if (!moveToNextEntry()) break;
  }
  if (removed) playlistWindow->updateTotal();
  if (!currentStream.sound) stopPlayback(true);
  currentStream.channel = engine::Channel();
}

bool PlayerWindow::moveToNextEntry() {
  const FXint next =
      switchTrack(playlist.order(), playlist.count(), playlist.playingIndex(), 1, repeatOn, shuffleOn);
  if (next == -1) return false;
  playlist.setPlaying(next);
  return true;
}

bool PlayerWindow::openEntry(FXint index, const FXString& path) {
  playlist.setNeedsInfo(index, false);
  engine::System& soundSystem = services->soundSystem();
  soundSystem.createStream(path.text(), trackOpenMode(path.text()), currentStream.sound);
  currentStream.lengthMs = 0;
  const bool lengthKnown =
      currentStream.sound && currentStream.sound->getLength(currentStream.lengthMs) == engine::Result::Ok;
  // A file that opens without any audio would end at once: it counts as a
  // file that cannot be opened.
  if (!lengthKnown || currentStream.lengthMs == 0) {
    currentStream.release();
    return false;
  }
  showLoadedEntry(index, path);
  return true;
}

void PlayerWindow::showLoadedEntry(FXint index, const FXString& path) {
  positionSlider->enable();
  positionSlider->setRange(0, static_cast<FXint>(currentStream.lengthMs));
  positionSlider->disable();

  // Keep the entry's length in step with what the engine measured. An entry
  // not measured yet gets its length here, and the library learns it, as the
  // playlist window's measuring would have done.
  const FXint seconds = static_cast<FXint>(currentStream.lengthMs / 1000);
  const FXint known = playlist.entry(index).length;
  if (known < 0) {
    playlist.setLength(index, seconds);
    playlistWindow->updateTotal();
    recordTrackUpdate(fingerprint(path.text()), 0, seconds);
  } else if (known != 0) {
    if (known - seconds > 3 || seconds - known > 3) {
      playlist.setLength(index, seconds);
      playlistWindow->updateTotal();
    }
  } else {
    playlist.setLength(index, seconds);
    if (!playlistWindow->isLengthCalcPending()) playlistWindow->startLengthCalcIn(1000);
  }

  currentStream.readType();
  currentStream.computeBitrate(path.text());
  updateStatusLine();

  const TagReader& tagReader = services->tagReader();
  LibraryTrack info = tagReader.readTrackInfo(path.text(), currentStream.sound.get());
  tagReader.applyDisplayName(path.text(), currentStream.sound.get(), info);
  showTrackInfo(info);
}

void PlayerWindow::playCurrent(bool reopen) {
  if (reopen) openCurrent();
  for (FXint tries = playlist.count(); currentStream.sound && !startLoaded(); --tries) {
    // It would not start: passed over like a file that cannot be opened.
    currentStream.release();
    if (tries <= 1 || !moveToNextEntry()) {
      stopPlayback(true);
      return;
    }
    openCurrent();
  }
}

bool PlayerWindow::startLoaded() {
  dropQueuedTrack(false);
  positionSlider->enable();
  // A channel left from before (ended, or waiting paused after a skip that a
  // missing file turned into a second one) is not heard again: free it.
  if (currentStream.channel) currentStream.channel.stop();
  if (services->soundSystem().playSound(currentStream.sound.get(), false, currentStream.channel) !=
      engine::Result::Ok) {
    return false;
  }
  currentStream.setVolume(volumeSlider->getValue());
  recordStart();
  currentStream.status = "Playing";
  queueNextIfDue(0);  // a track shorter than the lead time is queued for at once
  return true;
}

void PlayerWindow::recordStart() {
  const FXint index = playlist.playingIndex();
  if (playlist.isIndex(index)) {
    recordTrackUpdate(fingerprint(playlist.path(index).text()), static_cast<int>(std::time(nullptr)), -1);
  }
}

void PlayerWindow::togglePause() {
  if (!currentStream.sound) {
    // Nothing loaded (the list was cleared and filled again, or the last
    // open failed): play the playing entry, or else the first in play order.
    if (playlist.count() == 0) return;
    if (playlist.playingIndex() < 0) {
      if (shuffleOn) playlist.order().setPosition(0);
      playlist.setPlaying(shuffleOn ? playlist.order().current() : 0);
    }
    playCurrent(true);
    return;
  }
  if (!currentStream.channel) {
    playCurrent(false);
    return;
  }
  bool playing = false;
  currentStream.channel.isPlaying(playing);
  if (!playing) {
    playCurrent(false);  // it ended: start again from the beginning
    currentStream.status = "Playing";
    return;
  }
  bool paused = false;
  currentStream.channel.getPaused(paused);
  currentStream.channel.setPaused(!paused);
  currentStream.status = paused ? "Playing" : "Paused";
}

void PlayerWindow::seekToSlider() {
  if (!currentStream.sound) return;
  followQueuedTrack();  // the slider belongs to the track heard
  seekPending = false;
  const auto target = static_cast<std::uint32_t>(positionSlider->getValue());
  bool paused = false;
  currentStream.channel.getPaused(paused);
  if (paused) {
    currentStream.channel.setPosition(target);
  } else {
    // Pausing around the jump keeps it from being heard as a glitch.
    currentStream.channel.setPaused(true);
    currentStream.channel.setPosition(target);
    currentStream.channel.setPaused(false);
  }
}

void PlayerWindow::stopPlayback(bool release) {
  // A track the channel has already reached stays through a stop (the tick
  // then shows it, stopped); a release ends it with the channel.
  dropQueuedTrack(!release);
  if (currentStream.sound) {
    currentStream.channel.setPaused(true);
    currentStream.channel.setPosition(0);
  }
  positionSlider->setValue(0);
  if (release) {
    currentStream.release();
    infoLabel->setText(FXString());
    titleLabel->setText("No File Loaded");
    positionSlider->disable();
  } else {
    updateStatusLine();
  }
}

void PlayerWindow::loadPaused() {
  stopPlayback(true);
  openCurrent();
  positionSlider->enable();
  if (currentStream.sound &&
      services->soundSystem().playSound(currentStream.sound.get(), true, currentStream.channel) ==
          engine::Result::Ok) {
    currentStream.setVolume(volumeSlider->getValue());
  }
}

bool PlayerWindow::isLastEntry() {
  return ::isLastEntry(playlist.order(), playlist.count(), playlist.playingIndex(), repeatOn, shuffleOn);
}

bool PlayerWindow::skip(int direction, bool start) {
  followQueuedTrack();  // a skip goes from the entry heard
  const FXint next =
      switchTrack(playlist.order(), playlist.count(), playlist.playingIndex(), direction, repeatOn, shuffleOn);
  if (next == -1) return false;
  playlist.setPlaying(next);
  if (!start) return true;

  if (currentStream.isPlaying()) {
    if (crossFadeMs > 0) {
      positionSlider->setValue(0);
      infoLabel->setText(FXString());
      startCrossFade(kSkipFadeMs);
    } else {
      stopPlayback(true);
    }
    playCurrent(true);
    return true;
  }
  loadPaused();  // waits at its beginning for the play command
  return true;
}

void PlayerWindow::updatePlayback() {
  if (!currentStream.sound) {
    dropQueuedTrack(false);
    return;
  }
  followQueuedTrack();
  refreshQueuedTrack();
  bool paused = false;
  currentStream.channel.getPaused(paused);
  if (paused) {
    updateStatusLine();
    return;
  }
  std::uint32_t position = 0;
  if (currentStream.channel.getPosition(position) != engine::Result::Ok) return;

  // The fade at the end of a track is never longer than half the track, so
  // a track shorter than the cross-fade is still heard before it hands over.
  const std::uint32_t length = currentStream.lengthMs;
  const std::uint32_t fade =
      crossFadeMs > 0 ? std::min(static_cast<std::uint32_t>(crossFadeMs), length / 2) : 0;
  // A channel still playing at the length of its track goes on into the
  // queued one (the length is whole milliseconds, the track's end a sample).
  bool playing = false;
  if (position + fade >= length && queuedEntryId != 0) currentStream.channel.isPlaying(playing);
  if (position + fade < length || playing) {
    if (!seekPending) {
      positionSlider->setValue(static_cast<FXint>(position));
      updateStatusLine();
    }
    return;
  }
  if (isLastEntry()) {
    if (position < length) {
      if (!seekPending) {
        positionSlider->setValue(static_cast<FXint>(position));
        updateStatusLine();
      }
      return;
    }
    stopPlayback(false);
    currentStream.status = "Stopped";
    return;
  }
  const FXint ended = playlist.playingIndex();
  const std::uint64_t endedId = playlist.isIndex(ended) ? playlist.entry(ended).id : 0;
  if (!skip(1, false)) {
    stopPlayback(false);
    return;
  }
  positionSlider->setValue(0);
  infoLabel->setText(FXString());
  if (crossFadeMs < 1) {
    stopPlayback(true);
  } else {
    // A tick can come up to its period after the hand-over point; the fade
    // then takes only the time the old track has left, so it still reaches
    // silence instead of being cut off at its end.
    startCrossFade(static_cast<int>(std::min(fade, length - std::min(position, length))));
  }
  playCurrent(true);
  if (!currentStream.sound) stopOnEndedEntry(endedId);
}

void PlayerWindow::stopOnEndedEntry(std::uint64_t endedId) {
  // Nothing after the track that ended could play: as at the end of the
  // list, the player stops on that track, ready to play it again.
  const FXint index = playlist.indexOfId(endedId);
  if (index < 0 || !isRegularFile(playlist.path(index))) return;
  playlist.setPlaying(index);
  if (shuffleOn) playlist.order().moveTo(index);
  if (!openEntry(index, playlist.path(index))) return;
  currentStream.channel = engine::Channel();
  currentStream.status = "Stopped";
  positionSlider->setValue(0);
  updateStatusLine();
}

void PlayerWindow::startCrossFade(int lengthMs) {
  if (fadeStream.sound) finishCrossFade();
  fadeStream.takeOver(currentStream);
  std::uint32_t position = 0;
  fadeStream.channel.getPosition(position);
  fadeStart = position;
  fadeEnd = fadeStart + static_cast<std::uint32_t>(lengthMs);
  fadeDuration = lengthMs;
  fadeVolume = volumeSlider->getValue() / 100.0f;
  if (!getApp()->hasTimeout(this, ID_FADE)) getApp()->addTimeout(this, ID_FADE, kFadeStepMs);
}

void PlayerWindow::finishCrossFade() { fadeStream.release(); }

long PlayerWindow::onFadeTimeout(FXObject*, FXSelector, void*) {
  if (fadeStream.sound && fadeStream.channel) {
    std::uint32_t position = 0;
    fadeStream.channel.getPosition(position);
    if (position < fadeStream.lengthMs && position <= fadeEnd && position != 0 && fadeDuration > 0) {
      const float volume =
          static_cast<float>(fadeDuration - static_cast<int>(position - fadeStart)) * fadeVolume / fadeDuration;
      fadeStream.channel.setVolume(volume);
      getApp()->addTimeout(this, ID_FADE, kFadeStepMs);
    } else {
      finishCrossFade();
    }
  } else {
    char line[96];
    std::snprintf(line, sizeof line, "Tune2 stream=%d, channel=%d",
                  static_cast<int>(reinterpret_cast<std::intptr_t>(fadeStream.sound.get())),
                  fadeStream.channel ? 1 : 0);
    appendToTextFile("errors.txt", line);
  }
  return 1;
}
