#pragma once
// The opens of the playlist window's measuring: a few non-blocking opens of
// playlist entries at once, each known by the entry's id, taken back in the
// order they were started once they ended.
//
// Why several and not one: the engine runs non-blocking opens one after
// another on its single open worker, so an open queued behind another starts
// the moment that one ends, without waiting for the next poll of the GUI
// thread. Why only a few: the player's own non-blocking opens (the next track
// of a gapless join) queue on the same worker behind every open started here.
// So opens with mode::AccurateTime, which may decode a whole file, have a
// smaller limit of their own than the quick ones that read tags only.
//
// The time limit follows the engine's order: only the oldest open still
// loading counts as running; its clock starts when it became the oldest (at
// its start, or when the open before it ended), so the opens queued behind an
// open that hangs are not blamed for its time.
//
// Threads: GUI thread only (the engine does the opening on its worker).

#include "audio/engine/Engine.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class MeasuringOpens {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Outcome {
    Ready,    // opened: `sound` holds it
    Failed,   // the open failed: `result` says why
    TooSlow,  // still loading when the time limit ran out; released
  };

  /// What the caller knew of the entry when its open started, handed back
  /// with the result.
  struct Known {
    int libraryLength = -1;  // seconds, -1 when the library holds none
    int lengthBefore = -1;   // the entry's length at the start
  };

  /// One open that ended, with everything needed to use its result.
  struct Ended {
    std::uint64_t id = 0;
    Known known;
    Outcome outcome = Outcome::Failed;
    engine::Result result = engine::Result::Ok;
    engine::SoundHandle sound;  // Ready only
  };

  /// `capacity` opens at most at once, of which `accurateCapacity` with
  /// mode::AccurateTime (each at least one); an open that loads longer than
  /// `timeLimit` as the oldest one ends as TooSlow.
  MeasuringOpens(engine::System& system, std::size_t capacity, std::size_t accurateCapacity,
                 Clock::duration timeLimit);

  std::size_t size() const { return running_.size(); }
  bool empty() const { return running_.empty(); }
  /// True when no further open may start at all.
  bool full() const { return running_.size() >= capacity_; }
  /// True when no further open with these mode flags may start.
  bool full(std::uint32_t flags) const;
  /// True while an open of the entry `id` runs.
  bool contains(std::uint64_t id) const;

  /// Starts opening the entry's `path` (a file or a cue track's location:
  /// openEntrySound) without blocking (mode::NonBlocking is added to
  /// `flags`) for the entry `id`, which must not be open already, when not
  /// full(flags). Result::Ok
  /// when the open runs; otherwise the engine gave no sound and nothing is
  /// kept (the result says why).
  engine::Result start(std::uint64_t id, const Known& known, const std::string& path, std::uint32_t flags,
                       Clock::time_point now);

  /// The opens that ended by `now`, in the order they were started: each
  /// ready or failed one, and the oldest one still loading when its time ran
  /// out (released first). The rest keep running.
  std::vector<Ended> takeEnded(Clock::time_point now);

  /// Releases the open of the entry `id`, if one runs.
  void release(std::uint64_t id);
  /// Releases every open.
  void releaseAll();

 private:
  struct Running {
    std::uint64_t id = 0;
    Known known;
    bool accurate = false;  // opened with mode::AccurateTime
    engine::SoundHandle sound;
  };

  /// Starts the clock of the oldest open when it changed.
  void timeOldest(Clock::time_point now);

  engine::System& system_;
  const std::size_t capacity_;
  const std::size_t accurateCapacity_;
  const Clock::duration timeLimit_;
  std::deque<Running> running_;  // in the order started
  std::uint64_t oldestId_ = 0;   // the open whose clock runs; 0 none
  Clock::time_point oldestSince_{};
};
