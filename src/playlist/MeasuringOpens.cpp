/*
 * Keeps the running non-blocking opens in a deque in start order and polls each one's open state
 * in takeEnded. Ended opens are handed back and removed. A single clock (oldestId_, oldestSince_)
 * times only the front open. timeOldest runs after start, after the removals in takeEnded and
 * after a timeout, so the clock restarts whenever a different open reaches the front. The
 * constructor raises both capacities to at least 1, so one open can always start.
 */
#include "playlist/MeasuringOpens.h"

#include "playlist/EntryOpen.h"

#include <algorithm>
#include <utility>

MeasuringOpens::MeasuringOpens(engine::System& system, std::size_t capacity, std::size_t accurateCapacity,
                               Clock::duration timeLimit)
    : system_(system),
      capacity_(std::max<std::size_t>(capacity, 1)),
      accurateCapacity_(std::max<std::size_t>(accurateCapacity, 1)),
      timeLimit_(timeLimit) {}

bool MeasuringOpens::full(std::uint32_t flags) const {
  if (full()) return true;
  // Quick opens are limited by capacity_ alone; only accurate ones also count against
  // accurateCapacity_.
  if (!(flags & engine::mode::AccurateTime)) return false;
  const auto accurate = std::count_if(running_.begin(), running_.end(), [](const Running& open) { return open.accurate; });
  return static_cast<std::size_t>(accurate) >= accurateCapacity_;
}

bool MeasuringOpens::contains(std::uint64_t id) const {
  return std::any_of(running_.begin(), running_.end(), [id](const Running& open) { return open.id == id; });
}

engine::Result MeasuringOpens::start(std::uint64_t id, const Known& known, const std::string& path,
                                     std::uint32_t flags, Clock::time_point now) {
  Running open;
  open.id = id;
  open.known = known;
  open.accurate = (flags & engine::mode::AccurateTime) != 0;
  // NonBlocking is always added, so the sound's loading is followed through getOpenState in
  // takeEnded instead of being waited on here.
  const engine::Result result = openEntrySound(system_, path, flags | engine::mode::NonBlocking, open.sound);
  // A missing sound with an Ok result becomes Internal, so Ok is returned only when an open is
  // actually kept.
  if (!open.sound) return result == engine::Result::Ok ? engine::Result::Internal : result;
  running_.push_back(std::move(open));
  timeOldest(now);
  return engine::Result::Ok;
}

void MeasuringOpens::timeOldest(Clock::time_point now) {
  // 0 stands for an empty deque; when the front changes from A to B, B's clock starts at `now`.
  const std::uint64_t oldest = running_.empty() ? 0 : running_.front().id;
  if (oldest != oldestId_) {
    oldestId_ = oldest;
    oldestSince_ = now;
  }
}

std::vector<MeasuringOpens::Ended> MeasuringOpens::takeEnded(Clock::time_point now) {
  std::vector<Ended> ended;
  for (auto it = running_.begin(); it != running_.end();) {
    engine::OpenState state = engine::OpenState::Loading;
    // The result is kept only for a failed open; a ready one uses the sound instead.
    const engine::Result result = it->sound->getOpenState(state);
    if (state == engine::OpenState::Loading) {
      ++it;
      continue;
    }
    Ended done;
    done.id = it->id;
    done.known = it->known;
    if (state == engine::OpenState::Ready) {
      done.outcome = Outcome::Ready;
      // The sound is moved out before the erase, so the caller owns the ready sound.
      done.sound = std::move(it->sound);
    } else {
      done.outcome = Outcome::Failed;
      done.result = result;
    }
    ended.push_back(std::move(done));
    it = running_.erase(it);
  }
  // Runs before the time check, so an open that has just reached the front because earlier ones
  // ended is timed from now and not from the earlier front's start.
  timeOldest(now);
  // Only the oldest open can run out of time: the ones behind it wait for it.
  if (!running_.empty() && now - oldestSince_ >= timeLimit_) {
    Ended slow;
    slow.id = running_.front().id;
    slow.known = running_.front().known;
    slow.outcome = Outcome::TooSlow;
    running_.pop_front();  // releases the sound, which ends the hanging open
    ended.insert(ended.begin(), std::move(slow));  // it started before every other
    // Gives the next open in line its own fresh clock.
    timeOldest(now);
  }
  return ended;
}

void MeasuringOpens::release(std::uint64_t id) {
  // The clock is not touched here; if the front was released, the next takeEnded sees a new front
  // id and restarts the clock then.
  running_.erase(std::remove_if(running_.begin(), running_.end(), [id](const Running& open) { return open.id == id; }),
                 running_.end());
}

void MeasuringOpens::releaseAll() {
  running_.clear();
  // Reset so that an entry with the same id, started again later, gets a fresh clock instead of
  // inheriting the old start time.
  oldestId_ = 0;
}
