#include "audio/engine/Mixer.h"

#include "audio/engine/SoundState.h"
#include "base/Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>

namespace engine {
namespace detail {
namespace {

constexpr double kMinRingSeconds = 0.5;
constexpr long kChunkFrames = 4096;
constexpr long kMinChunkFrames = 256;

std::uint32_t nextEpoch(std::uint32_t state) { return Voice::epochOf(state) + 1; }

}  // namespace

Mixer::Mixer(int voices, int outputRate, Resampler quality, std::size_t ringFrames, EventQueue& events,
             std::size_t keepFrames)
    : outputRate_(outputRate),
      quality_(quality),
      softRampFrames_(static_cast<std::uint32_t>(outputRate / 200)),
      events_(events),
      mixScratch_(kRenderBlock * 2),
      keepFrames_(keepFrames) {
  ringFrames = std::max(ringFrames, static_cast<std::size_t>(outputRate * kMinRingSeconds));
  for (int i = 0; i < voices; ++i) voices_.push_back(std::make_unique<Voice>(this, ringFrames, keepFrames));
  pending_.reserve(kMostPendingEvents);
  decodeBuffer_.resize(kChunkFrames * 2);
  convertBuffer_.resize(kChunkFrames * 2);
}

Mixer::~Mixer() {
  stopDecodeThread();
  stopAll();
}

void Mixer::startDecodeThread() {
  if (running_.exchange(true)) return;
  decodeThread_ = std::thread([this] { decodeLoop(); });
}

void Mixer::stopDecodeThread() {
  if (!running_.exchange(false)) return;
  wake();
  reportProgress();  // a driven render waiting for the decode thread gives up
  decodeThread_.join();
}

void Mixer::wake() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wakeRequested_ = true;
  }
  wakeCondition_.notify_one();
}

// ---- decode thread -------------------------------------------------------

namespace {

// The sooner of two waits; negative stands for "until woken".
std::chrono::milliseconds sooner(std::chrono::milliseconds a, std::chrono::milliseconds b) {
  if (a.count() < 0) return b;
  if (b.count() < 0) return a;
  return std::min(a, b);
}

}  // namespace

void Mixer::decodeLoop() {
  pthread_setname_np(pthread_self(), "audio-decode");
  try {
    while (running_.load()) {
      const std::chrono::milliseconds restWait = updateRest();
      bool busy = false;
      for (auto& v : voices_) busy |= fill(*v);
      if (driven_) reportProgress();
      if (BufferedOutput* output = buffered_.load(); busy && output) output->soundReady();
      std::unique_lock<std::mutex> lock(wakeMutex_);
      if (!wakeRequested_ && running_.load() && !busy) {
        const std::chrono::milliseconds wait = sooner(nextFillIn(), restWait);
        if (wait.count() < 0) wakeCondition_.wait(lock, [this] { return wakeRequested_ || !running_.load(); });
        else wakeCondition_.wait_for(lock, wait);
      }
      wakeRequested_ = false;
    }
  } catch (const std::exception& e) {
    logMessage("Audio decode thread stopped: %s\n", e.what());
  } catch (...) {
    logMessage("Audio decode thread stopped.\n");
  }
  decodeFailed_.store(running_.load());
  reportProgress();
}

// Decode thread: lets the output rest once the mixer has been idle for
// kRestAfter and brings it back before sound is made. Returns how long the
// thread may sleep before this wants looking at again (negative: until
// woken by a command).
std::chrono::milliseconds Mixer::updateRest() {
  using std::chrono::milliseconds;
  constexpr milliseconds kLookAgain{250}, kRetryWake{1000};
  if (!restHandler_) return milliseconds(-1);
  const Clock::time_point now = Clock::now();
  if (idle()) {
    if (resting_) return milliseconds(-1);
    if (!quietSince_) quietSince_ = now;
    const auto left = std::chrono::ceil<milliseconds>(kRestAfter - (now - *quietSince_));
    if (left.count() > 0) return left;
    resting_ = restHandler_(true);
    return milliseconds(-1);
  }
  quietSince_.reset();
  if (!resting_) return kLookAgain;  // a voice playing out its ring ends without a word to this thread
  if (now - wakeTried_ < kRetryWake) return kRetryWake;
  wakeTried_ = now;
  resting_ = !restHandler_(false);
  if (!resting_) return kLookAgain;
  logMessage("Audio output: the device could not be opened again.\n");
  return kRetryWake;
}

// How long the decode thread may sleep before some ring wants topping up: a
// ring is refilled once a quarter of it has been played, which leaves three
// quarters of it against a slow decode. Negative: nothing will drain until a
// command wakes the thread (nothing plays, or everything is paused or decoded
// to the end).
std::chrono::milliseconds Mixer::nextFillIn() const {
  using std::chrono::milliseconds;
  constexpr long kShortest = 2, kLongest = 250;
  long wait = -1;
  for (const auto& owned : voices_) {
    const Voice& v = *owned;
    const std::uint32_t state = v.state.load(std::memory_order_acquire);
    if (Voice::kindOf(state) != Voice::kPlaying) continue;
    if (v.ackEpoch.load(std::memory_order_acquire) != Voice::epochOf(state)) return milliseconds(kShortest);
    if (v.sourceDone.load(std::memory_order_relaxed) || v.paused.load(std::memory_order_relaxed)) continue;
    const long capacity = static_cast<long>(v.ring.capacity());
    const long filled = capacity - static_cast<long>(v.ring.freeFrames());
    const long playable = filled - capacity * 3 / 4;
    const long ms = std::clamp(playable * 1000 / outputRate_, kShortest, kLongest);
    wait = wait < 0 ? ms : std::min(wait, ms);
  }
  return milliseconds(wait);
}

// ---- idle output ---------------------------------------------------------

// A free or ended voice makes no sound. A stopped voice's ring is flushed by
// the output only when the voice is started again, so it is not waited for.
bool Mixer::idle() const {
  for (const auto& owned : voices_) {
    const Voice& v = *owned;
    const std::uint32_t state = v.state.load(std::memory_order_acquire);
    if (Voice::kindOf(state) != Voice::kPlaying) continue;
    if (v.ackEpoch.load(std::memory_order_acquire) != Voice::epochOf(state)) return false;
    if (!v.paused.load(std::memory_order_acquire)) return false;
  }
  return true;
}

// Tops up one voice's ring. True when it wrote something.
bool Mixer::fill(Voice& v) {
  std::unique_lock<std::mutex> lock(v.producerMutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  catchUp(v);
  const std::uint32_t state = v.state.load(std::memory_order_acquire);
  if (Voice::kindOf(state) != Voice::kPlaying || !v.decoding) return false;
  if (v.ackEpoch.load(std::memory_order_acquire) != Voice::epochOf(state)) return false;
  if (v.sourceDone.load(std::memory_order_relaxed)) return false;
  bool wrote = false;
  for (int round = 0; round < 8; ++round) {
    const long room = std::min<long>(static_cast<long>(v.ring.freeFrames()), kChunkFrames);
    if (room < kMinChunkFrames) break;
    bool finished = false;
    const long n = produce(v, convertBuffer_.data(), room, finished);
    if (n > 0) {
      v.ring.write(convertBuffer_.data(), static_cast<std::size_t>(n));
      wrote = true;
    }
    if (finished) {
      const Follow follow = followQueued(v);
      if (follow == Follow::Switched) continue;
      if (follow == Follow::Ended) v.sourceDone.store(true, std::memory_order_release);
      break;
    }
  }
  return wrote;
}

long Mixer::produce(Voice& v, float* out, long maxFrames, bool& finished) {
  if (!v.draining) {
    const long input = std::min<long>(v.converter.maxInputFor(maxFrames), kChunkFrames);
    if (input <= 0) return 0;
    long decoded = 0;
    {
      std::lock_guard<std::mutex> lock(v.decoding.state->decoderMutex());
      Result error = Result::Ok;
      Decoder* decoder = v.decoding.state->decoderLocked(error);
      decoded = decoder ? decoder->decode(decodeBuffer_.data(), input) : -1;
    }
    if (decoded > 0) {
      const long n = v.converter.convert(decodeBuffer_.data(), decoded, out, maxFrames);
      if (n >= 0) return n;
    }
    v.draining = true;  // the end, or a decoding error: play out what is buffered
  }
  const long n = v.converter.drain(out, maxFrames);
  if (n <= 0) finished = true;
  return n;
}

// ---- the queued sound (decode thread and commands, under producerMutex) --------

Mixer::Follow Mixer::followQueued(Voice& v) {
  if (!v.queued) return Follow::Ended;
  const OpenState open = v.queued.state->openState();
  if (open == OpenState::Loading) return Follow::Waiting;  // held: the output plays silence meanwhile
  if (open == OpenState::Ready && startQueued(v)) return Follow::Switched;
  dropQueued(v);  // it could not open or start: the voice ends as if nothing were queued
  return Follow::Ended;
}

// The queued sound's first sample follows the last one written to the ring,
// so the listener reaches it after exactly the frames written so far.
bool Mixer::startQueued(Voice& v) {
  int rate = 0;
  {
    std::lock_guard<std::mutex> decoderLock(v.queued.state->decoderMutex());
    Result error = Result::Ok;
    Decoder* decoder = v.queued.state->decoderLocked(error);
    if (!decoder || !decoder->seek(0)) return false;
    rate = decoder->sampleRate();
  }
  if (!v.converter.configure(rate, outputRate_, quality_)) return false;
  const std::uint64_t written = v.ring.framesWritten();
  const auto join = static_cast<std::int64_t>(written - v.flushedAt.load(std::memory_order_relaxed));
  {
    std::lock_guard<std::mutex> lock(v.positionMutex);
    v.joinFrames = join;
    v.joinLengthMs = v.queued.state->knownLengthMs();
    v.joinHandle = v.queued.handle;
  }
  // At most two marks wait: a third join needs the listener past the first.
  v.joins.push(JoinMark{Voice::epochOf(v.state.load()), written, v.queued.handle});
  v.decoding = std::move(v.queued);
  v.queued.reset();
  v.draining = false;
  releaseHold(v);
  return true;
}

void Mixer::releaseHold(Voice& v) {
  std::uint32_t state = v.state.load();
  while (Voice::held(state) && !v.state.compare_exchange_weak(state, state & ~Voice::kHold)) {
  }
}

void Mixer::dropQueued(Voice& v) {
  v.queued.reset();
  releaseHold(v);
  wake();  // a producer waiting at the end of its sound lets the voice end now
}

void Mixer::catchUp(Voice& v) {
  if (v.decoding.state == v.heard.state) return;
  {
    std::lock_guard<std::mutex> lock(v.positionMutex);
    if (v.joinFrames < 0 || v.heardFrames.load(std::memory_order_relaxed) - v.owner->unheardFrames(v) < v.joinFrames)
      return;
    v.baseMs = 0;
    v.baseFrames = v.joinFrames;
    v.lengthMs = v.joinLengthMs;
    v.heardHandle = v.joinHandle;
    v.joinFrames = -1;
  }
  v.heard = v.decoding;
}

Result Mixer::restartHeard(Voice& v, std::int64_t ms, bool keepQueued) {
  if (v.decoding.state != v.heard.state) {  // decoding ran ahead into the queued sound
    v.queued = std::move(v.decoding);
    v.decoding = v.heard;
  }
  if (!keepQueued) v.queued.reset();
  std::int64_t target = ms;
  std::int64_t length = -1;
  if (v.heard.state->lengthMs(length) == Result::Ok && length >= 0) target = std::min<std::int64_t>(target, length);
  int rate = 0;
  {
    std::lock_guard<std::mutex> decoderLock(v.heard.state->decoderMutex());
    Result error = Result::Ok;
    Decoder* decoder = v.heard.state->decoderLocked(error);
    if (!decoder) return error;
    rate = decoder->sampleRate();
    if (!decoder->seek(target * rate / 1000)) return Result::BadParameter;
  }
  if (!v.converter.configure(rate, outputRate_, quality_)) return Result::Internal;
  v.draining = false;
  v.sourceDone.store(false);
  {
    std::lock_guard<std::mutex> lock(v.positionMutex);
    v.baseMs = target;
    v.baseFrames = 0;
    if (length >= 0) v.lengthMs = length;
    v.heardHandle = v.heard.handle;
    v.joinFrames = -1;
  }
  v.startHandle.store(v.heard.handle, std::memory_order_relaxed);
  // The output may have ended the voice meanwhile; the new epoch overrules that.
  const std::uint32_t state = v.state.load();
  v.state.store(Voice::make(nextEpoch(state), Voice::kPlaying, static_cast<bool>(v.queued)),
                std::memory_order_release);
  wake();
  return Result::Ok;
}

Result Mixer::dropPendingJoin(Voice& v) {
  std::int64_t ms = 0;
  Sound* handle = nullptr;
  locate(v, ms, &handle);
  if (handle != v.heard.handle) {  // the listener reached it meanwhile: it stays, heard
    catchUp(v);
    return Result::Ok;
  }
  return restartHeard(v, ms, false);
}

// ---- commands --------------------------------------------------------------

bool Mixer::valid(const Voice* v, std::uint32_t generation) const {
  return v && v->generation.load(std::memory_order_acquire) == generation &&
         Voice::kindOf(v->state.load(std::memory_order_acquire)) != Voice::kFree;
}

Result Mixer::changing(MixChange change, const std::function<Result()>& command) {
  BufferedOutput* output = buffered_.load();
  if (!output) return command();
  Result result = Result::Ok;
  output->change(change, [&] { result = command(); });
  return result;
}

std::int64_t Mixer::unheardFrames(const Voice& v) const {
  BufferedOutput* output = buffered_.load();
  if (!output) return 0;
  return std::max<std::int64_t>(0, v.mixedUntil.load(std::memory_order_acquire) - output->heardClock());
}

Result Mixer::play(const VoiceSound& sound, bool paused, Voice*& voice, std::uint32_t& generation) {
  return changing(MixChange::Sound, [&] { return playNow(sound, paused, voice, generation); });
}

Result Mixer::playNow(const VoiceSound& sound, bool paused, Voice*& voice, std::uint32_t& generation) {
  std::lock_guard<std::mutex> pick(playMutex_);
  stopSoundNow(sound.state.get());  // a sound plays on one channel at a time
  Voice* chosen = nullptr;
  for (auto& v : voices_)
    if (Voice::kindOf(v->state.load()) == Voice::kFree) { chosen = v.get(); break; }
  if (!chosen)
    for (auto& v : voices_)
      if (Voice::kindOf(v->state.load()) == Voice::kEnded) { chosen = v.get(); break; }
  if (!chosen) return Result::NoFreeChannel;
  std::lock_guard<std::mutex> lock(chosen->producerMutex);
  if (Voice::kindOf(chosen->state.load()) == Voice::kEnded) stopLocked(*chosen);
  int rate = 0;
  {
    std::lock_guard<std::mutex> decoderLock(sound.state->decoderMutex());
    Result error = Result::Ok;
    Decoder* decoder = sound.state->decoderLocked(error);
    if (!decoder) return error;
    if (!decoder->seek(0)) return Result::FileBad;
    rate = decoder->sampleRate();
  }
  if (!chosen->converter.configure(rate, outputRate_, quality_)) return Result::Internal;
  chosen->decoding = sound;
  chosen->heard = sound;
  chosen->queued.reset();
  chosen->draining = false;
  chosen->paused.store(paused);
  {
    std::lock_guard<std::mutex> volume(chosen->volumeMutex);
    chosen->volume.restart();
  }
  chosen->sourceDone.store(false);
  chosen->startHandle.store(sound.handle, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> position(chosen->positionMutex);
    chosen->baseMs = 0;
    chosen->baseFrames = 0;
    chosen->lengthMs = sound.state->knownLengthMs();
    chosen->heardHandle = sound.handle;
    chosen->joinFrames = -1;
    chosen->marker.store(0, std::memory_order_relaxed);
  }
  const std::uint32_t state = chosen->state.load();
  chosen->state.store(Voice::make(nextEpoch(state), Voice::kPlaying), std::memory_order_release);
  voice = chosen;
  generation = chosen->generation.load();
  wake();
  return Result::Ok;
}

// The state changes before the generation: see Mixer::endVoice.
void Mixer::stopLocked(Voice& v) {
  settleMissedLocked(v);
  const std::uint32_t state = v.state.load();
  v.state.store(Voice::make(nextEpoch(state), Voice::kFree), std::memory_order_release);
  v.generation.fetch_add(1, std::memory_order_acq_rel);
  v.decoding.reset();
  v.heard.reset();
  v.queued.reset();
  std::lock_guard<std::mutex> lock(v.positionMutex);
  v.heardHandle = nullptr;
  v.joinHandle = nullptr;
  v.joinFrames = -1;
}

void Mixer::stopSound(const SoundState* sound) {
  changing(MixChange::Sound, [&] {
    stopSoundNow(sound);
    return Result::Ok;
  });
}

void Mixer::stopSoundNow(const SoundState* sound) {
  for (auto& owned : voices_) {
    Voice& v = *owned;
    std::lock_guard<std::mutex> lock(v.producerMutex);
    if (Voice::kindOf(v.state.load()) == Voice::kFree) continue;
    catchUp(v);
    if (v.heard.state.get() == sound) {
      stopLocked(v);
    } else if (v.queued.state.get() == sound) {
      dropQueued(v);
    } else if (v.decoding.state.get() == sound) {
      if (dropPendingJoin(v) != Result::Ok || v.heard.state.get() == sound) stopLocked(v);
    }
  }
}

void Mixer::stopAll() {
  for (auto& v : voices_) {
    std::lock_guard<std::mutex> lock(v->producerMutex);
    if (Voice::kindOf(v->state.load()) != Voice::kFree) stopLocked(*v);
  }
}

Result Mixer::stop(Voice* v, std::uint32_t generation) {
  return changing(MixChange::Sound, [&] {
    if (!v) return Result::InvalidHandle;
    std::lock_guard<std::mutex> lock(v->producerMutex);
    if (!valid(v, generation)) return Result::InvalidHandle;
    stopLocked(*v);
    return Result::Ok;
  });
}

Result Mixer::setNext(Voice* v, std::uint32_t generation, const VoiceSound& sound) {
  return changing(MixChange::Sound, [&] {
    if (!v) return Result::InvalidHandle;
    if (!sound) return Result::BadParameter;
    if (sound.state->openState() == OpenState::Error) return sound.state->failure();
    std::lock_guard<std::mutex> lock(v->producerMutex);
    if (!valid(v, generation) || ended(v)) return Result::InvalidHandle;
    catchUp(*v);
    if (sound.state == v->heard.state) return Result::BadParameter;
    if (v->queued || v->decoding.state != v->heard.state) return Result::NotReady;
    std::uint32_t state = v->state.load();
    do {
      if (Voice::kindOf(state) != Voice::kPlaying) return Result::InvalidHandle;  // it ended just now
    } while (!v->state.compare_exchange_weak(state, state | Voice::kHold));
    v->queued = sound;
    v->sourceDone.store(false);  // a producer that already finished goes on with the queued sound
    wake();
    return Result::Ok;
  });
}

Result Mixer::clearNext(Voice* v, std::uint32_t generation) {
  return changing(MixChange::Sound, [&] {
    if (!v) return Result::InvalidHandle;
    std::lock_guard<std::mutex> lock(v->producerMutex);
    if (!valid(v, generation)) return Result::InvalidHandle;
    catchUp(*v);
    if (v->queued) {
      dropQueued(*v);
    } else if (v->decoding.state != v->heard.state && !ended(v)) {
      return dropPendingJoin(*v);
    }
    return Result::Ok;
  });
}

Result Mixer::getSound(Voice* v, std::uint32_t generation, Sound*& sound, std::uint32_t* ms) const {
  sound = nullptr;
  if (!valid(v, generation)) return Result::InvalidHandle;
  std::int64_t position = 0;
  locate(*v, position, &sound);
  if (ms) *ms = static_cast<std::uint32_t>(position);
  return Result::Ok;
}

Result Mixer::isPlaying(Voice* v, std::uint32_t generation, bool& playing) const {
  playing = false;
  if (!valid(v, generation)) return Result::InvalidHandle;
  playing = Voice::kindOf(v->state.load(std::memory_order_acquire)) == Voice::kPlaying;
  return Result::Ok;
}

Result Mixer::getPaused(Voice* v, std::uint32_t generation, bool& paused) const {
  paused = false;
  if (!valid(v, generation)) return Result::InvalidHandle;
  paused = v->paused.load();
  return Result::Ok;
}

// A channel whose sound ended is finished: only questions and stop() are left.
bool Mixer::ended(const Voice* v) {
  return Voice::kindOf(v->state.load(std::memory_order_acquire)) == Voice::kEnded;
}

Result Mixer::setPaused(Voice* v, std::uint32_t generation, bool paused) {
  return changing(paused ? MixChange::Paused : MixChange::Resumed, [&] {
    if (!valid(v, generation) || ended(v)) return Result::InvalidHandle;
    v->paused.store(paused);
    if (!paused) wake();  // the decode thread may sleep while nothing drains
    return Result::Ok;
  });
}

namespace {
float clampedVolume(float volume) { return volume != volume ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }
}  // namespace

std::uint32_t Mixer::framesFor(std::uint32_t ms) const {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{ms} * outputRate_ / 1000, UINT32_MAX));
}

// The handle is checked under volumeMutex, which play() takes to restart
// the volume: an order for a stopped channel never reaches the next one.
Result Mixer::setVolume(Voice* v, std::uint32_t generation, float volume) {
  return changing(MixChange::Sound, [&] {
    if (!v) return Result::InvalidHandle;
    std::lock_guard<std::mutex> lock(v->volumeMutex);
    if (!valid(v, generation)) return Result::InvalidHandle;
    v->volume.set(clampedVolume(volume));
    return Result::Ok;
  });
}

Result Mixer::fadeTo(Voice* v, std::uint32_t generation, float volume, std::uint32_t ms, bool stopAtEnd) {
  return changing(MixChange::Sound, [&] {
    if (!v) return Result::InvalidHandle;
    std::lock_guard<std::mutex> lock(v->volumeMutex);
    if (!valid(v, generation)) return Result::InvalidHandle;
    v->volume.fade(clampedVolume(volume), framesFor(ms), stopAtEnd);
    return Result::Ok;
  });
}

Result Mixer::setMarker(Voice* v, std::uint32_t generation, std::uint32_t ms) {
  if (!v) return Result::InvalidHandle;
  std::lock_guard<std::mutex> lock(v->positionMutex);
  if (!valid(v, generation)) return Result::InvalidHandle;
  if (ms == kNoMarker) {
    v->marker.store(0, std::memory_order_release);
    return Result::Ok;
  }
  // In the coordinates of the epoch the voice is in: frames heard since its
  // flush, the heard sound standing at baseMs when they were baseFrames. A
  // marker in the past fires at the next block.
  const std::uint32_t state = v->state.load(std::memory_order_acquire);
  const std::int64_t frames =
      std::max<std::int64_t>(0, v->baseFrames + (static_cast<std::int64_t>(ms) - v->baseMs) * outputRate_ / 1000);
  const std::uint64_t frameMask = (std::uint64_t{1} << Voice::kMarkerFrameBits) - 1;
  const std::uint64_t epoch = Voice::epochOf(state) & 0xFFFFFFFu;
  v->marker.store((epoch << Voice::kMarkerFrameBits) | (static_cast<std::uint64_t>(frames + 1) & frameMask),
                  std::memory_order_release);
  return Result::Ok;
}

Result Mixer::getVolume(Voice* v, std::uint32_t generation, float& volume) const {
  if (!v) return Result::InvalidHandle;
  std::lock_guard<std::mutex> lock(v->volumeMutex);
  if (!valid(v, generation)) return Result::InvalidHandle;
  volume = v->volume.target();
  return Result::Ok;
}

// ---- events the output thread could not queue ------------------------------------

void Mixer::settleMissed() {
  for (auto& owned : voices_) {
    Voice& v = *owned;
    if (v.missed.load(std::memory_order_acquire) == 0) continue;
    std::lock_guard<std::mutex> lock(v.producerMutex);
    settleMissedLocked(v);
  }
}

// Under producerMutex, before the voice changes hands: the marks belong to
// the present generation, whose handle and heard sound locate() still gives.
void Mixer::settleMissedLocked(Voice& v) {
  const std::uint64_t word = v.missed.exchange(0, std::memory_order_acq_rel);
  const auto generation = static_cast<std::uint32_t>(word >> 32);
  if (word == 0 || generation != v.generation.load(std::memory_order_acquire)) return;
  std::int64_t ms = 0;
  Sound* sound = nullptr;
  locate(v, ms, &sound);
  if (word & kMissedMarker) events_.raise(Event::Kind::MarkerReached, &v, generation, sound);
  if (word & kMissedNext) events_.raise(Event::Kind::NextStarted, &v, generation, sound);
  if (word & kMissedEnd) events_.raise(Event::Kind::ChannelEnded, &v, generation, sound);
}

// Past a join the listener is in the queued sound, whether or not catchUp()
// has run yet. An ended voice stands at its sound's end, unless a fade's
// stop cut it short.
void Mixer::locate(const Voice& v, std::int64_t& ms, Sound** handle) const {
  const std::uint32_t state = v.state.load(std::memory_order_acquire);
  const bool flushed = v.ackEpoch.load(std::memory_order_acquire) == Voice::epochOf(state);
  const std::int64_t heard = flushed ? std::max<std::int64_t>(0, v.heardFrames.load() - unheardFrames(v)) : 0;
  std::lock_guard<std::mutex> lock(v.positionMutex);
  std::int64_t length = v.lengthMs;
  if (flushed && v.joinFrames >= 0 && heard >= v.joinFrames) {
    ms = (heard - v.joinFrames) * 1000 / outputRate_;
    length = v.joinLengthMs;
    if (handle) *handle = v.joinHandle;
  } else {
    ms = v.baseMs + (flushed ? (heard - v.baseFrames) * 1000 / outputRate_ : 0);
    if (handle) *handle = v.heardHandle;
  }
  const bool atEnd = Voice::kindOf(state) == Voice::kEnded && !Voice::cut(state);
  if (length >= 0 && (ms > length || atEnd)) ms = length;
  if (ms < 0) ms = 0;
}

Result Mixer::getPosition(Voice* v, std::uint32_t generation, std::uint32_t& ms) const {
  ms = 0;
  if (!valid(v, generation)) return Result::InvalidHandle;
  std::int64_t position = 0;
  locate(*v, position, nullptr);
  ms = static_cast<std::uint32_t>(position);
  return Result::Ok;
}

Result Mixer::setPosition(Voice* v, std::uint32_t generation, std::uint32_t ms) {
  return changing(MixChange::Sound, [&] {
    if (!v) return Result::InvalidHandle;
    std::lock_guard<std::mutex> lock(v->producerMutex);
    if (!valid(v, generation) || !v->heard || ended(v)) return Result::InvalidHandle;
    catchUp(*v);
    return restartHeard(*v, ms, true);
  });
}

}  // namespace detail
}  // namespace engine
