#pragma once
// The player's media controls on the session bus (MPRIS 2): the bus name
// org.mpris.MediaPlayer2.tarnwick serves /org/mpris/MediaPlayer2 with the
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player interfaces, so
// media keys, the desktop's sound menu and remote controls drive the player.
//
// A peer's command goes the way of the matching button or key: the service
// sends the player window the message that control sends (ID_PLAYPAUSE,
// ID_NEXT, the position slider's ID_POSITION, the check boxes' ID_REPEAT
// and ID_SHUFFLE, ...). What peers see is a snapshot of the player
// (MprisState); the service compares it with the one last announced after
// every command and on a short poll, so changes made by any route (buttons,
// keys, the end of a track, a hand-off from a second launch) are announced
// with PropertiesChanged, and jumps of the position with Seeked.
//
// Thread contract: GUI thread only. The bus is run by the toolkit's event
// loop (BusPump), so every bus callback runs on the GUI thread too.

#include "mpris/MprisState.h"
#include "mpris/SdBus.h"

#include <fx.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class BusPump;
class PlayerWindow;
class TagReader;
struct PlaylistEntry;
struct TrackStream;

class MprisService : public FX::FXObject {
  FXDECLARE(MprisService)
 protected:
  MprisService() = default;

 public:
  enum { ID_POLL = 1, ID_QUIT };

  static constexpr const char* kBusName = "org.mpris.MediaPlayer2.tarnwick";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

  /// Serves `player` (and reads track tags with `tags`) once started. The
  /// player must outlive the service, except after a Quit: once Quit has
  /// closed the window the service no longer touches it.
  MprisService(FX::FXApp& app, PlayerWindow& player, const TagReader& tags);
  /// Sends what is still queued, leaves the bus and stops polling.
  ~MprisService() override;
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  /// Connects to the session bus, serves the object and asks for the bus
  /// name (the answer arrives later; a refusal is logged). Without a session
  /// bus, or when it does not take the object, it says so once in the log
  /// and returns false: the player runs on without media controls.
  bool start();

  /// Announces what changed since the last announcement. Runs on the poll
  /// and after every command from the bus.
  void announceChanges();

  /// The player's state as peers see it now.
  MprisState readState();

  // What peers ask for; each does what the matching control does.
  void play();
  void pause();
  void playPause();
  void stop();
  void next();
  void previous();
  /// Moves by `offsetUs` from the position; past the end moves to the next
  /// track, before the start goes to the start.
  void seekBy(std::int64_t offsetUs);
  /// Goes to `positionUs` of the track named `trackPath`; ignored when that
  /// is not the loaded track or the position lies outside it.
  void setPosition(const std::string& trackPath, std::int64_t positionUs);
  /// Adds the file or folder a file:// URI names to the playlist and plays
  /// it, as the library window's Play does without emptying the list. False
  /// with `reason` for another kind of URI or a path that does not exist.
  bool openUri(const std::string& uri, std::string& reason);
  void setRepeat(bool on);
  void setShuffle(bool on);
  void setVolumePercent(int percent);
  /// Shows the window (restored when minimised) above the others.
  void raise();
  /// Closes the window as Alt+F4 does, once the bus callback has returned.
  void quit();

  long onPoll(FX::FXObject*, FX::FXSelector, void*);
  long onQuit(FX::FXObject*, FX::FXSelector, void*);

  /// The connection's sd-bus handle (for the bus callbacks); null before
  /// start() or without a bus.
  sd_bus* bus() const { return bus_.get(); }

 private:
  MprisTrack readTrack(const PlaylistEntry& entry, const TrackStream& stream);
  void readNeighbours(MprisState& state);
  /// Moves the loaded track to `positionUs` (within it) with the position
  /// slider's message, and announces the jump.
  void seekTo(std::int64_t positionUs);
  void toggleCheck(FX::FXSelector message);
  void sendCommand(FX::FXSelector message);
  /// Announces the changes since the last announcement; a Seeked signal
  /// too when `seeked` or when the position jumped.
  void announce(bool seeked);
  void emitSeeked(std::int64_t positionUs);
  void remember(const MprisState& state);

  FX::FXApp* app_ = nullptr;
  PlayerWindow* player_ = nullptr;  // null once Quit closed it
  const TagReader* tags_ = nullptr;

  sdbus::Connection bus_;
  sdbus::Slot rootSlot_;
  sdbus::Slot playerSlot_;
  sdbus::Slot nameSlot_;
  std::unique_ptr<BusPump> pump_;

  MprisState announced_;  // what peers were last told
  std::chrono::steady_clock::time_point announcedAt_;

  // The loaded track's metadata, read once per track (tags cost a file read).
  MprisTrack trackCache_;
  const void* trackCacheSound_ = nullptr;

  // Whether next and previous lead anywhere, kept until the playlist's
  // count, playing entry, modes or order position change.
  struct NeighbourKey {
    int count = -1, playing = -1, orderPosition = -1, orderSize = -1;
    bool repeat = false, shuffle = false, removed = false;
    bool operator==(const NeighbourKey& o) const;
  };
  NeighbourKey neighbourKey_;
  bool canGoNext_ = false;
  bool canGoPrevious_ = false;
};
