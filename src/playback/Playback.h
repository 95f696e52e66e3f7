#pragma once
// Playback: the playlist and the rules that play it. It owns the playlist
// model (entries, the playing entry, the play order), the streams of the
// loaded track, of the track fading out and of the entry queued to follow
// gaplessly, the adds of files, folders and playlists, and the modes and
// the volume. Every front end drives it through the commands below (the
// player window's buttons and keys, the playlist and library windows, a
// second launch's hand-off, drops, the media controls) and learns what
// changed as a PlaybackListener; nothing in it knows a window.
//
// Nothing polls: the engine reports a track that ended, a queued track that
// took over, a cross-fade point reached and a finished open through its
// event descriptor, which the front end watches and answers with
// handleEngineEvents(). Cross-fades and fades on a skip are ramps inside the
// engine's mixer.
//
// Thread contract: GUI thread only (the engine's calls are thread-safe; the
// recorder takes calls from any thread).

#include "audio/engine/Engine.h"
#include "playback/PlaybackListener.h"
#include "playback/TrackStream.h"
#include "playlist/PlaylistModel.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class TagReader;

/// The loaded track as front ends show it.
struct LoadedTrack {
  bool loaded = false;        // a file is open; the rest is valid only then
  bool seekable = false;      // started (or waiting paused at its beginning): a seek moves it
  int index = -1;             // its playlist entry
  std::uint64_t entryId = 0;
  FX::FXString path;
  std::uint32_t lengthMs = 0;
  int bitrateKbps = 0;        // 0 when not estimated
  engine::SoundType type = engine::SoundType::Unknown;
  FX::FXString title;         // the display name ("artist - title", ...)
  FX::FXString genre;
  FX::FXString album;
  const engine::Sound* sound = nullptr;  // to read more tags with; valid until the next trackChanged
};

class Playback : private PlaylistObserver {
 public:
  /// Cross-fade length the mode switch turns on, and the fade on a skip.
  static constexpr int kCrossFadeOnMs = 8000;
  static constexpr int kSkipFadeMs = 5000;

  /// Every service must outlive the playback.
  Playback(engine::System& sound, const TagReader& tags, PlayRecorder& recorder, StepScheduler& scheduler);
  /// Stops every add and releases every stream.
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  /// Listeners are told in the order they were added; each must be removed
  /// before it goes away.
  void addListener(PlaybackListener* listener);
  void removeListener(PlaybackListener* listener);

  // ---- Transport -----------------------------------------------------------
  /// Play/pause: starts a loaded track, pauses or resumes a playing one,
  /// starts an ended one again; with nothing loaded plays the playing entry
  /// (or the first in play order).
  void togglePause();
  /// togglePause() unless already playing.
  void play();
  /// togglePause() when playing.
  void pause();
  /// Rewinds the loaded track and pauses it there; the state is Stopped.
  void stop();
  /// Moves to the next (+1) or previous entry by the repeat and shuffle
  /// rules and plays it (cross-fading when that is on); when nothing plays,
  /// loads it paused at its beginning. False when there was nowhere to go.
  bool skip(int direction);
  bool next() { return skip(1); }
  bool previous() { return skip(-1); }
  /// Jumps within the loaded track to `ms` (clamped to its length).
  void seek(std::uint32_t ms);
  /// 0 .. 100, applied to the loaded track at once (ramped by the mixer).
  void setVolume(int percent);
  void setRepeat(bool on);
  /// Turning shuffle on puts the playing entry first in the play order and
  /// reshuffles the rest.
  void setShuffle(bool on);
  /// Cross-fade length at the end of a track; 0 or less is off.
  void setCrossFadeMs(int ms);
  /// Off when on; on (kCrossFadeOnMs) when off.
  void toggleCrossFade() { setCrossFadeMs(crossFadeMs_ <= 0 ? kCrossFadeOnMs : 0); }

  /// Makes entry `index` the playing one and plays it from its beginning.
  void playEntry(int index);
  /// Unloads the track (stopping it), as a clear of the list does.
  void unload();

  // ---- The list ------------------------------------------------------------
  /// Adds files, folders and playlists (in steps: a small add is done when
  /// this returns, a big one goes on while the loop is idle). `start`: -1
  /// appends only; -2 loads the first entry added (a random one of them with
  /// shuffle); 0 or more loads that entry once it is in the list.
  void addPaths(const std::vector<std::string>& paths, int start);
  /// Adds what `paths` name before the entry at `row` (at the end for -1 or
  /// beyond the list); what plays goes on playing.
  void insertPaths(const std::vector<std::string>& paths, int row);
  /// The library's "Play tracks": empties the list, adds `paths` and plays
  /// the first (a random one with shuffle).
  void playPaths(const std::vector<std::string>& paths);
  /// Appends `paths` and plays the first of them (an opened URI, a
  /// double-click in the file manager's "Open with").
  void playAppended(const std::vector<std::string>& paths);
  /// Dropped files: appended while a track plays, else appended and the
  /// first of them played.
  void addDropped(const std::vector<std::string>& paths);
  /// Appends the hand-off file at `path` (a second launch's files) and
  /// deletes it once the add is over or cancelled.
  void addHandOff(const std::string& path);
  /// True while a taken hand-off file is being added.
  bool readingHandOff() const;
  /// Start-up: adds `paths` and plays the first; when they add nothing (or
  /// there are none), adds `savedList` and loads entry `savedIndex` of it.
  void startWith(const std::vector<std::string>& paths, const std::string& savedList, int savedIndex);
  /// Before the exit save: runs the start-up's adds (the command line's
  /// files, the saved list's restore) to their end at once, so that the list
  /// saved is never shorter than the one it was restored from. Adds queued
  /// after them stay pending. Does nothing when called inside an add step.
  void finishStartAdds();

  void removeEntry(int index);
  /// Moves the entry at `oldIndex` to `newIndex`.
  bool moveEntry(int newIndex, int oldIndex);
  /// Empties the list and the play order and cancels every add; with
  /// `unloadTrack` also unloads the loaded track.
  void clear(bool unloadTrack);

  /// Runs the next step of the add in progress (see StepScheduler).
  void runAddStep();
  bool isAdding() const { return !pendingAdds_.empty(); }
  /// For tests: how long an add's first step and each later one may work.
  void setAddStepTimes(std::chrono::milliseconds first, std::chrono::milliseconds later) {
    firstAddStep_ = first;
    laterAddStep_ = later;
  }

  // ---- Engine events ------------------------------------------------------
  /// The descriptor the front end watches (readable while engine events wait).
  int eventDescriptor() const;
  /// Takes the engine's events and follows them: a track that ended moves
  /// on or stops, a queued track that took over becomes the playing entry,
  /// a cross-fade point starts the fade to the next entry, a fade that ended
  /// frees its track.
  void handleEngineEvents();

  // ---- Queries -------------------------------------------------------------
  PlaylistModel& playlist() { return playlist_; }
  const PlaylistModel& playlist() const { return playlist_; }
  PlayState state() const { return state_; }
  /// What the media controls report: Playing or Paused only while the
  /// loaded track's channel runs (a stop leaves it paused at 0: Stopped).
  PlayState heardState() const;
  const LoadedTrack& loadedTrack() const { return track_; }
  bool hasLoadedTrack() const { return current_.sound != nullptr; }
  /// Why the entry asked for last could not be played ("NAME: REASON"), while
  /// nothing else was loaded in its place; empty otherwise.
  const std::string& failedEntryText() const { return failedEntryText_; }
  /// What the listener hears of the loaded track, in ms; 0 with none.
  std::uint32_t positionMs() const;
  int volume() const { return volume_; }
  bool repeat() const { return repeat_; }
  bool shuffle() const { return shuffle_; }
  int crossFadeMs() const { return crossFadeMs_; }
  /// Whether skip(1) / skip(-1) would lead anywhere now. Pure.
  bool canGoNext() const;
  bool canGoPrevious() const;
  /// True when no entry would follow the playing one at the end of a track.
  bool isLastEntry() const;
  /// For tests: the track fading out, and the one queued to follow.
  const TrackStream& fadingStream() const { return fade_; }
  const TrackStream& currentStream() const { return current_; }
  std::uint64_t queuedEntryId() const { return queuedEntryId_; }

 private:
  struct AddRequest {
    int start = -1;                 // as addPaths's
    bool playWhenPlaced = false;    // plays the start entry once it is there
    std::string restoreList;        // an add that brought nothing adds this list instead
    int restoreIndex = -1;          // ... and loads this entry of it
    std::string removeWhenDone;     // deleted once the add is over or cancelled (a taken hand-off file)
    int insertAt = -1;              // with start -1: the entries go before this row instead of at the end
    bool fromStart = false;         // the start-up's add: finished before an exit save (finishStartAdds)
  };
  struct PendingAdd;

  // Adds (PlaybackAdding.cpp).
  void startAdd(const std::vector<std::string>& paths, const AddRequest& request);
  /// Adds the saved list and loads entry `index` of it, as the start-up's add.
  void restoreSavedList(const std::string& list, int index);
  void runStep(bool first);
  void takeAdded(PendingAdd& add, bool finished);
  void moveToInsertionRow(PendingAdd& add);
  void finishAdd(PendingAdd& add);
  void cancelAdds();

  // The loaded track (PlaybackTrack.cpp).
  /// Opens the playing entry, passing over entries that cannot play.
  void openCurrent();
  /// Opens the entry as the loaded track; `reason` says why not when it cannot.
  bool openEntry(int index, const FX::FXString& path, std::string& reason);
  /// Says once per file, in "errors.txt", why an entry cannot be played.
  void reportUnplayable(const FX::FXString& path, const std::string& reason);
  /// Learns the loaded track: its length for the entry, type, bitrate, tags.
  void showLoadedEntry(int index, const FX::FXString& path);
  void playCurrent(bool reopen);
  bool startLoaded();
  void loadPaused();
  /// Pauses and rewinds the loaded track; with `release` unloads it.
  void stopPlayback(bool release);
  bool moveToNextEntry();
  void stopOnEndedEntry(std::uint64_t endedId);
  void recordStart();
  void setState(PlayState state);
  void unloadTrack();
  void trackChangedNotice();

  // Moving on (PlaybackAdvance.cpp).
  /// The loaded track ended with nothing queued after it.
  void currentEnded();
  /// The cross-fade point of the loaded track was reached.
  void crossFadePointReached();
  void startCrossFade(std::uint32_t lengthMs);
  void finishCrossFade();
  /// Where the hand-over to the next entry begins (the cross-fade length, at
  /// most half the track); the marker goes there, or nowhere with cross-fade off.
  void armCrossFadePoint();
  std::uint32_t endFadeMs() const;

  // Gapless (PlaybackGapless.cpp).
  void queueNext();
  void refreshQueuedTrack();
  void dropQueuedTrack(bool keepReached);
  void followQueuedTrack();
  std::uint64_t followingEntryId() const;

  // PlaylistObserver: a change of the list may change what follows.
  void entryAppended(int index) override;
  void entryRemoved(int index) override;
  void entryMoved(int newIndex, int oldIndex) override;
  void entriesCleared() override;

  template <typename Notice>
  void tell(Notice notice) {
    const std::vector<PlaybackListener*> listeners = listeners_;
    for (PlaybackListener* listener : listeners) notice(*listener);
  }

  engine::System& system_;
  const TagReader& tags_;
  PlayRecorder& recorder_;
  StepScheduler& scheduler_;
  std::vector<PlaybackListener*> listeners_;

  PlaylistModel playlist_;
  TrackStream current_;            // the loaded or playing track
  TrackStream fade_;               // the previous track while it fades out
  TrackStream queued_;             // the following entry, queued on current_'s channel
  std::uint64_t queuedEntryId_ = 0;
  LoadedTrack track_;
  std::string failedEntryText_;               // see failedEntryText()
  std::unordered_set<std::string> reportedUnplayable_;  // written to "errors.txt" already
  PlayState state_ = PlayState::Stopped;
  int volume_ = 100;
  bool repeat_ = false;
  bool shuffle_ = false;
  int crossFadeMs_ = 0;

  std::deque<std::shared_ptr<PendingAdd>> pendingAdds_;  // the front one is being added
  bool addStepRunning_ = false;
  std::chrono::milliseconds firstAddStep_{250};
  std::chrono::milliseconds laterAddStep_{30};
  std::vector<engine::Event> events_;  // reused by handleEngineEvents
};
