#pragma once
// The mixer: a fixed set of voices (channels), each fed by the decode
// thread through its own lock-free ring and summed by the output's callback.
//
// Threads: render() is called by the output thread only and never blocks,
// allocates or takes a lock; it raises the events the listener's progress
// brings (ChannelEnded, NextStarted) through the EventQueue's lock-free end.
// With a driven output renderWhenReady() takes its place, on the driving
// thread (one at a time), and waits for the decode thread. start/stop/seek/
// pause/volume come from any thread. The decode thread (started by
// startDecodeThread()) fills the rings.

#include "audio/engine/Engine.h"
#include "audio/engine/EventQueue.h"
#include "audio/engine/RateConverter.h"
#include "audio/engine/SpscQueue.h"
#include "audio/engine/StereoRing.h"
#include "audio/engine/VolumeRamp.h"
#include "audio/engine/output/Output.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace engine {
class Sound;
namespace detail {

class SoundState;
class Mixer;

// A sound on a voice: the engine's state and the handle it was played or
// queued through (reported back by Channel::getSound).
struct VoiceSound {
  std::shared_ptr<SoundState> state;
  Sound* handle = nullptr;
  explicit operator bool() const { return state != nullptr; }
  void reset() {
    state.reset();
    handle = nullptr;
  }
};

// Where in the ring the queued sound that decoding moved on to begins:
// `position` counts every frame ever written to the ring, `epoch` is the
// voice's epoch when it was written.
struct JoinMark {
  std::uint32_t epoch = 0;
  std::uint64_t position = 0;
  Sound* handle = nullptr;
};

// One channel. The state word packs an epoch (bumped by every start, stop and
// seek), a cut bit, a hold bit and the kind, so that the output thread's
// end-of-sound decision for an old epoch can never overwrite a newer command.
// The hold bit is set while a queued sound waits to follow the one decoding:
// the output never ends a held voice, it plays silence while the ring is
// empty. The cut bit marks a voice that a fade's stop ended before its
// sound's end.
class Voice {
 public:
  static constexpr std::uint32_t kFree = 0, kPlaying = 1, kEnded = 2;
  static constexpr std::uint32_t kHold = 4, kCut = 8;
  Voice(Mixer* mixer, std::size_t ringFrames, std::size_t keepFrames)
      : owner(mixer), ring(ringFrames, keepFrames) {}

  static std::uint32_t kindOf(std::uint32_t state) { return state & 3u; }
  static bool held(std::uint32_t state) { return (state & kHold) != 0; }
  static bool cut(std::uint32_t state) { return (state & kCut) != 0; }
  static std::uint32_t epochOf(std::uint32_t state) { return state >> 4; }
  static std::uint32_t make(std::uint32_t epoch, std::uint32_t kind, bool hold = false) {
    return (epoch << 4) | (hold ? kHold : 0u) | kind;
  }

  Mixer* const owner;
  std::atomic<std::uint32_t> state{kFree};
  std::atomic<std::uint32_t> ackEpoch{0};   // epoch whose flush the output has done
  std::atomic<std::uint32_t> generation{1}; // changes when the channel is freed, after `state`
  std::atomic<bool> paused{false};
  std::atomic<bool> sourceDone{false};      // the producer wrote the last sample
  std::atomic<std::int64_t> heardFrames{0}; // output frames heard since the latest flush (output thread)
  std::atomic<std::uint64_t> flushedAt{0};  // ring frames read when the output did the latest flush
  StereoRing ring;

  // Where the listener is, as frames heard since the latest flush: the heard
  // sound was at baseMs when heardFrames was baseFrames; the queued sound
  // that the producer already switched to begins at joinFrames (-1: none).
  // Written under producerMutex and positionMutex, read under positionMutex.
  mutable std::mutex positionMutex;
  std::int64_t baseMs = 0;
  std::int64_t baseFrames = 0;
  std::int64_t lengthMs = -1;
  Sound* heardHandle = nullptr;
  std::int64_t joinFrames = -1;
  std::int64_t joinLengthMs = -1;
  Sound* joinHandle = nullptr;

  // Producer side. The decode thread and commands hold producerMutex.
  std::mutex producerMutex;
  VoiceSound decoding;                      // guarded by producerMutex
  VoiceSound heard;                         // what the listener hears; guarded by producerMutex
  VoiceSound queued;                        // follows `decoding`; guarded by producerMutex
  RateConverter converter;                  // guarded by producerMutex
  bool draining = false;                    // guarded by producerMutex

  // What the output thread learns of the producer's side without a lock:
  // the handle heard from the start of each epoch (stored before the epoch
  // is) and each join, pushed under producerMutex.
  std::atomic<Sound*> startHandle{nullptr};
  SpscQueue<JoinMark, 8> joins;

  // Volume: commands post orders under volumeMutex, which the output thread
  // never takes; it takes them through VolumeOrders::take.
  std::mutex volumeMutex;
  VolumeOrders volume;                      // guarded by volumeMutex, but take()

  // Output thread only.
  VolumeEnvelope envelope;
  Sound* heardNow = nullptr;                // the handle the listener hears, for events

  // Output thread only, for an output that keeps mixed sound ahead of the
  // listener (Mixer::rewind), in the mixer's clock (frames of output mixed):
  std::int64_t mixStart = 0;      // since when the voice was mixed without a break: no order, ramp's end,
                                  // join, marker, flush or resumption (a stretch it can be mixed again in)
  bool mixedPaused = false;       // the pause as the output last saw it
  std::int64_t drainedAt = -1;    // where its sound ran out, not yet heard; -1: it did not
  std::uint32_t drainedState = 0; // the state word then: a command that changed it since undoes the drain
  bool drainedCut = false;        // ran out because a fade's stop ended it
  std::atomic<std::int64_t> mixedUntil{0};  // just past the latest frame of it mixed; read by any thread

  // Events the output thread could not queue: the generation they belong to
  // (high half) and a bit per kind (Mixer::kMissedEnd, kMissedNext, kMissedMarker).
  std::atomic<std::uint64_t> missed{0};

  // The marker (Channel::setMarker) as the output thread tests it: the epoch
  // it belongs to (top 28 bits) and the heard frame it stands at plus one
  // (low 36 bits); 0 for none. Written under positionMutex by commands,
  // cleared by the output thread when it fires.
  std::atomic<std::uint64_t> marker{0};
  static constexpr int kMarkerFrameBits = 36;
};

class Mixer final : public MixSource {
 public:
  /// `ringFrames`: how far decoding may run ahead, in output frames;
  /// `keepFrames`: how far back an output may ask to mix again (rewind()).
  /// `events` must outlive the mixer.
  Mixer(int voices, int outputRate, Resampler quality, std::size_t ringFrames, EventQueue& events,
        std::size_t keepFrames = 0);
  ~Mixer();  // stops the decode thread
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  /// `rest(true)` is called on the decode thread once every voice has been
  /// idle for kRestAfter, `rest(false)` before sound is made again; each
  /// returns whether the output changed over. Set before startDecodeThread().
  void setRestHandler(std::function<bool(bool)> rest) { restHandler_ = std::move(rest); }
  static constexpr std::chrono::milliseconds kRestAfter{3000};
  /// The output is driven (renderWhenReady): the decode thread reports its
  /// progress. Before startDecodeThread().
  void setDriven() { driven_ = true; }
  /// The output keeps mixed sound ahead of the listener: commands go through
  /// its change() so that they are heard at once, positions are the
  /// listener's, and events are raised when what they tell of is heard
  /// (releaseHeard). Before startDecodeThread(); `output` outlives the mixer's
  /// use of it (SystemCore stops the output before it goes).
  void setBufferedOutput(BufferedOutput* output) {
    buffered_.store(output);
    deferEvents_ = output != nullptr;
  }
  /// The buffering output stopped: commands change the state only. Before
  /// the output goes.
  void detachBufferedOutput() { buffered_.store(nullptr); }

  void startDecodeThread();
  void stopDecodeThread();
  /// Any thread: the decode thread looks at every voice again now.
  void wake();

  /// Output thread: writes `frames` mixed stereo frames.
  void render(float* out, int frames) noexcept override;
  /// Driven output: the same, once every playing voice's ring holds what
  /// the frames need (or its sound was decoded to the end). False when the
  /// decode thread stopped.
  bool renderWhenReady(float* out, int frames) override;

  // A buffering output's side (MixSource): its thread, or a command's under
  // the output's lock; never two at once.
  int renderReady(float* out, int frames) noexcept override;
  int readyFrames() noexcept override;
  bool audible() const noexcept override;
  std::int64_t rewindable() const noexcept override;
  void rewind(std::int64_t frames) noexcept override;
  void releaseHeard(std::int64_t heardClock) noexcept override;
  std::int64_t nextEventClock() const noexcept override;
  std::int64_t clock() const noexcept override { return clock_; }

  /// Starts `sound` from its beginning on a free voice. Any thread.
  Result play(const VoiceSound& sound, bool paused, Voice*& voice, std::uint32_t& generation);
  /// Stops every voice whose listener hears `sound`; where it is only queued
  /// (or decoding ahead of the listener) the queue is dropped instead.
  void stopSound(const SoundState* sound);
  void stopAll();
  /// Raises, through the events' locked side, what the output thread marked
  /// as missed on the voices. Any thread.
  void settleMissed();

  // Channel operations; InvalidHandle for a stale handle.
  Result isPlaying(Voice* v, std::uint32_t generation, bool& playing) const;
  Result getPaused(Voice* v, std::uint32_t generation, bool& paused) const;
  Result setPaused(Voice* v, std::uint32_t generation, bool paused);
  Result getPosition(Voice* v, std::uint32_t generation, std::uint32_t& ms) const;
  Result setPosition(Voice* v, std::uint32_t generation, std::uint32_t ms);
  Result setVolume(Voice* v, std::uint32_t generation, float volume);
  Result fadeTo(Voice* v, std::uint32_t generation, float volume, std::uint32_t ms, bool stopAtEnd);
  Result setMarker(Voice* v, std::uint32_t generation, std::uint32_t ms);
  Result getVolume(Voice* v, std::uint32_t generation, float& volume) const;
  Result stop(Voice* v, std::uint32_t generation);
  /// Queues `sound` (open or still opening) to follow the voice's sound at
  /// its exact last sample. NotReady while another sound is queued or not
  /// yet heard; InvalidHandle once the voice ended.
  Result setNext(Voice* v, std::uint32_t generation, const VoiceSound& sound);
  /// Drops the queued sound. When decoding had already moved on to it, the
  /// heard sound is decoded again from where the listener is.
  Result clearNext(Voice* v, std::uint32_t generation);
  /// The sound the listener hears now and, when `ms` is given, the
  /// listener's place in it, both read at the same moment.
  Result getSound(Voice* v, std::uint32_t generation, Sound*& sound, std::uint32_t* ms) const;

  int outputRate() const { return outputRate_; }

  static constexpr std::uint64_t kMissedEnd = 1, kMissedNext = 2, kMissedMarker = 4;
  /// Events waiting to be heard, at most; past it they are raised at once.
  static constexpr std::size_t kMostPendingEvents = 256;

 private:
  static constexpr int kRenderBlock = 1024;
  Result playNow(const VoiceSound& sound, bool paused, Voice*& voice, std::uint32_t& generation);
  void stopSoundNow(const SoundState* sound);
  /// Runs a command's change of state; through a buffering output's
  /// change() so that it is heard at once.
  Result changing(MixChange change, const std::function<Result()>& command);
  /// Frames of the voice mixed but not yet heard (0 without a buffering output).
  std::int64_t unheardFrames(const Voice& v) const;
  bool valid(const Voice* v, std::uint32_t generation) const;
  static bool ended(const Voice* v);
  /// The heard sound's handle and the listener's place in it.
  void locate(const Voice& v, std::int64_t& ms, Sound** handle) const;
  void stopLocked(Voice& v);
  void settleMissedLocked(Voice& v);

  // Output thread (MixerRender.cpp). `at` is the mixer's clock at the
  // block's first frame.
  void mixBlock(float* out, int frames, std::int64_t at) noexcept;
  void mixVoice(Voice& v, float* out, int frames, std::int64_t at) noexcept;
  /// Flushes the ring once for each new epoch. True when it did.
  static bool acknowledge(Voice& v, std::uint32_t state, std::int64_t at) noexcept;
  void reportJoins(Voice& v, std::uint32_t state, std::uint64_t readFrom, std::int64_t at) noexcept;
  /// The voice's sound ran out (or its fade's stop ended it) at `at`.
  void finishVoice(Voice& v, std::uint32_t state, bool cut, std::int64_t at) noexcept;
  void endVoice(Voice& v, std::uint32_t state, bool cut) noexcept;
  void raiseHeard(Voice& v, Event::Kind kind, std::uint32_t generation, Sound* sound) noexcept;
  /// Raises at once, or once `at` is heard with a buffering output.
  void raiseAt(Voice& v, Event::Kind kind, std::uint32_t generation, Sound* sound, std::uint32_t state,
               std::int64_t at) noexcept;
  /// Output thread: raises MarkerReached once the frames heard pass the marker.
  void checkMarker(Voice& v, std::uint32_t state, std::int64_t at) noexcept;
  /// Flushed for its epoch and nothing of it mixed since.
  static bool fresh(const Voice& v) noexcept;
  /// Whether a voice's sound counts for what a buffering output may mix.
  bool sounding(const Voice& v, std::uint32_t state) const noexcept;
  // The driven output's waiting.
  bool waitForRings(int frames);
  bool ringsReady(int frames) const;
  void reportProgress();

  // Decode thread.
  void decodeLoop();
  bool fill(Voice& v);
  std::chrono::milliseconds nextFillIn() const;
  /// True while every voice is free, ended or paused and the output has
  /// caught up with every command: render() would only write silence.
  bool idle() const;
  std::chrono::milliseconds updateRest();
  long produce(Voice& v, float* out, long maxFrames, bool& finished);
  /// At the end of the decoding sound: moves on to the queued one. False
  /// while it is still opening (the voice waits for it, held).
  enum class Follow { Switched, Waiting, Ended };
  Follow followQueued(Voice& v);
  bool startQueued(Voice& v);
  static void releaseHold(Voice& v);
  void dropQueued(Voice& v);
  /// Makes the queued sound heard once the listener has reached it.
  static void catchUp(Voice& v);
  /// Decodes the heard sound again from `ms`, under a new epoch; the
  /// sound decoding ahead of the listener goes back into the queue.
  Result restartHeard(Voice& v, std::int64_t ms, bool keepQueued);
  /// Drops the sound decoding ahead of the listener, unless the listener
  /// has reached it by now (then it simply is the heard sound).
  Result dropPendingJoin(Voice& v);
  std::uint32_t framesFor(std::uint32_t ms) const;

  const int outputRate_;
  const Resampler quality_;
  const std::uint32_t softRampFrames_;  // setVolume's ramp: 5 ms
  EventQueue& events_;
  std::vector<std::unique_ptr<Voice>> voices_;
  std::mutex playMutex_;  // one play() at a time picks a free voice
  std::vector<float> mixScratch_;  // render() only

  std::function<bool(bool)> restHandler_;
  bool driven_ = false;  // set before the decode thread starts
  std::atomic<BufferedOutput*> buffered_{nullptr};  // set before the decode thread starts, cleared once the output stopped
  bool deferEvents_ = false;  // the output's side waits for the listener; set before the decode thread starts
  const std::size_t keepFrames_;

  // The output's side: its clock, and the events waiting to be heard.
  struct PendingEvent {
    Event::Kind kind;
    Voice* voice;
    std::uint32_t generation;
    std::uint32_t state;  // the voice's state word when it was mixed
    Sound* sound;
    std::int64_t at;      // mixer clock of the frame it tells of
  };
  std::int64_t clock_ = 0;  // frames mixed; a rewind steps it back
  std::vector<PendingEvent> pending_;  // in the order mixed
  std::thread decodeThread_;
  std::mutex wakeMutex_;
  std::condition_variable wakeCondition_;
  bool wakeRequested_ = false;   // guarded by wakeMutex_
  std::atomic<bool> running_{false};
  std::atomic<bool> decodeFailed_{false};  // the decode thread ended on an exception
  std::vector<float> decodeBuffer_, convertBuffer_;  // decode thread only

  // A driven render waits on progress_ for the decode thread's next round.
  std::mutex progressMutex_;
  std::condition_variable progress_;

  // The output's rest; decode thread only.
  using Clock = std::chrono::steady_clock;
  bool resting_ = false;
  std::optional<Clock::time_point> quietSince_;
  Clock::time_point wakeTried_{};
};

}  // namespace detail
}  // namespace engine
