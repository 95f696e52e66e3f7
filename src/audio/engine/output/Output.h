#pragma once
// Where the mix goes. An output pulls blocks from the mixer in real time on
// its own thread (or the device's callback thread) until stop(); a driven
// output has no thread and mixes when its caller pulls.

#include "audio/engine/base/Result.h"
#include "audio/engine/base/SampleFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace detail {

/// What a command did to the mix (BufferedOutput::change).
enum class MixChange {
  Sound,    // what is heard from now on changed (a start, stop, seek, volume, fade or queue)
  Paused,   // a voice was paused
  Resumed,  // a voice was resumed
};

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

  // A buffering output's side (see BufferedOutput). One caller at a time:
  // the output's thread, or a command's thread holding the output's lock.
  // The mixer's clock counts the frames mixed; a rewind steps it back.

  /// Mixes up to `frames` frames, but only as many as every voice that
  /// sounds has decoded (a voice decoded to its end does not hold the rest
  /// back); returns how many (0: nothing sounds, or it waits for decoding).
  /// Never blocks.
  virtual int renderReady(float* out, int frames) noexcept = 0;
  /// How many frames renderReady() would mix now, without mixing them.
  virtual int readyFrames() noexcept = 0;
  /// True while some voice sounds (playing and not paused).
  virtual bool audible() const noexcept = 0;
  /// How many of the latest frames mixed can be mixed again (rewind()).
  virtual std::int64_t rewindable() const noexcept = 0;
  /// Steps back by `frames` (at most rewindable()), as if they had not been
  /// mixed: the next renderReady() mixes them again, with every command
  /// given since taking effect from their first frame.
  virtual void rewind(std::int64_t frames) noexcept = 0;
  /// The listener has heard the mix up to the clock `heardClock`: raises
  /// the events of the frames heard.
  virtual void releaseHeard(std::int64_t heardClock) noexcept = 0;
  /// The clock of the earliest event waiting to be heard; -1: none.
  virtual std::int64_t nextEventClock() const noexcept = 0;
  /// The mixer's clock.
  virtual std::int64_t clock() const noexcept = 0;

 protected:
  ~MixSource() = default;
};

struct OutputFormat {
  int sampleRate = 48000;
  int channels = 2;
  SampleFormat sampleFormat = SampleFormat::PcmFloat;
  int blockFrames = 1024;
  int blocks = 4;
  int keepFrames = 0;  // how far back a buffering output may ask the mixer to mix again
};

/// An output that keeps mixed sound ahead of the listener (a sound
/// server's buffer). Its lock serialises the mixer's output side; commands
/// change the mixer's state under it, so that they can be made heard at once.
class BufferedOutput {
 public:
  /// Runs `command` (which changes the mixer's state) under the output's
  /// lock, then makes what it changed heard at once: the buffered mix is
  /// mixed again from just ahead of the listener, or the stream is paused.
  virtual void change(MixChange change, const std::function<void()>& command) = 0;
  /// Any thread: the mixer's clock at the frame the listener hears now.
  /// Takes only a lock of its own.
  virtual std::int64_t heardClock() const = 0;
  /// The decode thread wrote sound that an output waiting for it can take.
  /// Called without any of the mixer's locks held.
  virtual void soundReady() = 0;

 protected:
  ~BufferedOutput() = default;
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
  /// The output's buffering side, for one that keeps mixed sound ahead of
  /// the listener; null for the others. Set up before start().
  virtual BufferedOutput* buffered() { return nullptr; }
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

/// One float sample as a 16-bit one, clipped to [-1, 1].
std::int16_t toPcm16(float sample);

/// A real-time output that throws the mix away, or writes it to `wavPath`
/// when that is not empty. Opens the file at once: Result::OutputInit when
/// it cannot.
std::unique_ptr<Output> makeTimedOutput(const OutputFormat& format, const std::string& wavPath, Result& result);

/// An output without a thread: nothing is mixed until pull().
std::unique_ptr<Output> makeDrivenOutput(const OutputFormat& format);

/// A stream to the desktop's sound server (PulseAudio, or PipeWire through
/// its PulseAudio server). Result::OutputInit at once when no server answers.
std::unique_ptr<Output> makePulseOutput(const OutputFormat& wanted, Result& result);

/// The default SDL2 playback device. Result::OutputInit when it cannot be
/// opened, Result::OutputCreateBuffer when it refuses the channel count.
std::unique_ptr<Output> makeSdlOutput(const OutputFormat& wanted, Result& result);

}  // namespace detail
}  // namespace engine
