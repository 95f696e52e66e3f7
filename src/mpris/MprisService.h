#pragma once
// The player's media controls on the session bus (MPRIS 2): the bus name
// org.mpris.MediaPlayer2.tarnwick serves /org/mpris/MediaPlayer2 with the
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player interfaces, so
// media keys, the desktop's sound menu and remote controls drive the player.
//
// A peer's command is a playback command, as the matching button's or key's
// is. What peers see is a snapshot of playback (MprisState). The service
// listens to playback: whatever changed it (a peer, a button, a key, the
// end of a track, a hand-off from a second launch), the snapshot is compared
// with the one last announced once the loop is idle, and the difference goes
// out with PropertiesChanged; a jump of the position goes out with Seeked.
//
// Thread contract: GUI thread only. The bus is run by the toolkit's event
// loop (BusPump), so every bus callback runs on the GUI thread too.

#include "mpris/MprisState.h"
#include "mpris/SdBus.h"
#include "playback/PlaybackListener.h"
#include "playlist/PlaylistModel.h"

#include <fx.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BusPump;
class Playback;
class TagReader;

/// What the media controls ask of the player's window.
struct MprisWindow {
  std::function<void()> raise;  // shows it above the others
  std::function<void()> quit;   // closes the player as Alt+F4 does
};

class MprisService : public FX::FXObject, private PlaybackListener, private PlaylistObserver {
  FXDECLARE(MprisService)
 protected:
  MprisService() = default;

 public:
  enum { ID_ANNOUNCE = 1, ID_QUIT };

  static constexpr const char* kBusName = "org.mpris.MediaPlayer2.tarnwick";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

  /// Serves `playback` (and reads track tags with `tags`) once started.
  /// Playback must outlive the service, except after a Quit: once Quit has
  /// closed the window the service no longer touches it.
  MprisService(FX::FXApp& app, Playback& playback, const TagReader& tags, MprisWindow window);
  /// Sends what is still queued and leaves the bus.
  ~MprisService() override;
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  /// Connects to the session bus, serves the object and asks for the bus
  /// name (the answer arrives later; a refusal is logged). Without a session
  /// bus, or when it does not take the object, it says so once in the log
  /// and returns false: the player runs on without media controls.
  bool start();

  /// Announces what changed since the last announcement. Runs when the loop
  /// is idle after playback told of a change.
  void announceChanges();

  /// Playback's state as peers see it now.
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

  long onAnnounce(FX::FXObject*, FX::FXSelector, void*);
  long onQuit(FX::FXObject*, FX::FXSelector, void*);

  /// The connection's sd-bus handle (for the bus callbacks); null before
  /// start() or without a bus.
  sd_bus* bus() const { return bus_.get(); }

 private:
  MprisTrack readTrack();
  /// Moves the loaded track to `positionUs` (within it).
  void seekTo(std::int64_t positionUs);
  /// Asks for an announcement once the loop is idle (several changes of
  /// one command go out together).
  void changed();
  void emitSeeked(std::int64_t positionUs);

  // PlaybackListener: every notice may change what peers see.
  void playStateChanged(PlayState) override { changed(); }
  void trackChanged() override { changed(); }
  void positionJumped(std::uint32_t ms) override;
  void volumeChanged(int) override { changed(); }
  void modesChanged() override { changed(); }
  void entriesChanged() override { changed(); }
  void startEntryPlaced(int) override { changed(); }
  void playbackClosing() override;
  // PlaylistObserver: the list decides where next and previous lead.
  void entryAppended(int) override { changed(); }
  void entryRemoved(int) override { changed(); }
  void entryMoved(int, int) override { changed(); }
  void entriesCleared() override { changed(); }

  FX::FXApp* app_ = nullptr;
  Playback* playback_ = nullptr;  // null once Quit closed the player
  const TagReader* tags_ = nullptr;
  MprisWindow window_;

  sdbus::Connection bus_;
  sdbus::Slot rootSlot_;
  sdbus::Slot playerSlot_;
  sdbus::Slot nameSlot_;
  std::unique_ptr<BusPump> pump_;

  MprisState announced_;  // what peers were last told
  bool jumped_ = false;   // the position jumped since the last announcement

  // The loaded track's metadata, read once per track (tags cost a file read).
  MprisTrack trackCache_;
  const void* trackCacheSound_ = nullptr;
};
