// The mixer's output side: mixing the voices' rings on the output's thread
// (or a driven output's caller), with each voice's volume envelope, and the
// events the listener's progress raises.

#include "audio/engine/Mixer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace engine {
namespace detail {

void Mixer::render(float* out, int frames) noexcept {
  std::memset(out, 0, sizeof(float) * 2 * frames);
  for (int done = 0; done < frames;) {
    const int block = std::min(kRenderBlock, frames - done);
    mixBlock(out + done * 2, block, clock_);
    clock_ += block;
    done += block;
  }
}

void Mixer::mixBlock(float* out, int frames, std::int64_t at) noexcept {
  for (auto& owned : voices_) mixVoice(*owned, out, frames, at);
}

bool Mixer::acknowledge(Voice& v, std::uint32_t state, std::int64_t at) noexcept {
  const std::uint32_t epoch = Voice::epochOf(state);
  if (v.ackEpoch.load(std::memory_order_relaxed) == epoch) return false;
  v.ring.discard();
  v.heardFrames.store(0, std::memory_order_relaxed);
  v.flushedAt.store(v.ring.framesRead(), std::memory_order_relaxed);
  v.heardNow = v.startHandle.load(std::memory_order_relaxed);  // stored before the epoch
  while (v.joins.front()) v.joins.pop();  // earlier epochs' joins: none of this one is written yet
  v.mixStart = at;
  v.mixedUntil.store(at, std::memory_order_release);
  v.drainedAt = -1;
  v.ackEpoch.store(epoch, std::memory_order_release);
  return true;
}

void Mixer::mixVoice(Voice& v, float* out, int frames, std::int64_t at) noexcept {
  const std::uint32_t state = v.state.load(std::memory_order_acquire);
  if (Voice::kindOf(state) == Voice::kFree) return;
  acknowledge(v, state, at);
  if (Voice::kindOf(state) != Voice::kPlaying) return;
  const bool paused = v.paused.load(std::memory_order_relaxed);
  if (paused != v.mixedPaused) {
    v.mixedPaused = paused;
    if (!paused) v.mixStart = at;  // it goes on from here, not from where it was paused
  }
  if (v.drainedAt >= 0) {
    if (state == v.drainedState) return;  // ran out; heard soon
    v.drainedAt = -1;  // a queued sound came after all
    v.mixStart = at;
  }
  if (paused) return;
  VolumeOrder order;
  if (v.volume.take(order)) {
    v.envelope.apply(order, softRampFrames_);
    v.mixStart = at;
  }
  const bool done = v.sourceDone.load(std::memory_order_acquire);
  const std::uint64_t readFrom = v.ring.framesRead();
  const auto got = static_cast<int>(v.ring.read(mixScratch_.data(), static_cast<std::size_t>(frames)));
  int rampEnded = -1;
  const int heard = v.envelope.mix(mixScratch_.data(), got, frames, out, &rampEnded);
  if (rampEnded >= 0) v.mixStart = at + rampEnded;
  if (heard < got) v.ring.unread(static_cast<std::size_t>(got - heard));  // cut by a fade's stop
  v.heardFrames.fetch_add(heard, std::memory_order_relaxed);
  v.mixedUntil.store(at + heard, std::memory_order_release);
  reportJoins(v, state, readFrom, at);
  checkMarker(v, state, at);
  if (v.envelope.stopped()) {
    finishVoice(v, state, true, at + heard);
  } else if (done && v.ring.empty() && !Voice::held(state)) {
    // The last sample was heard in this block. A held voice waits for its
    // queued sound; the exchange in endVoice fails if the hold came after
    // `state` was read.
    finishVoice(v, state, false, at + got);
  }
}

// The listener reaches a queued sound with its first frame, which comes
// after its mark in the ring: the block that mixes it has seen the mark.
void Mixer::reportJoins(Voice& v, std::uint32_t state, std::uint64_t readFrom, std::int64_t at) noexcept {
  const std::uint64_t heardTo = v.flushedAt.load(std::memory_order_relaxed) +
                                static_cast<std::uint64_t>(v.heardFrames.load(std::memory_order_relaxed));
  while (const JoinMark* mark = v.joins.front()) {
    if (mark->epoch == Voice::epochOf(state)) {
      if (heardTo <= mark->position) return;
      v.heardNow = mark->handle;
      const std::int64_t joinAt = at + static_cast<std::int64_t>(mark->position > readFrom ? mark->position - readFrom : 0);
      v.mixStart = std::max(v.mixStart, joinAt);
      // The generation is read before the state is checked again: a stop
      // in between changes the state first, so the event never names the
      // channel that takes the voice next.
      const std::uint32_t generation = v.generation.load(std::memory_order_acquire);
      const std::uint32_t now = v.state.load(std::memory_order_acquire);
      if (Voice::epochOf(now) == Voice::epochOf(state) && Voice::kindOf(now) == Voice::kPlaying)
        raiseAt(v, Event::Kind::NextStarted, generation, mark->handle, state, joinAt);
      v.marker.store(0, std::memory_order_relaxed);  // it stood in the sound that ended
    }
    v.joins.pop();
  }
}

// Without a buffering output the voice ends at once; with one it ends when
// the listener hears its last frame (releaseHeard), and until then a rewind
// can undo the end.
void Mixer::finishVoice(Voice& v, std::uint32_t state, bool cut, std::int64_t at) noexcept {
  if (!deferEvents_) {
    endVoice(v, state, cut);
    return;
  }
  v.drainedAt = at;
  v.drainedState = state;
  v.drainedCut = cut;
  raiseAt(v, Event::Kind::ChannelEnded, v.generation.load(std::memory_order_acquire), v.heardNow, state, at);
}

// The generation is read before the exchange: a stop changes the state
// before the generation, so a successful exchange means it is still this
// channel's.
void Mixer::endVoice(Voice& v, std::uint32_t state, bool cut) noexcept {
  const std::uint32_t generation = v.generation.load(std::memory_order_acquire);
  std::uint32_t expected = state;
  const std::uint32_t ended = Voice::make(Voice::epochOf(state), Voice::kEnded) | (cut ? Voice::kCut : 0u);
  if (v.state.compare_exchange_strong(expected, ended, std::memory_order_acq_rel))
    raiseHeard(v, Event::Kind::ChannelEnded, generation, v.heardNow);
}

void Mixer::checkMarker(Voice& v, std::uint32_t state, std::int64_t at) noexcept {
  std::uint64_t word = v.marker.load(std::memory_order_acquire);
  if (word == 0) return;
  const std::uint64_t frameMask = (std::uint64_t{1} << Voice::kMarkerFrameBits) - 1;
  if ((word >> Voice::kMarkerFrameBits) != (Voice::epochOf(state) & 0xFFFFFFFu)) return;  // set for a later epoch
  const auto markAt = static_cast<std::int64_t>(word & frameMask) - 1;
  const std::int64_t heard = v.heardFrames.load(std::memory_order_relaxed);
  if (heard < markAt) return;
  // A command that set another marker meanwhile wins.
  if (!v.marker.compare_exchange_strong(word, 0, std::memory_order_acq_rel)) return;
  const std::int64_t mixedTo = v.mixedUntil.load(std::memory_order_relaxed);
  const std::int64_t firedAt = std::max(at, mixedTo - (heard - markAt));
  v.mixStart = std::max(v.mixStart, mixedTo);
  raiseAt(v, Event::Kind::MarkerReached, v.generation.load(std::memory_order_acquire), v.heardNow, state, firedAt);
}

void Mixer::raiseAt(Voice& v, Event::Kind kind, std::uint32_t generation, Sound* sound, std::uint32_t state,
                    std::int64_t at) noexcept {
  if (!deferEvents_ || pending_.size() >= kMostPendingEvents) {
    if (kind == Event::Kind::ChannelEnded && deferEvents_) {
      endVoice(v, state, v.drainedCut);  // no room to wait: it ends now
      v.drainedAt = -1;
      return;
    }
    raiseHeard(v, kind, generation, sound);
    return;
  }
  pending_.push_back(PendingEvent{kind, &v, generation, state, sound, at});
}

void Mixer::raiseHeard(Voice& v, Event::Kind kind, std::uint32_t generation, Sound* sound) noexcept {
  if (events_.raiseHeard(kind, &v, generation, sound)) return;
  const std::uint64_t bit = kind == Event::Kind::NextStarted   ? kMissedNext
                            : kind == Event::Kind::MarkerReached ? kMissedMarker
                                                                 : kMissedEnd;
  const std::uint64_t mine = static_cast<std::uint64_t>(generation) << 32;
  std::uint64_t word = v.missed.load(std::memory_order_relaxed);
  std::uint64_t wanted = 0;
  do {
    // Marks of an older generation are dropped: that channel was stopped
    // since, and a stopped channel reports nothing.
    wanted = ((word & ~0xFFFFFFFFull) == mine ? word : mine) | bit;
  } while (!v.missed.compare_exchange_weak(word, wanted, std::memory_order_acq_rel));
  events_.markMissed();
}

// ---- a buffering output ----------------------------------------------------------

bool Mixer::sounding(const Voice& v, std::uint32_t state) const noexcept {
  if (Voice::kindOf(state) != Voice::kPlaying || v.paused.load(std::memory_order_acquire)) return false;
  const bool acknowledged = v.ackEpoch.load(std::memory_order_relaxed) == Voice::epochOf(state);
  return !(acknowledged && v.drainedAt >= 0 && state == v.drainedState);
}

bool Mixer::fresh(const Voice& v) noexcept {
  return v.heardFrames.load(std::memory_order_relaxed) == 0 && v.mixedUntil.load(std::memory_order_relaxed) == v.mixStart;
}

bool Mixer::audible() const noexcept {
  for (const auto& owned : voices_)
    if (sounding(*owned, owned->state.load(std::memory_order_acquire))) return true;
  return false;
}

int Mixer::readyFrames() noexcept {
  bool flushed = false;
  for (auto& owned : voices_) {
    const std::uint32_t state = owned->state.load(std::memory_order_acquire);
    if (Voice::kindOf(state) != Voice::kFree) flushed |= acknowledge(*owned, state, clock_);
  }
  if (flushed) wake();  // the decode thread fills a ring only once the output flushed it
  // What every voice that sounds has ready; a voice decoded to its end holds
  // nothing back, and plays out what it has.
  long ready = std::numeric_limits<int>::max(), lastOnes = 0;
  bool any = false, waiting = false;
  for (auto& owned : voices_) {
    Voice& v = *owned;
    const std::uint32_t state = v.state.load(std::memory_order_acquire);
    if (!sounding(v, state)) continue;
    any = true;
    const long readable = static_cast<long>(v.ring.readable());
    if (v.sourceDone.load(std::memory_order_acquire) && !Voice::held(state)) {
      lastOnes = std::max(lastOnes, std::max(readable, 1L));  // one frame at least, to see it end
      continue;
    }
    waiting = true;
    ready = std::min(ready, readable);
  }
  if (!any) return 0;
  return static_cast<int>(waiting ? ready : lastOnes);
}

int Mixer::renderReady(float* out, int frames) noexcept {
  const int n = std::min(frames, readyFrames());
  if (n <= 0) return 0;
  std::memset(out, 0, sizeof(float) * 2 * n);
  for (int done = 0; done < n;) {
    const int block = std::min(kRenderBlock, n - done);
    mixBlock(out + done * 2, block, clock_);
    clock_ += block;
    done += block;
  }
  return n;
}

std::int64_t Mixer::rewindable() const noexcept {
  std::int64_t most = static_cast<std::int64_t>(keepFrames_);
  for (const auto& owned : voices_) {
    const Voice& v = *owned;
    const std::uint32_t state = v.state.load(std::memory_order_acquire);
    if (Voice::kindOf(state) == Voice::kFree) continue;
    if (v.ackEpoch.load(std::memory_order_relaxed) != Voice::epochOf(state) || fresh(v)) continue;  // starts afresh
    if (v.mixedUntil.load(std::memory_order_relaxed) <= clock_ - most) continue;  // not mixed in the stretch
    most = std::min(most, clock_ - v.mixStart);
  }
  return std::max<std::int64_t>(0, most);
}

void Mixer::rewind(std::int64_t frames) noexcept {
  frames = std::min(frames, rewindable());
  if (frames <= 0) return;
  const std::int64_t to = clock_ - frames;
  for (auto& owned : voices_) {
    Voice& v = *owned;
    const std::uint32_t state = v.state.load(std::memory_order_acquire);
    if (Voice::kindOf(state) == Voice::kFree) continue;
    if (v.ackEpoch.load(std::memory_order_relaxed) != Voice::epochOf(state)) continue;
    if (fresh(v)) {  // flushed, nothing mixed yet: it starts at the new place
      v.mixStart = std::min(v.mixStart, to);
      v.mixedUntil.store(v.mixStart, std::memory_order_release);
      continue;
    }
    if (v.drainedAt > to) v.drainedAt = -1;
    const std::int64_t until = v.mixedUntil.load(std::memory_order_relaxed);
    if (until <= to) continue;
    const std::int64_t back = until - to;
    v.ring.unread(static_cast<std::size_t>(back));
    v.heardFrames.fetch_sub(back, std::memory_order_relaxed);
    v.envelope.rewind(static_cast<std::uint32_t>(back));
    v.mixedUntil.store(to, std::memory_order_release);
  }
  clock_ = to;
  // What was raised for the frames stepped back over is raised again when
  // they are mixed again, if it still happens.
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [to](const PendingEvent& e) { return e.at > to; }),
                 pending_.end());
}

void Mixer::releaseHeard(std::int64_t heardClock) noexcept {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const PendingEvent e = pending_[i];
    if (e.at > heardClock) {
      pending_[kept++] = e;
      continue;
    }
    Voice& v = *e.voice;
    if (e.kind == Event::Kind::ChannelEnded) {
      if (v.drainedAt < 0 || v.drainedState != e.state) continue;  // undone since
      std::uint32_t expected = e.state;
      const std::uint32_t ended =
          Voice::make(Voice::epochOf(e.state), Voice::kEnded) | (v.drainedCut ? Voice::kCut : 0u);
      v.drainedAt = -1;
      v.mixStart = std::max(v.mixStart, e.at);  // heard: no rewind undoes it now
      if (v.state.compare_exchange_strong(expected, ended, std::memory_order_acq_rel) &&
          v.generation.load(std::memory_order_acquire) == e.generation)
        raiseHeard(v, e.kind, e.generation, e.sound);
      continue;
    }
    // A stop or seek since: what it told of is not heard.
    const std::uint32_t now = v.state.load(std::memory_order_acquire);
    if (Voice::epochOf(now) != Voice::epochOf(e.state) || v.generation.load(std::memory_order_acquire) != e.generation)
      continue;
    raiseHeard(v, e.kind, e.generation, e.sound);
  }
  pending_.resize(kept);
}

std::int64_t Mixer::nextEventClock() const noexcept {
  std::int64_t next = -1;
  for (const PendingEvent& e : pending_) next = next < 0 ? e.at : std::min(next, e.at);
  return next;
}

// ---- the driven output --------------------------------------------------------

bool Mixer::renderWhenReady(float* out, int frames) {
  std::memset(out, 0, sizeof(float) * 2 * frames);
  for (int done = 0; done < frames;) {
    const int block = std::min(kRenderBlock, frames - done);
    if (!waitForRings(block)) return false;
    mixBlock(out + done * 2, block, clock_);
    clock_ += block;
    wake();  // the decode thread tops up what was taken
    done += block;
  }
  return true;
}

// A voice that is playing, not paused and not yet stopped by its fade needs
// `frames` frames in its ring, unless its producer wrote the last ones.
bool Mixer::ringsReady(int frames) const {
  for (const auto& owned : voices_) {
    const Voice& v = *owned;
    const std::uint32_t state = v.state.load(std::memory_order_acquire);
    if (Voice::kindOf(state) != Voice::kPlaying || v.paused.load(std::memory_order_acquire)) continue;
    if (v.ackEpoch.load(std::memory_order_relaxed) != Voice::epochOf(state)) return false;
    if (v.envelope.stopped() || v.ring.readable() >= static_cast<std::size_t>(frames)) continue;
    if (!v.sourceDone.load(std::memory_order_acquire)) return false;
  }
  return true;
}

// Waits on the decode thread, which reports each round while the output is
// driven. The decode thread is woken once, and again after a flush, which
// is what lets it fill a voice that was started or moved; otherwise it keeps
// its own pace (it looks again within milliseconds at a voice it could not
// fill, such as one waiting for its queued sound's open).
bool Mixer::waitForRings(int frames) {
  std::unique_lock<std::mutex> lock(progressMutex_);
  bool woken = false;
  for (;;) {
    if (!running_.load() || decodeFailed_.load()) return false;
    bool flushed = false;
    for (auto& owned : voices_) {
      const std::uint32_t state = owned->state.load(std::memory_order_acquire);
      if (Voice::kindOf(state) != Voice::kFree) flushed |= acknowledge(*owned, state, clock_);
    }
    if (ringsReady(frames)) return true;
    if (flushed || !woken) {
      wake();
      woken = true;
    }
    progress_.wait(lock);
  }
}

void Mixer::reportProgress() {
  { std::lock_guard<std::mutex> lock(progressMutex_); }
  progress_.notify_all();
}

}  // namespace detail
}  // namespace engine
