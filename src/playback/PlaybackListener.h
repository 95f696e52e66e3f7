#pragma once
// What playback tells its front ends (the player window, the playlist
// window, the media controls), and what it asks of the rest of the program:
// the library that counts plays, and the event loop that runs the later
// steps of an add. Every notice runs on the GUI thread, inside the command
// or the engine event that caused it; a listener may read the playback's
// state but must not give it a command from inside a notice.

#include <fx.h>

#include <cstdint>
#include <string>

/// The state of the loaded track as the player shows it. A skip while
/// nothing plays loads the new entry paused at its beginning and leaves the
/// state as it was.
enum class PlayState { Stopped, Playing, Paused };

/// "Stopped", "Playing" or "Paused": the word the status line shows.
const char* playStateText(PlayState state);

class PlaybackListener {
 public:
  /// The play state changed.
  virtual void playStateChanged(PlayState state) {}
  /// Another track was loaded, the loaded one was unloaded, or what is known
  /// of it changed: read Playback::loadedTrack().
  virtual void trackChanged() {}
  /// The position moved otherwise than by playing on: a seek, a start from
  /// the beginning, a stop's rewind, a gapless move to the next entry.
  virtual void positionJumped(std::uint32_t ms) {}
  virtual void volumeChanged(int percent) {}
  /// Repeat, shuffle or cross-fade changed.
  virtual void modesChanged() {}
  /// Playback removed entries or changed their lengths: totals follow.
  virtual void entriesChanged() {}
  /// Entries may need their lengths and titles measured, after `delayMs`
  /// (0: as soon as the measuring's own pace allows).
  virtual void measuringWanted(int delayMs) {}
  /// An add made entry `index` the one to start from: the list shows it as
  /// the current and selected row.
  virtual void startEntryPlaced(int index) {}
  /// Something the user must be told, in a box titled `title`.
  virtual void warning(const std::string& title, const std::string& text) {}
  /// Playback is going away (the player closes): no further call on it.
  virtual void playbackClosing() {}

 protected:
  ~PlaybackListener() = default;
};

/// Where playback reports what the library counts.
class PlayRecorder {
 public:
  /// A play start (`playedAt` seconds since 1970, 0 for none) and/or a
  /// measured length (seconds, -1 for none) of the file with fingerprint
  /// `md5`. Any thread.
  virtual void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length) = 0;

 protected:
  ~PlayRecorder() = default;
};

/// The event loop that runs the later steps of an add.
class StepScheduler {
 public:
  /// Asks for Playback::runAddStep() after `delayMs`, or when the loop is
  /// idle for 0. Asking again before it ran asks once.
  virtual void scheduleAddStep(int delayMs) = 0;

 protected:
  ~StepScheduler() = default;
};
