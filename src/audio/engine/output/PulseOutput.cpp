// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio
// server) through libpulse's asynchronous API and its threaded main loop.
//
// The server keeps a large buffer, so that the loop's thread wakes a dozen
// times a second; what is in it is never in the way of a command:
// - a pause that leaves nothing sounding corks the stream, reads where the
//   listener stopped, flushes the rest and steps the mixer back to it, so a
//   resume writes from exactly there and uncorks;
// - every other command (a start, stop, seek, volume, fade or queue) has the
//   buffered mix rewritten from just ahead of the listener (kSafetyMs): the
//   mixer steps back (its rings keep what they played, its volume ramps step
//   back too), mixes again with the command in force, and the write goes
//   over what the server holds (a negative relative seek), which PulseAudio
//   replaces even where its sink had already taken it. A command that needs
//   decoding first (a seek, a new track) leaves the old mix playing until
//   the new sound is decoded, so there is no hole.
// The listener's place is the mixer's clock at the server's write index less
// the latency the server reports; the mixer raises its events once that
// place passes them.
//
// The settings' buffering maps onto the server's buffer: blockFrames x
// blocks (1024 x 4 by default, 85 ms at 48 kHz) is how much the server asks
// for at a time (minreq), kServerBlocks times that is the whole buffer
// (tlength, 683 ms by default, with the sink's latency adjusted to fit),
// and playback starts once blockFrames are written (prebuf).
//
// The connection is watched: when the server goes away or stops taking sound
// for kStallAfter, the output connects again every kReconnectEvery and goes
// on from where the listener was.

#include "audio/engine/output/Output.h"
#include "audio/engine/lib/PulseAudio.h"
#include "base/Log.h"

#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
namespace detail {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kServerBlocks = 8;
constexpr int kSafetyMs = 20;
constexpr int kFirstRewriteFrames = 512;  // sent alone, so that the server has the change's start soon
constexpr int kChunkFrames = 4096;
constexpr milliseconds kConnectWait{1500}, kOperationWait{300}, kReconnectEvery{500}, kStallAfter{1000};

class PulseOutput final : public Output, public BufferedOutput {
 public:
  ~PulseOutput() override {
    stop();
    mainloop_.reset();
  }

  Result open(const OutputFormat& wanted);

  const OutputFormat& format() const override { return format_; }
  BufferedOutput* buffered() override { return this; }

  Result start(MixSource& source) override {
    PulseLock lock(loop());
    source_ = &source;
    serverClock_ = source.clock();
    publishClock();
    writeReady();
    return Result::Ok;
  }

  void stop() override {
    if (!mainloop_ || stopped_) return;
    {
      PulseLock lock(loop());
      stopped_ = true;
      source_ = nullptr;
      for (pa_time_event** event : {&eventTimer_, &waitTimer_, &watchTimer_, &reconnectTimer_}) {
        if (*event) api_->time_free(*event);
        *event = nullptr;
      }
      stream_.reset();
      context_.reset();
    }
    pa_threaded_mainloop_stop(loop());
  }

  // The server's stream is kept while the mixer rests: corked or run dry,
  // it costs nothing, and the server suspends its sink itself.
  bool setResting(bool) override { return true; }

  void change(MixChange change, const std::function<void()>& command) override {
    PulseLock lock(loop());
    command();
    if (!source_ || !streamReady()) return;  // the next stream starts from the mixer's state
    if (corked_) {
      // Paused: the server holds nothing, so a change is only state. Sound
      // again: written first, then let go.
      if (!source_->audible()) return;
      rewritePending_ = false;
      writeReady();
      corkStream(false);
      return;
    }
    if (change == MixChange::Paused && !source_->audible()) {
      pauseExactly();
      return;
    }
    rewritePending_ = true;
    tryRewrite();
  }

  std::int64_t heardClock() const override {
    std::lock_guard<std::mutex> lock(clockMutex_);
    return heardClockLocked();
  }

  void soundReady() override {
    if (!waitingForSound_.exchange(false)) return;
    PulseLock lock(loop());
    if (rewritePending_) tryRewrite();
    else writeReady();
  }

 private:
  pa_threaded_mainloop* loop() const { return mainloop_.get(); }
  bool streamReady() const { return stream_ && pa_stream_get_state(stream_.get()) == PA_STREAM_READY; }
  std::int64_t bytes(std::int64_t frames) const { return frames * frameBytes_; }

  // ---- connecting (the main loop's lock held) ----

  bool connectContext() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tarnwick Audio Player");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "tarnwick");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "tarnwick");
    context_.reset(pa_context_new_with_proplist(api_, "Tarnwick Audio Player", properties));
    pa_proplist_free(properties);
    if (!context_) return false;
    pa_context_set_state_callback(context_.get(), &PulseOutput::onContextState, this);
    // No autospawn: without a server the engine takes the next output at once.
    // Connecting again goes to the server found the first time.
    return pa_context_connect(context_.get(), server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                              nullptr) >= 0;
  }

  bool createStream() {
    pa_sample_spec spec{};
    spec.format = format_.sampleFormat == SampleFormat::PcmFloat ? PA_SAMPLE_FLOAT32NE : PA_SAMPLE_S16NE;
    spec.rate = static_cast<std::uint32_t>(format_.sampleRate);
    spec.channels = static_cast<std::uint8_t>(format_.channels);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    stream_.reset(pa_stream_new_with_proplist(context_.get(), "Playback", &spec, &map, properties));
    pa_proplist_free(properties);
    if (!stream_) return false;
    pa_stream* stream = stream_.get();
    pa_stream_set_state_callback(stream, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(stream, &PulseOutput::onWrite, this);
    pa_stream_set_latency_update_callback(stream, &PulseOutput::onLatency, this);
    // The interpolated clock runs on until the server says otherwise: when
    // the stream runs dry or starts again, it is asked at once.
    pa_stream_set_underflow_callback(stream, &PulseOutput::onStartOrStop, this);
    pa_stream_set_started_callback(stream, &PulseOutput::onStartOrStop, this);
    const std::int64_t block = std::max(64, format_.blockFrames);
    const std::int64_t request = block * std::max(1, format_.blocks);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(bytes(request * kServerBlocks));
    attributes.prebuf = static_cast<std::uint32_t>(bytes(block));
    attributes.minreq = static_cast<std::uint32_t>(bytes(request));
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // The clock is interpolated between the server's timing reports, which
    // are asked for when the stream starts or runs dry and once a second
    // (watch()): libpulse's automatic updates ask many times a second.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    if (corked_) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
    return pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) >= 0;
  }

  // Waits on the main loop (never from its own thread) until `done` or the
  // time is up.
  bool waitUntil(const std::function<bool()>& done, milliseconds most) {
    if (pa_threaded_mainloop_in_thread(loop())) return done();
    waitTimedOut_ = false;
    armTimer(waitTimer_, std::chrono::duration_cast<std::chrono::microseconds>(most), &PulseOutput::onWaitTimer);
    while (!done() && !waitTimedOut_) pa_threaded_mainloop_wait(loop());
    disarmTimer(waitTimer_);
    return done();
  }

  bool waitFor(pa_operation* operation) {
    PulseOperation held(operation);
    if (!operation) return false;
    return waitUntil([&] { return !held.running(); }, kOperationWait) &&
           pa_operation_get_state(operation) == PA_OPERATION_DONE;
  }

  // The server went away or stopped taking sound: connect again shortly and
  // go on from where the listener was.
  // The old context and stream go at the next reconnect(), outside their
  // own callbacks.
  void connectionLost(const char* why) {
    if (stopped_ || connecting_) return;
    logMessage("Audio output: %s; connecting to the sound server again.\n", why);
    connecting_ = true;
    lostUnplayed_ = std::max<std::int64_t>(0, serverClock_ - heardClock());
    waitingForSound_ = false;
    rewritePending_ = false;
    {
      std::lock_guard<std::mutex> lock(clockMutex_);
      heard_.running = false;  // the listener hears nothing until the server is back
      heard_.clock = std::min(heard_.written, heardClockLocked());
    }
    armTimer(reconnectTimer_, std::chrono::microseconds(kReconnectEvery), &PulseOutput::onReconnectTimer);
  }

  // Every kReconnectEvery until a stream is back (streamBack()).
  void reconnect() {
    if (stopped_) return;
    stream_.reset();
    context_.reset();
    armTimer(reconnectTimer_, std::chrono::microseconds(kReconnectEvery), &PulseOutput::onReconnectTimer);
    connectContext();  // a failure: the timer tries again
  }

  // The stream is back: the mixer steps back over what the lost server had
  // not yet played, as far as it can.
  void streamBack() {
    connecting_ = false;
    disarmTimer(reconnectTimer_);
    if (!source_) return;
    if (lostUnplayed_ > 0) source_->rewind(lostUnplayed_);
    lostUnplayed_ = 0;
    serverClock_ = source_->clock();
    logMessage("Audio output: connected to the sound server again.\n");
    publishClock();
    writeReady();
  }

  // ---- writing (the main loop's lock held) ----

  void writeReady() {
    if (!source_ || !streamReady()) return;
    if (rewritePending_) {
      tryRewrite();
      return;
    }
    const std::size_t room = pa_stream_writable_size(stream_.get());
    if (room == static_cast<std::size_t>(-1)) return;
    writeFrames(static_cast<std::int64_t>(room) / frameBytes_);
  }

  // Mixes and writes up to `frames` frames from the mixer's clock on, at
  // the place in the server's buffer that the clock stands for; the first
  // piece at most `first` frames long.
  void writeFrames(std::int64_t frames, int first = kChunkFrames) {
    const int channels = format_.channels;
    const bool isFloat = format_.sampleFormat == SampleFormat::PcmFloat;
    while (frames > 0) {
      const int want = static_cast<int>(std::min<std::int64_t>(frames, first));
      first = kChunkFrames;
      const std::int64_t from = source_->clock();
      const int n = source_->renderReady(stereo_.data(), want);
      if (n <= 0) {
        if (awaitSound()) continue;
        break;
      }
      spreadStereo(stereo_.data(), n, channels, spread_.data());
      const void* data = spread_.data();
      if (!isFloat) {
        for (int i = 0; i < n * channels; ++i)
          pcm16_[i] = toPcm16(spread_[i]);
        data = pcm16_.data();
      }
      const std::int64_t seek = bytes(from - serverClock_);
      if (pa_stream_write(stream_.get(), data, static_cast<std::size_t>(bytes(n)), nullptr, seek, PA_SEEK_RELATIVE) <
          0) {
        logMessage("Audio output: the sound server refused the sound: %s.\n",
                   pa_strerror(pa_context_errno(context_.get())));
        break;
      }
      serverClock_ = from + n;
      frames -= n;
    }
    publishClock();
    releaseHeard();
  }

  // Nothing to mix: waits for the decode thread's soundReady() while
  // something sounds. True when sound came in the meantime (the flag is set
  // before looking again, so that a soundReady() in between is not lost).
  bool awaitSound() {
    if (!source_->audible()) return false;
    waitingForSound_ = true;
    if (source_->readyFrames() == 0) return false;
    waitingForSound_ = false;
    return true;
  }

  // The mix the server holds is written again from just ahead of the
  // listener, once every voice that sounds has decoded sound to give.
  void tryRewrite() {
    if (!rewritePending_ || corked_ || !source_ || !streamReady()) return;
    if (source_->audible() && source_->readyFrames() == 0 && !awaitSound()) return;  // the old mix plays on meanwhile
    rewritePending_ = false;
    const std::int64_t safety = static_cast<std::int64_t>(format_.sampleRate) * kSafetyMs / 1000;
    const std::int64_t target = serverClock_ - unplayedFrames() + safety;
    const std::int64_t back = source_->clock() - target;
    if (back > 0) source_->rewind(back);
    if (!source_->audible()) {
      // Nothing sounds from here on: what the server holds goes.
      PulseOperation flushing(pa_stream_flush(stream_.get(), nullptr, nullptr));
      serverClock_ = source_->clock();
      publishClock();
      releaseHeard();
      return;
    }
    const std::size_t room = pa_stream_writable_size(stream_.get());
    const std::int64_t roomFrames = room == static_cast<std::size_t>(-1) ? 0 : static_cast<std::int64_t>(room) / frameBytes_;
    writeFrames(roomFrames + std::max<std::int64_t>(0, serverClock_ - source_->clock()), kFirstRewriteFrames);
  }

  // Nothing sounds after a pause: the stream stops where the listener is,
  // and the mixer steps back to that frame, so that a resume goes on from it.
  void pauseExactly() {
    rewritePending_ = false;
    corked_ = true;
    waitFor(pa_stream_cork(stream_.get(), 1, &PulseOutput::onSuccess, this));
    waitFor(pa_stream_update_timing_info(stream_.get(), &PulseOutput::onSuccess, this));
    std::int64_t unplayed = -1;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get());
    if (timing && !timing->write_index_corrupt && !timing->read_index_corrupt)
      unplayed = std::max<std::int64_t>(0, (timing->write_index - timing->read_index) / frameBytes_);
    if (unplayed < 0) unplayed = unplayedFrames();
    PulseOperation flushing(pa_stream_flush(stream_.get(), nullptr, nullptr));
    const std::int64_t back = source_->clock() - (serverClock_ - unplayed);
    if (back > 0) source_->rewind(back);
    serverClock_ = source_->clock();
    publishClock();
    releaseHeard();
  }

  void corkStream(bool cork) {
    corked_ = cork;
    PulseOperation corking(pa_stream_cork(stream_.get(), cork ? 1 : 0, nullptr, nullptr));
    publishClock();
  }

  // ---- the listener's place ----

  std::int64_t unplayedFrames() {
    pa_usec_t latency = 0;
    int negative = 0;
    if (!stream_ || pa_stream_get_latency(stream_.get(), &latency, &negative) < 0)
      return std::max<std::int64_t>(0, serverClock_ - heardClock());
    if (negative) return 0;
    return static_cast<std::int64_t>(latency * static_cast<std::uint64_t>(format_.sampleRate) / 1000000);
  }

  std::int64_t heardClockLocked() const {
    if (!heard_.running) return heard_.clock;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - heard_.at);
    return std::min(heard_.written, heard_.clock + elapsed.count() * format_.sampleRate / 1000000);
  }

  void publishClock() {
    const std::int64_t unplayed = streamReady() ? unplayedFrames() : 0;
    std::lock_guard<std::mutex> lock(clockMutex_);
    heard_.written = serverClock_;
    heard_.clock = serverClock_ - std::min(unplayed, std::max<std::int64_t>(0, serverClock_));
    heard_.at = SteadyClock::now();
    heard_.running = streamReady() && !corked_;
  }

  // Raises what the listener has heard, and wakes up for the next event.
  void releaseHeard() {
    if (!source_) return;
    const std::int64_t heard = heardClock();
    source_->releaseHeard(heard);
    const std::int64_t next = source_->nextEventClock();
    if (next < 0 || corked_ || !streamReady()) {
      disarmTimer(eventTimer_);
      return;
    }
    const std::int64_t micros = std::max<std::int64_t>(1000, (next - heard) * 1000000 / format_.sampleRate);
    armTimer(eventTimer_, std::chrono::microseconds(micros), &PulseOutput::onEventTimer);
  }

  // Every kStallAfter: a running stream whose server took nothing since the
  // last look, though it holds sound, has stalled.
  void watch() {
    armTimer(watchTimer_, std::chrono::microseconds(kStallAfter), &PulseOutput::onWatchTimer);
    if (streamReady()) onStartOrStop(stream_.get(), this);  // the next look's timing
    if (!streamReady() || corked_ || pa_stream_is_suspended(stream_.get()) == 1) {
      watchedRead_ = -1;
      return;
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get());
    if (!timing || timing->read_index_corrupt || timing->write_index <= timing->read_index) {
      watchedRead_ = -1;
      return;
    }
    if (timing->read_index != watchedRead_) {
      watchedRead_ = timing->read_index;
      return;
    }
    watchedRead_ = -1;
    connectionLost("the sound server stopped taking sound");
  }

  // ---- timers ----

  using TimeCallback = void (*)(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*);
  void armTimer(pa_time_event*& event, std::chrono::microseconds in, TimeCallback callback) {
    // The main loop's time events run on the wall clock.
    struct timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(std::max<std::int64_t>(0, in.count())));
    if (event) api_->time_restart(event, &when);
    else event = api_->time_new(api_, &when, callback, this);
  }
  void disarmTimer(pa_time_event* event) {
    if (event) api_->time_restart(event, nullptr);
  }

  // ---- callbacks, on the main loop's thread with its lock held ----

  static void onContextState(pa_context* context, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    pa_threaded_mainloop_signal(self->loop(), 0);
    if (context != self->context_.get() || self->stopped_ || !self->opened_) return;
    if (state == PA_CONTEXT_READY) {
      if (self->connecting_) self->createStream();  // a failure: the reconnect timer tries again
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
      self->connectionLost("the sound server went away");  // while connecting: the timer tries again
    }
  }

  static void onStreamState(pa_stream* stream, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    pa_threaded_mainloop_signal(self->loop(), 0);
    if (stream != self->stream_.get() || self->stopped_ || !self->opened_) return;
    if (state == PA_STREAM_READY && self->connecting_) self->streamBack();
    else if (!PA_STREAM_IS_GOOD(state)) self->connectionLost("the stream failed");
  }

  static void onWrite(pa_stream*, std::size_t, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    self->writeReady();
  }

  static void onLatency(pa_stream*, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    self->publishClock();
    self->releaseHeard();
  }

  static void onStartOrStop(pa_stream* stream, void* user) {
    PulseOperation update(pa_stream_update_timing_info(stream, &PulseOutput::onUpdated, user));
  }
  static void onUpdated(pa_stream*, int, void* user) { onLatency(nullptr, user); }

  static void onSuccess(pa_stream*, int, void* user) {
    pa_threaded_mainloop_signal(static_cast<PulseOutput*>(user)->loop(), 0);
  }

  // The default sink's rate, else the server's.
  static void onServerInfo(pa_context* context, const pa_server_info* info, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    if (info) self->serverRate_ = static_cast<int>(info->sample_spec.rate);
    if (info && info->default_sink_name) {
      PulseOperation sink(pa_context_get_sink_info_by_name(context, info->default_sink_name, &PulseOutput::onSinkInfo, self));
      if (sink.get()) return;
    }
    self->serverInfoDone_ = true;
    pa_threaded_mainloop_signal(self->loop(), 0);
  }

  static void onSinkInfo(pa_context*, const pa_sink_info* info, int last, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    if (info) self->serverRate_ = static_cast<int>(info->sample_spec.rate);
    if (!last) return;
    self->serverInfoDone_ = true;
    pa_threaded_mainloop_signal(self->loop(), 0);
  }

  static void onWaitTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    self->waitTimedOut_ = true;
    pa_threaded_mainloop_signal(self->loop(), 0);
  }
  static void onEventTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    static_cast<PulseOutput*>(user)->releaseHeard();
  }
  static void onWatchTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    static_cast<PulseOutput*>(user)->watch();
  }
  static void onReconnectTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    static_cast<PulseOutput*>(user)->reconnect();
  }

  PulseMainloop mainloop_;
  pa_mainloop_api* api_ = nullptr;
  OutputFormat format_;
  std::int64_t frameBytes_ = 8;

  // Guarded by the main loop's lock.
  PulseContext context_;
  PulseStream stream_;
  MixSource* source_ = nullptr;
  bool opened_ = false;           // open() is done: the callbacks take over the connection
  bool stopped_ = false;
  bool corked_ = false;           // paused: the server holds nothing
  bool rewritePending_ = false;   // a command's change waits to be written over the buffer
  std::int64_t serverClock_ = 0;  // the mixer's clock at the server's write index
  std::int64_t lostUnplayed_ = 0; // what a lost server had not played
  bool connecting_ = false;       // the connection was lost: connecting again
  std::int64_t watchedRead_ = -1;
  bool waitTimedOut_ = false;
  int serverRate_ = 0;
  std::string server_;            // the server's address, once connected
  bool serverInfoDone_ = false;
  pa_time_event* eventTimer_ = nullptr;
  pa_time_event* waitTimer_ = nullptr;
  pa_time_event* watchTimer_ = nullptr;
  pa_time_event* reconnectTimer_ = nullptr;
  std::vector<float> stereo_, spread_;
  std::vector<std::int16_t> pcm16_;

  std::atomic<bool> waitingForSound_{false};  // a write stopped short for want of decoded sound

  // The listener's place as the loop's thread last learnt it; read by any thread.
  struct Heard {
    std::int64_t clock = 0;    // the mixer's clock heard at `at`
    std::int64_t written = 0;  // the mixer's clock at the server's write index
    SteadyClock::time_point at{};
    bool running = false;      // the server plays: the place moves on with time
  };
  mutable std::mutex clockMutex_;
  Heard heard_;
};

Result PulseOutput::open(const OutputFormat& wanted) {
  mainloop_.reset(pa_threaded_mainloop_new());
  if (!mainloop_) return Result::OutputInit;
  api_ = pa_threaded_mainloop_get_api(loop());
  pa_threaded_mainloop_set_name(loop(), "audio-output");
  if (pa_threaded_mainloop_start(loop()) < 0) return Result::OutputInit;
  format_ = wanted;
  PulseLock lock(loop());
  if (!connectContext()) return Result::OutputInit;
  const bool connected = waitUntil(
      [&] {
        const pa_context_state_t state = pa_context_get_state(context_.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      },
      kConnectWait);
  if (!connected || pa_context_get_state(context_.get()) != PA_CONTEXT_READY) return Result::OutputInit;
  if (const char* server = pa_context_get_server(context_.get())) server_ = server;
  // The server's own rate, so that it need not convert (as the SDL device
  // may change the rate too).
  PulseOperation info(pa_context_get_server_info(context_.get(), &PulseOutput::onServerInfo, this));
  waitUntil([&] { return serverInfoDone_; }, kOperationWait);
  if (serverRate_ >= 8000 && serverRate_ <= 384000) format_.sampleRate = serverRate_;
  if (format_.channels < 1 || format_.channels > static_cast<int>(PA_CHANNELS_MAX)) return Result::OutputCreateBuffer;
  frameBytes_ = static_cast<std::int64_t>(format_.channels) * (format_.sampleFormat == SampleFormat::PcmFloat ? 4 : 2);
  const std::int64_t request = static_cast<std::int64_t>(std::max(64, format_.blockFrames)) * std::max(1, format_.blocks);
  format_.keepFrames = static_cast<int>(request * kServerBlocks * 2);
  stereo_.resize(static_cast<std::size_t>(kChunkFrames) * 2);
  spread_.resize(static_cast<std::size_t>(kChunkFrames) * format_.channels);
  pcm16_.resize(spread_.size());
  if (!createStream()) return Result::OutputCreateBuffer;
  const bool streaming = waitUntil(
      [&] {
        const pa_stream_state_t state = pa_stream_get_state(stream_.get());
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      },
      kConnectWait);
  if (!streaming || !streamReady()) return Result::OutputCreateBuffer;
  opened_ = true;
  watch();
  return Result::Ok;
}

}  // namespace

std::unique_ptr<Output> makePulseOutput(const OutputFormat& wanted, Result& result) {
  auto output = std::make_unique<PulseOutput>();
  result = output->open(wanted);
  if (result != Result::Ok) return nullptr;
  return output;
}

}  // namespace detail
}  // namespace engine
