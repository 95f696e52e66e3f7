#pragma once
// The interface between the engine and its format decoders. A decoder turns
// one file into interleaved float stereo at its own sample rate; the engine
// resamples, mixes and outputs. One decoder is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

/// Why a decoder could not be opened.
enum class OpenError {
  None,
  FileNotFound,   // no such file, or it cannot be opened for reading
  Format,         // not this format, truncated, or corrupt
  Resource,       // something the decoder needs is missing (e.g. the SoundFont)
  TooLarge,       // larger than any real file of its format (see kMaxMidiBytes, kMaxModuleBytes)
  Memory,
  Internal,
};

class Decoder {
 public:
  virtual ~Decoder() = default;

  /// Frames per second of what decode() delivers (fixed for the decoder's life).
  virtual int sampleRate() const = 0;

  /// Writes up to `maxFrames` interleaved stereo float frames (-1.0..1.0) into
  /// `out` and returns how many it wrote: 0 at the end, -1 on a decoding error.
  virtual long decode(float* out, long maxFrames) = 0;

  /// Positions the decoder so that the next decode() starts at exactly
  /// `frame` (counted at sampleRate()). False when seeking is impossible.
  virtual bool seek(std::int64_t frame) = 0;

  /// Length in milliseconds: exact when the decoder was opened for accurate
  /// time, otherwise a fast estimate. -1 when unknown.
  virtual std::int64_t lengthMs() const = 0;

  /// Title embedded in the file (module song name, MIDI track name), or "".
  virtual std::string title() const = 0;
};

/// Both are read whole into memory (libopenmpt keeps the module and its
/// decoded samples, FluidSynth's player a copy of the MIDI file), and every
/// MIDI event is walked at open. Real modules, even with many long 16-bit
/// samples, stay within a few tens of MB, and real MIDI files, which hold
/// only events, within a few MB; a larger file is refused at once with
/// OpenError::TooLarge instead of taking seconds and gigabytes to open.
constexpr std::uint64_t kMaxModuleBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxMidiBytes = std::uint64_t{16} << 20;

/// libopenmpt: MOD, S3M, XM, IT. Null with `error` set on failure. Never throws.
std::unique_ptr<Decoder> openModuleDecoder(const std::string& path, OpenError& error);

/// FluidSynth with the system's General MIDI SoundFont. A missing SoundFont is
/// OpenError::Resource with `errorText` naming the file, a file above
/// kMaxMidiBytes OpenError::TooLarge with `errorText` saying so. Never throws.
std::unique_ptr<Decoder> openMidiDecoder(const std::string& path, OpenError& error,
                                         std::string& errorText);

/// Path of the General MIDI SoundFont: $TARNWICK_SOUNDFONT when set (tests use
/// it to simulate a missing file), else /usr/share/sounds/sf2/default-GM.sf2.
std::string soundFontPath();

}  // namespace engine
