/*
 * Carries events from the threads that raise them to one taker. The output thread pushes into a
 * fixed lock-free queue, or sets a missed flag when it is full; other threads append to a
 * mutex-guarded list; every successful raise then signals the eventfd. The taker calls beginTake()
 * to clear readiness and learn of missed events, settles those, then calls take(), which merges
 * both sources ordered by one shared counter.
 */
#include "audio/engine/EventQueue.h"

#include <algorithm>

namespace engine {
namespace detail {

bool EventQueue::raiseHeard(Event::Kind kind, Voice* voice, std::uint32_t generation, Sound* sound) noexcept {
  // The order comes from the same atomic counter as raise() and raiseOpened(), so events from both
  // paths sort into one sequence.
  const HeardEvent event{order_.fetch_add(1, std::memory_order_relaxed), kind, voice, generation, sound};
  // A full queue still spends its order number; sorting needs only relative order, so gaps do no
  // harm.
  if (!heard_.push(event)) return false;
  signal_.signal();
  return true;
}

void EventQueue::markMissed() noexcept {
  missed_.store(true, std::memory_order_release);
  signal_.signal();
}

void EventQueue::raise(Event::Kind kind, Voice* voice, std::uint32_t generation, Sound* sound) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_.push_back(RaisedEvent{order_.fetch_add(1, std::memory_order_relaxed), kind, voice, generation, sound, {}});
  }
  signal_.signal();
}

void EventQueue::raiseOpened(Sound* sound, std::shared_ptr<SoundState> state) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_.push_back(RaisedEvent{order_.fetch_add(1, std::memory_order_relaxed), Event::Kind::OpenFinished,
                                  nullptr, 0, sound, std::move(state)});
  }
  signal_.signal();
}

// Cleared before anything is taken: whatever is raised from now on signals
// again, so nothing waits unseen.
bool EventQueue::beginTake() {
  signal_.clear();
  return missed_.exchange(false, std::memory_order_acq_rel);
}

void EventQueue::take(std::vector<RaisedEvent>& events) {
  // Only the part appended here is sorted; whatever the caller's vector already held keeps its
  // place.
  const std::size_t first = events.size();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (RaisedEvent& event : raised_) events.push_back(std::move(event));
    raised_.clear();
  }
  for (HeardEvent event; heard_.pop(event);)
    events.push_back(RaisedEvent{event.order, event.kind, event.voice, event.generation, event.sound, {}});
  std::sort(events.begin() + static_cast<std::ptrdiff_t>(first), events.end(),
            [](const RaisedEvent& a, const RaisedEvent& b) { return a.order < b.order; });
}

void EventQueue::clear() {
  std::vector<RaisedEvent> dropped;
  take(dropped);
  // Also resets the missed flag and the descriptor's readiness, so nothing dropped is reported
  // later.
  beginTake();
}

}  // namespace detail
}  // namespace engine
