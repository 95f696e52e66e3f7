#pragma once
// Reading and measuring WAV files: what the engine's test output writes, the
// fixtures, recordings. The one WAV reader of the tests.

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

/// The part of a WAV file from `fromSeconds` on; times in the result count
/// from there. For the newest part of a long file that is being written.
Audio readWavFrom(const std::string& path, double fromSeconds);

/// Seconds of sound a WAV file holds so far, from its header and its size on
/// disk: cheap enough to poll a file that is being written. 0 when unreadable.
double wavFileSeconds(const std::string& path);

/// Amplitude of the sine at `frequency` Hz in the first channel over
/// [fromSeconds, toSeconds) (Goertzel; a full-scale sine gives about 1.0).
double toneLevel(const Audio& audio, double frequency, double fromSeconds, double toSeconds);

/// Root mean square of the first channel over [fromSeconds, toSeconds).
double rmsLevel(const Audio& audio, double fromSeconds, double toSeconds);

/// The first frame at or after `fromFrame` in which some channel's magnitude
/// exceeds `threshold`; -1 if none.
long firstSoundFrame(const Audio& audio, long fromFrame = 0, float threshold = 1e-3f);

/// firstSoundFrame in seconds: the time of the first sound at or after
/// `fromSeconds`; -1 if none.
double firstSoundSeconds(const Audio& audio, double fromSeconds = 0, float threshold = 1e-3f);

/// The last frame in which some channel's magnitude exceeds `threshold`; -1
/// if none.
long lastSoundFrame(const Audio& audio, float threshold = 1e-3f);

/// The longest run of frames in [fromFrame, toFrame] in which no channel's
/// magnitude exceeds `threshold`, in seconds: the longest gap in a stream
/// that should be continuous.
double longestSilenceSeconds(const Audio& audio, long fromFrame, long toFrame, float threshold = 1e-3f);

/// How long a WAV file (being written) has held sound: its seconds after the
/// first sound, 0 before any.
double secondsAfterFirstSound(const std::string& path);

}  // namespace testing_support
