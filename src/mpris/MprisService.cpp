// The service's life on the bus, the snapshot it shows, and the commands a
// peer gives. The bus interface itself (vtables, argument checks) is in
// MprisInterface.cpp.

#include "mpris/MprisService.h"

#include "audio/tags/TagReader.h"
#include "base/Log.h"
#include "core/PlayerMessages.h"
#include "mpris/BusPump.h"
#include "mpris/MprisInterface.h"
#include "player/PlayerWindow.h"
#include "playlist/PlayOrder.h"
#include "playlist/TrackSwitching.h"
#include "widgets/MySlider.h"

#include <cstring>
#include <utility>

using namespace FX;

// clang-format off
FXDEFMAP(MprisService) MprisServiceMap[] = {
  FXMAPFUNC(SEL_TIMEOUT, MprisService::ID_POLL, MprisService::onPoll),
  FXMAPFUNC(SEL_TIMEOUT, MprisService::ID_QUIT, MprisService::onQuit),
};
// clang-format on

FXIMPLEMENT(MprisService, FXObject, MprisServiceMap, ARRAYNUMBER(MprisServiceMap))

namespace {

// Short enough that a sound menu follows the buttons at once to the eye;
// a poll only reads a few values.
constexpr FXuint kPollMs = 250;

const char* playbackStatus(const TrackStream& stream) {
  bool playing = false;
  if (!stream.sound || !stream.channel || stream.channel.isPlaying(playing) != engine::Result::Ok || !playing) {
    return "Stopped";
  }
  bool paused = false;
  stream.channel.getPaused(paused);
  if (!paused) return "Playing";
  // A stop leaves the channel paused at the start.
  return stream.status == "Paused" ? "Paused" : "Stopped";
}

/// The control of `window` (or its children) that sends `message`.
FXWindow* controlSending(FXWindow* window, FXSelector message) {
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) {
    if (child->getSelector() == message && child->getTarget()) return child;
    if (FXWindow* found = controlSending(child, message)) return found;
  }
  return nullptr;
}

}  // namespace

bool MprisService::NeighbourKey::operator==(const NeighbourKey& o) const {
  return count == o.count && playing == o.playing && orderPosition == o.orderPosition &&
         orderSize == o.orderSize && repeat == o.repeat && shuffle == o.shuffle && removed == o.removed;
}

MprisService::MprisService(FXApp& app, PlayerWindow& player, const TagReader& tags)
    : app_(&app), player_(&player), tags_(&tags) {}

MprisService::~MprisService() {
  app_->removeTimeout(this, ID_POLL);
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
  remember(readState());
  pump_ = std::make_unique<BusPump>(*app_, bus_.get());
  app_->addTimeout(this, ID_POLL, kPollMs);
  return true;
}

long MprisService::onPoll(FXObject*, FXSelector, void*) {
  announceChanges();
  app_->addTimeout(this, ID_POLL, kPollMs);
  return 0;  // nothing on screen changed: no GUI-update pass
}

void MprisService::remember(const MprisState& state) {
  announced_ = state;
  announcedAt_ = std::chrono::steady_clock::now();
}

void MprisService::announceChanges() { announce(false); }

void MprisService::announce(bool seeked) {
  if (!bus_ || !player_) return;
  const MprisState now = readState();
  const auto elapsed = std::chrono::steady_clock::now() - announcedAt_;
  const std::vector<std::string> names = changedProperties(announced_, now);
  if (!names.empty()) mpris_interface::emitPlayerChanges(*this, names);
  const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  if (seeked || positionJumped(announced_, now, elapsedUs)) emitSeeked(now.positionUs);
  remember(now);
  if (pump_) pump_->rearm();
}

void MprisService::emitSeeked(std::int64_t positionUs) {
  sd_bus_emit_signal(bus_.get(), kObjectPath, mpris_interface::kPlayerInterface, "Seeked", "x", positionUs);
}

MprisState MprisService::readState() {
  MprisState state;
  if (!player_) return state;
  PlaylistModel& list = player_->getPlaylist();
  const TrackStream& stream = player_->getCurrentStream();
  state.playbackStatus = playbackStatus(stream);
  state.repeat = player_->getRepeat();
  state.shuffle = player_->getShuffle();
  state.volumePercent = player_->getVolumeSlider()->getValue();
  const int playing = list.playingIndex();
  state.hasTrack = stream.sound && list.isIndex(playing);
  if (state.hasTrack) {
    state.track = readTrack(list.entry(playing), stream);
    engine::Sound* heard = nullptr;
    std::uint32_t positionMs = 0;
    if (stream.channel && stream.channel.getSound(heard, &positionMs) == engine::Result::Ok) {
      // After a gapless join the channel plays the next entry until the
      // player's tick follows it; until then the loaded track has ended.
      state.positionUs = heard == stream.sound.get() ? static_cast<std::int64_t>(positionMs) * 1000
                                                     : state.track.lengthUs;
    }
  }
  state.canPlay = list.count() > 0;
  state.canPause = stream.sound != nullptr;
  state.canSeek = state.hasTrack && stream.lengthMs > 0;
  readNeighbours(state);
  return state;
}

MprisTrack MprisService::readTrack(const PlaylistEntry& entry, const TrackStream& stream) {
  const FXString path = entry.path;
  const engine::Sound* sound = stream.sound.get();
  const std::int64_t lengthUs = static_cast<std::int64_t>(stream.lengthMs) * 1000;
  if (trackCacheSound_ == sound && trackCache_.entryId == entry.id && trackCache_.path == path.text()) {
    trackCache_.lengthUs = lengthUs;
    return trackCache_;
  }
  MprisTrack track;
  track.entryId = entry.id;
  track.path = path.text();
  track.lengthUs = lengthUs;
  const TrackTags tags = tags_->readTrackInfo(path, sound);
  if (tags.type == "?") {
    track.title = tags_->displayTitle(path, sound).text();  // a module's or MIDI file's own name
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

void MprisService::readNeighbours(MprisState& state) {
  PlaylistModel& list = player_->getPlaylist();
  const PlayOrder& order = list.order();
  NeighbourKey key;
  key.count = list.count();
  key.playing = list.playingIndex();
  key.orderPosition = order.position();
  key.orderSize = order.size();
  key.repeat = state.repeat;
  key.shuffle = state.shuffle;
  key.removed = order.currentRemoved();
  if (!(key == neighbourKey_)) {
    // The switching rule advances the order it is given: ask it on copies.
    PlayOrder forward = order;
    PlayOrder back = order;
    canGoNext_ = switchTrack(forward, key.count, key.playing, 1, key.repeat, key.shuffle) != -1;
    canGoPrevious_ = switchTrack(back, key.count, key.playing, -1, key.repeat, key.shuffle) != -1;
    neighbourKey_ = key;
  }
  state.canGoNext = canGoNext_;
  state.canGoPrevious = canGoPrevious_;
}

void MprisService::sendCommand(FXSelector message) {
  if (player_) player_->handle(player_, FXSEL(SEL_COMMAND, message), nullptr);
}

void MprisService::play() {
  if (readState().playbackStatus != "Playing") sendCommand(PlayerWindow::ID_PLAYPAUSE);
}

void MprisService::pause() {
  if (readState().playbackStatus == "Playing") sendCommand(PlayerWindow::ID_PLAYPAUSE);
}

void MprisService::playPause() { sendCommand(PlayerWindow::ID_PLAYPAUSE); }
void MprisService::stop() { sendCommand(PlayerWindow::ID_STOP); }
void MprisService::next() { sendCommand(PlayerWindow::ID_NEXT); }
void MprisService::previous() { sendCommand(PlayerWindow::ID_PREVIOUS); }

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
  // What the position slider does when it is let go: it holds the new value
  // and sends its message.
  MySlider* slider = player_->getPositionSlider();
  const FXint ms = static_cast<FXint>(positionUs / 1000);
  slider->setValue(ms);
  player_->handle(slider, FXSEL(SEL_COMMAND, PlayerWindow::ID_POSITION), reinterpret_cast<void*>(FXival(ms)));
  announce(true);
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
  if (!player_) return true;
  // The library window's Play, on an entry appended to the list: its first
  // entry is the one the add makes the playing one.
  const int first = player_->getPlaylist().count();
  if (player_->hasLoadedTrack()) player_->stopPlayback(true);
  player_->addFiles({path}, first);
  player_->playCurrent(false);
  return true;
}

void MprisService::toggleCheck(FXSelector message) {
  // The check box that sends the message is set as a click sets it, then
  // its message goes to the player as the click's does.
  auto* check = dynamic_cast<FXCheckButton*>(controlSending(player_, message));
  if (!check) return;
  check->setCheck(!check->getCheck());
  player_->handle(check, FXSEL(SEL_COMMAND, message), reinterpret_cast<void*>(FXuval(check->getCheck())));
}

void MprisService::setRepeat(bool on) {
  if (player_ && player_->getRepeat() != on) toggleCheck(PlayerWindow::ID_REPEAT);
}

void MprisService::setShuffle(bool on) {
  if (player_ && player_->getShuffle() != on) toggleCheck(PlayerWindow::ID_SHUFFLE);
}

void MprisService::setVolumePercent(int percent) {
  if (!player_) return;
  FXSlider* slider = player_->getVolumeSlider();
  slider->setValue(percent);
  player_->handle(slider, FXSEL(SEL_COMMAND, PlayerWindow::ID_VOLUME), reinterpret_cast<void*>(FXival(percent)));
}

void MprisService::raise() {
  if (!player_) return;
  if (player_->isMinimized()) player_->restore();
  player_->show();
  player_->raise();
}

void MprisService::quit() {
  // The window goes with the close: it must not happen inside the bus
  // callback, which may be followed by others that still use it.
  if (player_) app_->addTimeout(this, ID_QUIT, 0);
}

long MprisService::onQuit(FXObject*, FXSelector, void*) {
  PlayerWindow* window = std::exchange(player_, nullptr);
  if (window) window->handle(window, FXSEL(SEL_COMMAND, FXTopWindow::ID_CLOSE), nullptr);
  return 1;
}
