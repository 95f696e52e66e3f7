// The mixer's output side: mixing the voices' rings on the output's thread
// (or a driven output's caller), with each voice's volume envelope, and the
// events the listener's progress raises.

#include "audio/engine/Mixer.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace detail {

void Mixer::render(float* out, int frames) noexcept {
  std::memset(out, 0, sizeof(float) * 2 * frames);
  for (int done = 0; done < frames;) {
    const int block = std::min(kRenderBlock, frames - done);
    mixBlock(out + done * 2, block);
    done += block;
  }
}

void Mixer::mixBlock(float* out, int frames) noexcept {
  for (auto& owned : voices_) mixVoice(*owned, out, frames);
}

bool Mixer::acknowledge(Voice& v, std::uint32_t state) noexcept {
  const std::uint32_t epoch = Voice::epochOf(state);
  if (v.ackEpoch.load(std::memory_order_relaxed) == epoch) return false;
  v.ring.discard();
  v.heardFrames.store(0, std::memory_order_relaxed);
  v.flushedAt.store(v.ring.framesRead(), std::memory_order_relaxed);
  v.heardNow = v.startHandle.load(std::memory_order_relaxed);  // stored before the epoch
  while (v.joins.front()) v.joins.pop();  // earlier epochs' joins: none of this one is written yet
  v.ackEpoch.store(epoch, std::memory_order_release);
  return true;
}

void Mixer::mixVoice(Voice& v, float* out, int frames) noexcept {
  const std::uint32_t state = v.state.load(std::memory_order_acquire);
  if (Voice::kindOf(state) == Voice::kFree) return;
  acknowledge(v, state);
  if (Voice::kindOf(state) != Voice::kPlaying || v.paused.load(std::memory_order_relaxed)) return;
  VolumeOrder order;
  if (v.volume.take(order)) v.envelope.apply(order, softRampFrames_);
  const bool done = v.sourceDone.load(std::memory_order_acquire);
  const auto got = static_cast<int>(v.ring.read(mixScratch_.data(), static_cast<std::size_t>(frames)));
  const int heard = v.envelope.mix(mixScratch_.data(), got, frames, out);
  v.heardFrames.fetch_add(heard, std::memory_order_relaxed);
  reportJoins(v, state);
  checkMarker(v, state);
  if (v.envelope.stopped()) {
    endVoice(v, state, true);
  } else if (done && v.ring.empty() && !Voice::held(state)) {
    // The last sample was heard in this block. A held voice waits for its
    // queued sound; the exchange in endVoice fails if the hold came after
    // `state` was read.
    endVoice(v, state, false);
  }
}

// The listener reaches a queued sound with its first frame, which comes
// after its mark in the ring: the block that mixes it has seen the mark.
void Mixer::reportJoins(Voice& v, std::uint32_t state) noexcept {
  const std::uint64_t heardTo = v.flushedAt.load(std::memory_order_relaxed) +
                                static_cast<std::uint64_t>(v.heardFrames.load(std::memory_order_relaxed));
  while (const JoinMark* mark = v.joins.front()) {
    if (mark->epoch == Voice::epochOf(state)) {
      if (heardTo <= mark->position) return;
      v.heardNow = mark->handle;
      // The generation is read before the state is checked again: a stop
      // in between changes the state first, so the event never names the
      // channel that takes the voice next.
      const std::uint32_t generation = v.generation.load(std::memory_order_acquire);
      const std::uint32_t now = v.state.load(std::memory_order_acquire);
      if (Voice::epochOf(now) == Voice::epochOf(state) && Voice::kindOf(now) == Voice::kPlaying)
        raiseHeard(v, Event::Kind::NextStarted, generation, mark->handle);
      v.marker.store(0, std::memory_order_relaxed);  // it stood in the sound that ended
    }
    v.joins.pop();
  }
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

void Mixer::checkMarker(Voice& v, std::uint32_t state) noexcept {
  std::uint64_t word = v.marker.load(std::memory_order_acquire);
  if (word == 0) return;
  const std::uint64_t frameMask = (std::uint64_t{1} << Voice::kMarkerFrameBits) - 1;
  if ((word >> Voice::kMarkerFrameBits) != (Voice::epochOf(state) & 0xFFFFFFFu)) return;  // set for a later epoch
  const auto at = static_cast<std::int64_t>(word & frameMask) - 1;
  if (v.heardFrames.load(std::memory_order_relaxed) < at) return;
  // A command that set another marker meanwhile wins.
  if (!v.marker.compare_exchange_strong(word, 0, std::memory_order_acq_rel)) return;
  raiseHeard(v, Event::Kind::MarkerReached, v.generation.load(std::memory_order_acquire), v.heardNow);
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

// ---- the driven output --------------------------------------------------------

bool Mixer::renderWhenReady(float* out, int frames) {
  std::memset(out, 0, sizeof(float) * 2 * frames);
  for (int done = 0; done < frames;) {
    const int block = std::min(kRenderBlock, frames - done);
    if (!waitForRings(block)) return false;
    mixBlock(out + done * 2, block);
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
      if (Voice::kindOf(state) != Voice::kFree) flushed |= acknowledge(*owned, state);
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
