#pragma once
// A fixture whose sound tells where in it one is, and the means to read it
// back from a recording.
//
// The sound is a sine whose frequency rises linearly over the whole file
// (the chirp: any 20 ms of it say the position to some 20 ms), plus white
// noise high-passed above the chirp's band (which, matched against the file
// around that rough position, gives the position to the frame: noise is
// like itself nowhere else). Both channels are the same. ffmpeg makes it at
// 48 kHz, the rate the benchmark's sink and the player's mixer run at, so
// the player hands on the file's frames unchanged but for its volume.
//
// Plain data and functions, for any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct PositionFixture {
  std::string path;
  int rate = 0;
  std::vector<float> mono;  // the file as read back: where the position is matched
  double startHz = 0;       // the chirp's frequency at the file's start
  double hzPerSecond = 0;   // and how fast it rises

  double seconds() const { return rate ? double(mono.size()) / rate : 0; }
};

/// Makes a WAV file of `seconds` at `path` with ffmpeg and reads it back
/// into `fixture`; false when ffmpeg failed or the file cannot be read.
bool makePositionFixture(const std::string& path, double seconds, PositionFixture& fixture);

/// How a piece of a recording stands against the fixture from `position`
/// (a frame of the fixture): how alike they are (normalised correlation,
/// 1 for the same sound at any volume) and the volume the piece was played
/// at (its gain over the fixture).
struct Match {
  std::int64_t position = -1;
  double correlation = 0;
  double gain = 0;
};

/// `piece` against the fixture from `position`.
Match matchAt(const PositionFixture& fixture, const float* piece, std::size_t frames, std::int64_t position);

/// The fixture position where `piece` (10 to 20 ms of a recording) starts:
/// roughly from the chirp's frequency, then to the frame by the best match
/// within 0.25 s of it. Its correlation says how sure that is (over 0.9: the
/// piece is the fixture played from there).
Match locate(const PositionFixture& fixture, const float* piece, std::size_t frames);

/// Root mean square of `piece`.
double rms(const float* piece, std::size_t frames);

}  // namespace bench
