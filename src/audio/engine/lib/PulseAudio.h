#pragma once
// libpulse's asynchronous API: the threaded main loop, a context (the
// connection to the server), a playback stream and a pending operation, each
// owned once. The main loop's lock guards every call on the context and the
// stream; it is recursive.

#include <pulse/pulseaudio.h>

#include <memory>

namespace engine {

struct PulseMainloopFree {
  void operator()(pa_threaded_mainloop* loop) const noexcept { pa_threaded_mainloop_free(loop); }
};
/// Stopped (pa_threaded_mainloop_stop, without its lock held) before it is freed.
using PulseMainloop = std::unique_ptr<pa_threaded_mainloop, PulseMainloopFree>;

struct PulseContextRelease {
  void operator()(pa_context* context) const noexcept {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
/// Released under the main loop's lock.
using PulseContext = std::unique_ptr<pa_context, PulseContextRelease>;

struct PulseStreamRelease {
  void operator()(pa_stream* stream) const noexcept {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_READY || pa_stream_get_state(stream) == PA_STREAM_CREATING)
      pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
};
/// Released under the main loop's lock.
using PulseStream = std::unique_ptr<pa_stream, PulseStreamRelease>;

/// A reference to an operation in progress; dropped under the main loop's lock.
class PulseOperation {
 public:
  explicit PulseOperation(pa_operation* operation = nullptr) : operation_(operation) {}
  ~PulseOperation() {
    if (operation_) pa_operation_unref(operation_);
  }
  PulseOperation(const PulseOperation&) = delete;
  PulseOperation& operator=(const PulseOperation&) = delete;
  pa_operation* get() const { return operation_; }
  bool running() const { return operation_ && pa_operation_get_state(operation_) == PA_OPERATION_RUNNING; }

 private:
  pa_operation* operation_;
};

/// Holds the main loop's lock for a scope.
class PulseLock {
 public:
  explicit PulseLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~PulseLock() { pa_threaded_mainloop_unlock(loop_); }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace engine
