#pragma once
// The events a System hands its user (Event in Engine.h) on their way from
// the thread that notices them to the one that takes them, and the eventfd
// that is readable while any wait.
//
// The output thread raises ChannelEnded and NextStarted through a fixed-size
// lock-free queue and a non-blocking write to the eventfd: it never waits,
// locks or allocates for an event. When that queue is full the output thread
// marks the voice instead (Voice::missed, see Mixer::settleMissed) and sets
// the queue's missed flag, so the taker reads what was missed from the voices
// themselves. Other threads (the open worker; commands that settle a voice's
// marks before it changes hands) append to a list under a mutex.

#include "audio/engine/Engine.h"
#include "audio/engine/EventFd.h"
#include "audio/engine/SpscQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace detail {

class SoundState;
class Voice;

/// An event as raised, before it becomes an Event.
struct RaisedEvent {
  std::uint64_t order = 0;  // when it was raised; sorts events from every thread
  Event::Kind kind = Event::Kind::ChannelEnded;
  Voice* voice = nullptr;
  std::uint32_t generation = 0;
  Sound* sound = nullptr;
  /// OpenFinished: the sound's state, which tells the handle apart from a
  /// later one at the same address once the sound was released.
  std::shared_ptr<SoundState> opened;
};

class EventQueue {
 public:
  /// False when the eventfd could not be made.
  bool ok() const { return signal_.ok(); }
  int descriptor() const { return signal_.fd(); }

  /// The output thread (one at a time). False, and nothing raised, when the
  /// queue is full: the caller marks the voice and calls markMissed().
  bool raiseHeard(Event::Kind kind, Voice* voice, std::uint32_t generation, Sound* sound) noexcept;
  /// The output thread: some voice holds events that found the queue full.
  void markMissed() noexcept;
  /// Any thread but the output thread.
  void raise(Event::Kind kind, Voice* voice, std::uint32_t generation, Sound* sound);
  void raiseOpened(Sound* sound, std::shared_ptr<SoundState> state);

  /// The taker (callers serialise taking): clears the descriptor's
  /// readiness and tells, once, whether the output thread missed events
  /// since, which the caller then settles before take().
  bool beginTake();
  /// The taker: appends everything waiting to `events`, oldest first.
  void take(std::vector<RaisedEvent>& events);
  /// The taker: drops everything waiting (the system is released).
  void clear();

 private:
  struct HeardEvent {  // RaisedEvent without the state, copied without locks
    std::uint64_t order;
    Event::Kind kind;
    Voice* voice;
    std::uint32_t generation;
    Sound* sound;
  };

  EventFd signal_;
  std::atomic<std::uint64_t> order_{0};
  SpscQueue<HeardEvent, 512> heard_;
  std::atomic<bool> missed_{false};
  std::mutex mutex_;
  std::vector<RaisedEvent> raised_;  // guarded by mutex_
};

}  // namespace detail
}  // namespace engine
