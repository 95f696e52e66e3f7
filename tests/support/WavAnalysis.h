#pragma once
// Reading and measuring the WAV files the engine's test output writes.

#include <string>
#include <vector>

namespace testing_support {

struct Audio {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
  double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0.0; }
};

/// Reads a float or 16-bit PCM WAV file; empty Audio on failure. A header
/// whose sizes were not yet filled in (the writer still running) reads as
/// far as the file goes.
Audio readWav(const std::string& path);

/// Amplitude of the sine at `frequency` Hz in the first channel over
/// [fromSeconds, toSeconds) (Goertzel; a full-scale sine gives about 1.0).
double toneLevel(const Audio& audio, double frequency, double fromSeconds, double toSeconds);

/// Root mean square of the first channel over [fromSeconds, toSeconds).
double rmsLevel(const Audio& audio, double fromSeconds, double toSeconds);

/// Time of the first sample whose magnitude exceeds `threshold`; -1 if none.
double firstSoundSeconds(const Audio& audio, float threshold = 1e-3f);

}  // namespace testing_support
