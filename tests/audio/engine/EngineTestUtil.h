#pragma once
// Helpers for the engine tests: a system whose output is a WAV file, one
// whose output the test drives, reference decodes by the ffmpeg command
// line, and alignment. WAV files are read and measured with WavAnalysis.h.

#include "WavAnalysis.h"
#include "audio/engine/Engine.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

using testing_support::Audio;
using testing_support::firstSoundFrame;

/// `ffmpeg -i FILE -f f32le -ac 2 [-ar RATE] -`: the reference decode.
Audio referenceDecode(const std::string& path, int rate = 0);

/// Largest difference between `a` from frame `aFrom` and `b` from `bFrom`
/// over `frames` frames (both channels); a huge value when either is short.
float maxDifference(const Audio& a, long aFrom, const Audio& b, long bFrom, long frames);

/// Sets (or, with a null `value`, removes) an environment variable for its
/// lifetime and puts the old value back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (hadOld_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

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

/// A system with the driven output: nothing is mixed until the test asks,
/// and what it asks for is kept.
class DrivenRig {
 public:
  explicit DrivenRig(int rate = 44100, int channels = 8);
  engine::System& system() { return *system_; }
  engine::Sound* open(const std::string& path, std::uint32_t mode = engine::mode::AccurateTime);
  engine::Channel play(engine::Sound* sound, bool paused = false);
  /// Mixes the next `ms` of output and keeps it.
  void render(int ms);
  /// The frames mixed so far.
  long frames() const { return static_cast<long>(mixed_.size() / 2); }
  /// Everything mixed so far, as stereo Audio at the rig's rate.
  Audio mixed() const;
  /// The events waiting now.
  std::vector<engine::Event> takeEvents();

 private:
  int rate_;
  std::unique_ptr<engine::System> system_;
  std::vector<float> mixed_;
};

/// True when `descriptor` is readable within `timeoutMs`.
bool readable(int descriptor, int timeoutMs = 0);

}  // namespace enginetest
