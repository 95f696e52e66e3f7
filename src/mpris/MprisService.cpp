// The service's life on the bus, the snapshot it shows, and the commands a
// peer gives. The bus interface itself (vtables, argument checks) is in
// MprisInterface.cpp.

#include "mpris/MprisService.h"

#include "playback/EntryTags.h"
#include "playlist/CueEntries.h"

#include "audio/tags/TagReader.h"
#include "base/Log.h"
#include "mpris/BusPump.h"
#include "mpris/MprisInterface.h"
#include "playback/Playback.h"

#include <cstring>
#include <utility>

using namespace FX;

// clang-format off
FXDEFMAP(MprisService) MprisServiceMap[] = {
  FXMAPFUNC(SEL_CHORE, MprisService::ID_ANNOUNCE, MprisService::onAnnounce),
  FXMAPFUNC(SEL_TIMEOUT, MprisService::ID_QUIT, MprisService::onQuit),
};
// clang-format on

FXIMPLEMENT(MprisService, FXObject, MprisServiceMap, ARRAYNUMBER(MprisServiceMap))

MprisService::MprisService(FXApp& app, Playback& playback, const TagReader& tags, MprisWindow window)
    : app_(&app), playback_(&playback), tags_(&tags), window_(std::move(window)) {
  // From the start, bus or not: playback going away first must be told.
  playback_->addListener(this);
  playback_->playlist().addObserver(this);
}

MprisService::~MprisService() {
  if (playback_) {
    playback_->playlist().removeObserver(this);
    playback_->removeListener(this);
  }
  app_->removeChore(this, ID_ANNOUNCE);
  app_->removeTimeout(this, ID_QUIT);
  pump_.reset();
  // A Quit's reply and the last signals go out before the connection closes.
  if (bus_) sd_bus_flush(bus_.get());
  nameSlot_.reset();
  playerSlot_.reset();
  rootSlot_.reset();
}

bool MprisService::start() {
  int result = sd_bus_open_user_with_description(bus_.out(), "tarnwick-mpris");
  if (result < 0) {
    logMessage("Media controls are off: no session bus (%s).\n", std::strerror(-result));
    bus_.reset();
    return false;
  }
  result = mpris_interface::serve(*this, rootSlot_, playerSlot_);
  if (result >= 0) {
    result = sd_bus_request_name_async(bus_.get(), nameSlot_.out(), kBusName, 0, mpris_interface::onNameReply,
                                       this);
  }
  if (result < 0) {
    logMessage("Media controls are off: the session bus did not take the player (%s).\n", std::strerror(-result));
    rootSlot_.reset();
    playerSlot_.reset();
    bus_.reset();
    return false;
  }
  announced_ = readState();
  pump_ = std::make_unique<BusPump>(*app_, bus_.get());
  return true;
}

void MprisService::changed() {
  if (bus_ && playback_ && !app_->hasChore(this, ID_ANNOUNCE)) app_->addChore(this, ID_ANNOUNCE);
}

void MprisService::playbackClosing() {
  playback_->playlist().removeObserver(this);
  playback_ = nullptr;
  app_->removeChore(this, ID_ANNOUNCE);
}

void MprisService::positionJumped(std::uint32_t) {
  jumped_ = true;
  changed();
}

long MprisService::onAnnounce(FXObject*, FXSelector, void*) {
  announceChanges();
  return 0;  // nothing on screen changed: no GUI-update pass
}

void MprisService::announceChanges() {
  if (!bus_ || !playback_) return;
  const MprisState now = readState();
  const std::vector<std::string> names = changedProperties(announced_, now);
  if (!names.empty()) mpris_interface::emitPlayerChanges(*this, names);
  // A new track or another play state is announced by itself; a jump
  // within the same track, in the same state, is a seek.
  if (jumped_ && jumpIsSeek(announced_, now)) emitSeeked(now.positionUs);
  jumped_ = false;
  announced_ = now;
  if (pump_) pump_->rearm();
}

void MprisService::emitSeeked(std::int64_t positionUs) {
  sd_bus_emit_signal(bus_.get(), kObjectPath, mpris_interface::kPlayerInterface, "Seeked", "x", positionUs);
}

MprisState MprisService::readState() {
  MprisState state;
  if (!playback_) return state;
  const Playback& playback = *playback_;
  state.playbackStatus = playStateText(playback.heardState());  // the interface's words too
  state.repeat = playback.repeat();
  state.shuffle = playback.shuffle();
  state.volumePercent = playback.volume();
  const LoadedTrack& loaded = playback.loadedTrack();
  state.hasTrack = loaded.loaded && playback.playlist().isIndex(loaded.index);
  if (state.hasTrack) {
    state.track = readTrack();
    state.positionUs = static_cast<std::int64_t>(playback.positionMs()) * 1000;
  }
  state.canPlay = playback.playlist().count() > 0;
  state.canPause = playback.hasLoadedTrack();
  state.canSeek = state.hasTrack && loaded.lengthMs > 0;
  state.canGoNext = playback.canGoNext();
  state.canGoPrevious = playback.canGoPrevious();
  return state;
}

MprisTrack MprisService::readTrack() {
  const LoadedTrack& loaded = playback_->loadedTrack();
  const engine::Sound* sound = loaded.sound;
  const std::int64_t lengthUs = static_cast<std::int64_t>(loaded.lengthMs) * 1000;
  if (trackCacheSound_ == sound && trackCache_.entryId == loaded.entryId && trackCache_.path == loaded.path.text()) {
    trackCache_.lengthUs = lengthUs;
    return trackCache_;
  }
  MprisTrack track;
  track.entryId = loaded.entryId;
  track.path = loaded.path.text();
  track.lengthUs = lengthUs;
  const bool cueTrack = isCueLocation(loaded.path);
  // A cue track: performer and title from its sheet, album and genre from
  // the image (the title arrives as "performer - title").
  TrackTags tags = cueTrack ? entryTrackTags(*tags_, loaded.path, sound) : tags_->readTrackInfo(loaded.path, sound);
  if (cueTrack) {
    const FXString prefix = tags.artist + " - ";
    if (!tags.artist.empty() && tags.title.left(prefix.length()) == prefix) {
      tags.title = tags.title.mid(prefix.length(), tags.title.length());
    }
  }
  if (!cueTrack && tags.type == "?") {
    track.title = tags_->displayTitle(loaded.path, sound).text();  // a module's or MIDI file's own name
  } else {
    track.title = tags.title.text();
    track.artist = tags.artist.text();
    track.album = tags.album.text();
    track.genre = tags.genre.text();
  }
  trackCache_ = track;
  trackCacheSound_ = sound;
  return track;
}

void MprisService::play() {
  if (playback_) playback_->play();
}

void MprisService::pause() {
  if (playback_) playback_->pause();
}

void MprisService::playPause() {
  if (playback_) playback_->togglePause();
}

void MprisService::stop() {
  if (playback_) playback_->stop();
}

void MprisService::next() {
  if (playback_) playback_->next();
}

void MprisService::previous() {
  if (playback_) playback_->previous();
}

void MprisService::seekBy(std::int64_t offsetUs) {
  const MprisState state = readState();
  if (!state.canSeek) return;
  const std::int64_t target = seekTarget(state.positionUs, state.track.lengthUs, offsetUs);
  if (target < 0) {
    next();
  } else {
    seekTo(target);
  }
}

void MprisService::setPosition(const std::string& trackPath, std::int64_t positionUs) {
  const MprisState state = readState();
  if (!state.canSeek || trackPath != trackObjectPath(state.track.entryId)) return;
  if (positionUs < 0 || positionUs > state.track.lengthUs) return;
  seekTo(positionUs);
}

void MprisService::seekTo(std::int64_t positionUs) {
  playback_->seek(static_cast<std::uint32_t>(positionUs / 1000));
  // A peer that seeks waits for the signal: it goes out with the reply.
  announceChanges();
}

bool MprisService::openUri(const std::string& uri, std::string& reason) {
  std::string path;
  if (!fileUriToPath(uri, path)) {
    reason = "Only local file:// URIs can be opened: " + uri;
    return false;
  }
  if (!FXStat::exists(path.c_str())) {
    reason = "No such file: " + path;
    return false;
  }
  if (playback_) playback_->playAppended({path});
  return true;
}

void MprisService::setRepeat(bool on) {
  if (playback_ && playback_->repeat() != on) playback_->setRepeat(on);
}

void MprisService::setShuffle(bool on) {
  if (playback_ && playback_->shuffle() != on) playback_->setShuffle(on);
}

void MprisService::setVolumePercent(int percent) {
  if (playback_) playback_->setVolume(percent);
}

void MprisService::raise() {
  if (playback_ && window_.raise) window_.raise();
}

void MprisService::quit() {
  // The window goes with the close: it must not happen inside the bus
  // callback, which may be followed by others that still use it.
  if (playback_) app_->addTimeout(this, ID_QUIT, 0);
}

long MprisService::onQuit(FXObject*, FXSelector, void*) {
  if (!playback_) return 1;
  // Playback goes with the window: nothing of it is touched from here on.
  playback_->playlist().removeObserver(this);
  playback_->removeListener(this);
  playback_ = nullptr;
  if (window_.quit) window_.quit();
  return 1;
}
