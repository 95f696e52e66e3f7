#pragma once
// A lock-free ring of interleaved stereo float frames for exactly one
// producer thread and one consumer thread. Allocates only in the constructor.
//
// The consumer may step back over frames it read (unread()): the producer
// never writes over the last `keepFrames` frames read, which an output that
// keeps mixed sound ahead of the listener needs to mix a stretch again.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace engine {

class StereoRing {
 public:
  explicit StereoRing(std::size_t capacityFrames, std::size_t keepFrames = 0)
      : buffer_((capacityFrames + keepFrames) * 2), capacity_(capacityFrames + keepFrames), keep_(keepFrames) {}

  /// Producer only.
  std::size_t freeFrames() const {
    return room(written_.load(std::memory_order_relaxed));
  }
  /// Frames the producer may have waiting to be read.
  std::size_t capacity() const { return capacity_ - keep_; }

  /// Producer only. Writes up to `frames` frames; returns how many fit.
  std::size_t write(const float* in, std::size_t frames) {
    const std::size_t w = written_.load(std::memory_order_relaxed);
    frames = std::min(frames, room(w));
    copy(in, w, frames, true);
    written_.store(w + frames, std::memory_order_release);
    return frames;
  }

  /// Consumer only. Reads up to `frames` frames; returns how many there were.
  std::size_t read(float* out, std::size_t frames) {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    frames = std::min(frames, written_.load(std::memory_order_acquire) - r);
    copy(out, r, frames, false);
    read_.store(r + frames, std::memory_order_release);
    return frames;
  }
  /// Frames ever read; any thread.
  std::size_t framesRead() const { return read_.load(std::memory_order_acquire); }
  /// Frames ever written; producer only.
  std::size_t framesWritten() const { return written_.load(std::memory_order_relaxed); }

  /// Consumer only: frames waiting to be read.
  std::size_t readable() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
  }

  /// Consumer only: reads the last `frames` frames read again. At most the
  /// ring's keepFrames, and none from before the latest discard().
  void unread(std::size_t frames) {
    read_.store(read_.load(std::memory_order_relaxed) - frames, std::memory_order_release);
  }
  std::size_t keepFrames() const { return keep_; }

  /// Consumer only. Drops everything written so far.
  void discard() { read_.store(written_.load(std::memory_order_acquire), std::memory_order_release); }
  /// Consumer only.
  bool empty() const {
    return written_.load(std::memory_order_acquire) == read_.load(std::memory_order_relaxed);
  }

 private:
  std::size_t room(std::size_t written) const {
    const std::size_t used = written - read_.load(std::memory_order_acquire) + keep_;
    return used >= capacity_ ? 0 : capacity_ - used;
  }

  void copy(float* outside, std::size_t position, std::size_t frames, bool intoRing) {
    std::size_t done = 0;
    while (done < frames) {
      const std::size_t at = (position + done) % capacity_;
      const std::size_t n = std::min(frames - done, capacity_ - at);
      float* ring = buffer_.data() + at * 2;
      float* other = outside + done * 2;
      if (intoRing) std::memcpy(ring, other, n * 2 * sizeof(float));
      else std::memcpy(other, ring, n * 2 * sizeof(float));
      done += n;
    }
  }
  void copy(const float* in, std::size_t position, std::size_t frames, bool intoRing) {
    copy(const_cast<float*>(in), position, frames, intoRing);
  }

  std::vector<float> buffer_;
  const std::size_t capacity_;
  const std::size_t keep_;  // frames read that the producer leaves alone
  std::atomic<std::size_t> written_{0};  // frames ever written (producer)
  std::atomic<std::size_t> read_{0};     // frames ever read (consumer)
};

}  // namespace engine
