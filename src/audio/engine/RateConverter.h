#pragma once
// Resamples interleaved float stereo from a sound's rate to the output rate
// (libswresample). One thread at a time.

#include "audio/engine/Engine.h"
#include "audio/engine/lib/SwrHandle.h"

namespace engine {

class RateConverter {
 public:
  /// Prepares for `inRate` -> `outRate`; equal rates pass samples through.
  bool configure(int inRate, int outRate, Resampler quality);
  /// Forgets buffered input (after a seek); keeps the rates.
  void reset();

  /// Converts `inFrames` frames; writes at most `maxOut` frames to `out`.
  /// Callers keep inFrames <= maxInputFor(maxOut). Returns frames written, -1 on error.
  long convert(const float* in, long inFrames, float* out, long maxOut);
  /// Hands out what is still buffered at the end of the input.
  long drain(float* out, long maxOut);
  /// Input frames whose output surely fits in `outFrames`.
  long maxInputFor(long outFrames) const;

  bool passThrough() const { return inRate_ == outRate_; }

 private:
  SwrHandle swr_;
  int inRate_ = 0;
  int outRate_ = 0;
  Resampler quality_ = Resampler::Default;
};

}  // namespace engine
