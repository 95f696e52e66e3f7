// The silent output and the WAV writer: a thread that takes one block from
// the mixer per block period, like a sound card would.

#include "audio/engine/output/Output.h"
#include "audio/engine/output/WavFile.h"
#include "base/Log.h"

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace engine {
namespace detail {

// Turns interleaved stereo frames into frames of `channels` samples. One channel gets the mean of
// left and right (0.8 and 0.2 give 0.5). Two or more channels get left and right first and silence
// in the rest. `out` must hold frames × channels floats.
void spreadStereo(const float* stereo, int frames, int channels, float* out) {
  for (int i = 0; i < frames; ++i) {
    const float left = stereo[i * 2], right = stereo[i * 2 + 1];
    float* frame = out + static_cast<std::ptrdiff_t>(i) * channels;
    if (channels == 1) {
      frame[0] = 0.5f * (left + right);
      continue;
    }
    frame[0] = left;
    frame[1] = right;
    for (int c = 2; c < channels; ++c) frame[c] = 0.0f;
  }
}

// Clamps to -1..1, scales by 32767 and rounds to the nearest integer, so 1.5 gives 32767 and -1
// gives -32767; -32768 is never produced. A NaN sample gives 32767, since fmin returns its other
// argument.
std::int16_t toPcm16(float sample) {
  return static_cast<std::int16_t>(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, sample)) * 32767.0f));
}

namespace {

class TimedOutput final : public Output {
 public:
  explicit TimedOutput(const OutputFormat& format) : format_(format) {}
  ~TimedOutput() override { stop(); }

  bool openFile(const std::string& path) {
    return wav_.open(path, format_.sampleRate, format_.channels,
                     format_.sampleFormat == SampleFormat::PcmFloat);
  }
  void enableFile() { writing_ = true; }

  const OutputFormat& format() const override { return format_; }

  // Without a file there is no one to hear the silence: the thread sleeps
  // instead of mixing it. The WAV writer keeps its file a true timeline.
  bool setResting(bool resting) override {
    if (writing_) return true;
    {
      std::lock_guard<std::mutex> lock(restMutex_);
      resting_ = resting;
    }
    restCondition_.notify_all();
    return true;
  }

  Result start(MixSource& source) override {
    // A second start while running does nothing. The thread uses `source` by reference, so it must
    // outlive the thread until stop() returns.
    if (running_.exchange(true)) return Result::Ok;
    thread_ = std::thread([this, &source] { run(source); });
    return Result::Ok;
  }

  void stop() override {
    {
      std::lock_guard<std::mutex> lock(restMutex_);
      // running_ is cleared under restMutex_ so that a thread which has just checked its rest
      // predicate cannot miss the notification below and wait forever. A second stop(), such as
      // the destructor's, returns here without joining.
      if (!running_.exchange(false)) return;
    }
    restCondition_.notify_all();
    thread_.join();
    // The file is closed only after the join, once the thread can no longer write to it.
    wav_.close();
  }

 private:
  void run(MixSource& source) {
    pthread_setname_np(pthread_self(), "audio-output");
    try {
      const int frames = format_.blockFrames;
      std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
      std::vector<float> spread(static_cast<std::size_t>(frames) * format_.channels);
      // Integer nanoseconds per block, rounded down: 512 frames at 48000 Hz give 10,666,666 ns.
      const auto period = std::chrono::nanoseconds(1'000'000'000LL * frames / format_.sampleRate);
      auto next = std::chrono::steady_clock::now();
      while (running_.load()) {
        if (resting_) {
          std::unique_lock<std::mutex> lock(restMutex_);
          restCondition_.wait(lock, [this] { return !resting_ || !running_.load(); });
          // The schedule restarts from now, so the time spent resting is not made up with a burst
          // of blocks.
          next = std::chrono::steady_clock::now();
          continue;
        }
        source.render(stereo.data(), frames);
        if (writing_) {
          spreadStereo(stereo.data(), frames, format_.channels, spread.data());
          if (!wav_.write(spread.data(), spread.size())) {
            logMessage("Audio output: cannot write the WAV file.\n");
            // After one failed write no more blocks go to the file, but the thread keeps rendering
            // at the same pace.
            writing_ = false;
          }
        }
        // Each deadline advances from the previous one, not from now, so rendering time does not
        // add up as drift. A late block makes sleep_until return at once.
        next += period;
        std::this_thread::sleep_until(next);
      }
    } catch (...) {
      logMessage("Audio output thread stopped.\n");
    }
  }

  OutputFormat format_;
  WavFile wav_;
  bool writing_ = false;  // set before start(); then the output thread's
  std::atomic<bool> running_{false};
  std::mutex restMutex_;
  std::condition_variable restCondition_;
  std::atomic<bool> resting_{false};  // changed under restMutex_
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Output> makeTimedOutput(const OutputFormat& format, const std::string& wavPath, Result& result) {
  auto output = std::make_unique<TimedOutput>(format);
  result = Result::Ok;
  if (!wavPath.empty()) {
    if (!output->openFile(wavPath)) {
      result = Result::OutputInit;
      return nullptr;
    }
    output->enableFile();
  }
  return output;
}

}  // namespace detail
}  // namespace engine
