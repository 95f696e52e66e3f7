#pragma once
// A lock-free ring of interleaved stereo float frames for exactly one
// producer thread and one consumer thread. Allocates only in the constructor.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace engine {

class StereoRing {
 public:
  explicit StereoRing(std::size_t capacityFrames) : buffer_(capacityFrames * 2), capacity_(capacityFrames) {}

  /// Producer only.
  std::size_t freeFrames() const {
    return capacity_ - (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
  }
  std::size_t capacity() const { return capacity_; }

  /// Producer only. Writes up to `frames` frames; returns how many fit.
  std::size_t write(const float* in, std::size_t frames) {
    const std::size_t w = written_.load(std::memory_order_relaxed);
    frames = std::min(frames, capacity_ - (w - read_.load(std::memory_order_acquire)));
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

  /// Consumer only. Drops everything written so far.
  void discard() { read_.store(written_.load(std::memory_order_acquire), std::memory_order_release); }
  /// Consumer only.
  bool empty() const {
    return written_.load(std::memory_order_acquire) == read_.load(std::memory_order_relaxed);
  }

 private:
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
  std::atomic<std::size_t> written_{0};  // frames ever written (producer)
  std::atomic<std::size_t> read_{0};     // frames ever read (consumer)
};

}  // namespace engine
