/*
 * Records a PulseAudio source through a parec child process and turns its raw stereo float output
 * into a mono sample vector, with each read stamped on the monotonic clock. The constructor starts
 * parec first and the reader thread second, then waits for a tenth of a second of sound. The
 * reader appends frames and chunk stamps under mutex_ and wakes waiters through grown_. The query
 * methods read that shared state under the same lock. The destructor must stop parec before
 * joining, because the reader leaves its loop only at the end of the pipe.
 */
#include "Recorder.h"

#include "Processes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace bench {

namespace {

constexpr double kEnvelopeSeconds = 0.5;  // chunks either side of a frame that set its offset
// Bytes in one stereo float32 frame: 8 on common platforms.
constexpr int kBytesPerFrame = 2 * sizeof(float);

}  // namespace

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole seconds plus nanoseconds scaled to a fraction of a second.
  return now.tv_sec + now.tv_nsec / 1e9;
}

Recorder::Recorder(const std::vector<std::string>& environment, const std::string& source, int rate) : rate_(rate) {
  pid_ = spawnReading({"parec", "--device=" + source, "--format=float32le", "--rate=" + std::to_string(rate),
                       "--channels=2", "--latency-msec=5", "--raw"},
                      environment, output_);
  if (pid_ < 0) {
    failure_ = "parec is not installed";
    return;
  }
  // Started only after output_ holds the pipe, since the thread reads from it at once.
  reader_ = std::thread([this] { read(); });
  // At 48000 Hz this waits for 4800 frames. When parec ends first, the result is also false.
  if (!waitForFrames(rate / 10, 5)) failure_ = "parec recorded nothing within 5 s";
}

Recorder::~Recorder() {
  if (pid_ > 0) stopProcess(pid_, 1);  // its end of the pipe closes: the reader sees the end
  // The join must come after stopProcess, or it would wait forever on a blocked read.
  if (reader_.joinable()) reader_.join();
  if (output_ >= 0) close(output_);
}

void Recorder::read() {
  std::vector<char> buffer(1 << 16);
  std::size_t kept = 0;  // bytes of an incomplete frame from the last read
  for (;;) {
    // Reads in behind the kept bytes, so that a frame split across two reads is completed.
    const ssize_t got = ::read(output_, buffer.data() + kept, buffer.size() - kept);
    // Stamped before taking the lock, so time spent waiting for the mutex does not count in the
    // chunk's trip.
    const double arrival = monotonicSeconds();
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 is the end of the pipe and a negative one any other error; both end the
    // recording.
    if (got <= 0) break;
    const std::size_t bytes = kept + static_cast<std::size_t>(got);
    // Example: 4 kept bytes plus 16 read make 20 bytes, which is 2 whole frames with 4 bytes kept.
    const std::size_t whole = bytes / kBytesPerFrame;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The chunk's first frame is the count of frames before it. A read with no whole frame still
      // adds a chunk, with the same first frame as the next one.
      chunks_.push_back({static_cast<std::int64_t>(mono_.size()), arrival});
      for (std::size_t i = 0; i < whole; ++i) {
        float pair[2];
        std::memcpy(pair, buffer.data() + i * kBytesPerFrame, sizeof pair);
        mono_.push_back(0.5f * (pair[0] + pair[1]));
      }
    }
    grown_.notify_all();
    kept = bytes - whole * kBytesPerFrame;
    // Moves the partial frame's bytes to the front of the buffer for the next read.
    std::memmove(buffer.data(), buffer.data() + whole * kBytesPerFrame, kept);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so a waiter's predicate sees it together with the final size.
    ended_ = true;
  }
  grown_.notify_all();
}

std::int64_t Recorder::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::int64_t>(mono_.size());
}

bool Recorder::waitForFrames(std::int64_t count, double seconds) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate also returns true once parec has ended, so the size is checked again to tell
  // "ended" apart from "reached".
  return grown_.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&] { return ended_ || static_cast<std::int64_t>(mono_.size()) >= count; }) &&
         static_cast<std::int64_t>(mono_.size()) >= count;
}

std::vector<float> Recorder::mono(std::int64_t from, std::int64_t count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t size = static_cast<std::int64_t>(mono_.size());
  // Example: with 100 frames, from 90 and count 20 gives [90, 100); from -5 and count 10 gives [0,
  // 5).
  const std::int64_t begin = std::clamp<std::int64_t>(from, 0, size);
  const std::int64_t end = std::clamp<std::int64_t>(from + count, begin, size);
  return std::vector<float>(mono_.begin() + begin, mono_.begin() + end);
}

double Recorder::offsetNear(std::int64_t frame) const {
  // At 48000 Hz the reach is 24000 frames.
  const std::int64_t reach = static_cast<std::int64_t>(kEnvelopeSeconds * rate_);
  // [first, last) spans the chunks whose first frame lies within reach of the frame on either
  // side.
  auto first = std::lower_bound(chunks_.begin(), chunks_.end(), frame - reach,
                                [](const Chunk& c, std::int64_t f) { return c.firstFrame < f; });
  auto last = std::upper_bound(chunks_.begin(), chunks_.end(), frame + reach,
                               [](std::int64_t f, const Chunk& c) { return f < c.firstFrame; });
  if (first == last) {  // beyond the recording so far: its latest chunks
    last = chunks_.end();
    // Takes at most the last 200 chunks.
    first = last - std::min<std::ptrdiff_t>(last - chunks_.begin(), 200);
  }
  double offset = 1e300;
  // Example: a chunk stamped at 10.0105 s whose first frame is 480 at 48000 Hz gives an offset of
  // 10.0005 s.
  for (auto c = first; c != last; ++c) offset = std::min(offset, c->arrival - double(c->firstFrame) / rate_);
  return offset;
}

double Recorder::timeOf(std::int64_t frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns 0 until the first chunk has arrived.
  if (chunks_.empty()) return 0;
  return offsetNear(frame) + double(frame) / rate_;
}

std::int64_t Recorder::frameAt(double time) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (chunks_.empty()) return 0;
  // The offset changes little from one second to the next: the frame found
  // with the latest offset picks the chunks whose offset counts.
  const std::int64_t latest = static_cast<std::int64_t>((time - offsetNear(chunks_.back().firstFrame)) * rate_);
  // Adding 0.5 rounds to the nearest frame.
  return static_cast<std::int64_t>((time - offsetNear(latest)) * rate_ + 0.5);
}

double Recorder::chunkMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::int64_t> sizes;
  // Chunk sizes are the differences between consecutive first frames. nth_element finds the median
  // without a full sort.
  for (std::size_t i = 1; i < chunks_.size(); ++i) sizes.push_back(chunks_[i].firstFrame - chunks_[i - 1].firstFrame);
  if (sizes.empty()) return 0;
  std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
  // Example: a median of 240 frames at 48000 Hz gives 5 ms.
  return 1000.0 * sizes[sizes.size() / 2] / rate_;
}

}  // namespace bench
