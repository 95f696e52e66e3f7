#pragma once
// Where the mix goes. An output pulls blocks from the mixer in real time on
// its own thread (or the device's callback thread) until stop(); a driven
// output has no thread and mixes when its caller pulls.

#include "audio/engine/base/Result.h"
#include "audio/engine/base/SampleFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace detail {

/// What an output plays (the engine's mixer).
class MixSource {
 public:
  /// Called from the output's thread only: writes `frames` mixed stereo
  /// frames to `out`. Never blocks or allocates.
  virtual void render(float* out, int frames) noexcept = 0;
  /// Called by a driven output only, on its caller's thread: the same, once
  /// everything playing has what those frames need (this may wait for the
  /// decoder). False when the source stopped.
  virtual bool renderWhenReady(float* out, int frames) = 0;

 protected:
  ~MixSource() = default;
};

struct OutputFormat {
  int sampleRate = 48000;
  int channels = 2;
  SampleFormat sampleFormat = SampleFormat::PcmFloat;
  int blockFrames = 1024;
  int blocks = 4;
};

class Output {
 public:
  virtual ~Output() = default;
  /// The format actually in use (an SDL device may change the rate).
  virtual const OutputFormat& format() const = 0;
  /// Begins pulling from `source`, which must outlive stop().
  virtual Result start(MixSource& source) = 0;
  /// Stops pulling; render() is not called after it returns.
  virtual void stop() = 0;
  /// Called from the engine's decode thread only: with true once the mixer
  /// has been idle for a while, with false when sound is wanted again. An
  /// output that costs something while silent may let go of its device in
  /// between. The result is whether the output is now in the asked state.
  virtual bool setResting(bool resting) {
    (void)resting;
    return true;
  }
  /// True for an output that mixes only when pulled (pull()).
  virtual bool driven() const { return false; }
  /// A driven output: mixes the next `frames` frames on the caller's thread
  /// and appends them, stereo, to `mixed` unless it is null. Any thread, one
  /// at a time. Result::NotInitialised once stopped; Result::Unsupported
  /// from any other output.
  virtual Result pull(unsigned frames, std::vector<float>* mixed) {
    (void)frames;
    (void)mixed;
    return Result::Unsupported;
  }
};

/// Spreads stereo frames over `channels` speakers (mono: the average; more
/// than two: front left and right, the rest silent).
void spreadStereo(const float* stereo, int frames, int channels, float* out);

/// A real-time output that throws the mix away, or writes it to `wavPath`
/// when that is not empty. Opens the file at once: Result::OutputInit when
/// it cannot.
std::unique_ptr<Output> makeTimedOutput(const OutputFormat& format, const std::string& wavPath, Result& result);

/// An output without a thread: nothing is mixed until pull().
std::unique_ptr<Output> makeDrivenOutput(const OutputFormat& format);

/// The default SDL2 playback device. Result::OutputInit when it cannot be
/// opened, Result::OutputCreateBuffer when it refuses the channel count.
std::unique_ptr<Output> makeSdlOutput(const OutputFormat& wanted, Result& result);

}  // namespace detail
}  // namespace engine
