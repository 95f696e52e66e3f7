#pragma once
// Helpers for the engine tests: a system whose output is a WAV file, WAV
// reading, reference decodes by the ffmpeg command line, and alignment.

#include "audio/engine/Engine.h"

#include <memory>
#include <string>
#include <vector>

namespace enginetest {

struct Audio {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
};

/// Reads a float or 16-bit PCM WAV file; empty Audio on failure.
Audio readWav(const std::string& path);

/// `ffmpeg -i FILE -f f32le -ac 2 [-ar RATE] -`: the reference decode.
Audio referenceDecode(const std::string& path, int rate = 0);

/// Index of the first frame whose left or right sample exceeds `threshold`, -1 if none.
long firstSound(const Audio& audio, long from = 0, float threshold = 1e-4f);

/// Largest difference between `a` from frame `aFrom` and `b` from `bFrom`
/// over `frames` frames (both channels); a huge value when either is short.
float maxDifference(const Audio& a, long aFrom, const Audio& b, long bFrom, long frames);

/// A system writing its mix to a WAV file in the test's sandbox.
class WavRig {
 public:
  explicit WavRig(int rate = 44100, int channels = 8);
  ~WavRig();
  engine::System& system() { return *system_; }
  engine::Sound* open(const std::string& path, std::uint32_t mode = engine::mode::AccurateTime);
  /// Releases the system (so the file is complete) and reads what it wrote.
  Audio finish();
  void sleepMs(int ms) const;

 private:
  std::string wavPath_;
  std::unique_ptr<engine::System> system_;
};

}  // namespace enginetest
