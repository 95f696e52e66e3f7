#pragma once
// The inside of a System: settings, output, mixer, the sounds it handed
// out and the worker that runs non-blocking opens.

#include "audio/engine/DriverList.h"
#include "audio/engine/Engine.h"
#include "audio/engine/Mixer.h"
#include "audio/engine/SoundState.h"
#include "audio/engine/output/Output.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

namespace engine {
namespace detail {

/// Runs non-blocking opens one after another on its own thread.
class OpenWorker {
 public:
  ~OpenWorker() { stop(); }
  void enqueue(std::shared_ptr<SoundState> sound);
  /// Cancels the queued opens and the one in progress (which ends at its
  /// next check), then waits for the worker.
  void stop();

 private:
  void run();
  void runQueue();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<SoundState>> queue_;  // guarded by mutex_
  bool stopping_ = false;                          // guarded by mutex_
  std::thread thread_;                             // guarded by mutex_
  std::shared_ptr<SoundState> current_;            // the open in progress; guarded by mutex_
};

struct Settings {
  OutputType output = OutputType::AutoDetect;
  SpeakerMode speakerMode = SpeakerMode::Stereo;
  unsigned bufferFrames = 1024;
  int buffers = 4;
  int sampleRate = 48000;
  SampleFormat sampleFormat = SampleFormat::PcmFloat;
  int outputChannels = 0;
  Resampler resampler = Resampler::Default;
};

class SystemCore {
 public:
  ~SystemCore();

  Result numDrivers(int& count);
  Result driver(int id, DriverInfo& info);
  Result changeSettings(void (*change)(Settings&, const void*), const void* argument);
  Result init(int maxChannels);
  Result release();
  int outputRate() const;

  Result createStream(const std::string& path, std::uint32_t modeFlags, Sound*& sound);
  Result releaseSound(Sound* sound);
  Result play(Sound* sound, bool paused, Channel& channel);

 private:
  Result openOutput(const Settings& settings, std::unique_ptr<Output>& output);
  const std::vector<DriverInfo>& driversLocked();

  mutable std::mutex configMutex_;  // guards everything below up to sounds
  Settings settings_;
  std::optional<std::vector<DriverInfo>> drivers_;
  bool initialised_ = false;
  std::unique_ptr<Mixer> mixer_;
  std::unique_ptr<Output> output_;
  std::atomic<Mixer*> liveMixer_{nullptr};  // mixer_ while initialised

  std::mutex soundsMutex_;
  std::unordered_set<Sound*> sounds_;  // guarded by soundsMutex_
  OpenWorker worker_;
};

}  // namespace detail
}  // namespace engine
