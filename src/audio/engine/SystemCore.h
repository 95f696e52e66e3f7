#pragma once
// The inside of a System: settings, output, mixer, the sounds it handed
// out and the worker that runs non-blocking opens.

#include "audio/engine/DriverList.h"
#include "audio/engine/Engine.h"
#include "audio/engine/EventQueue.h"
#include "audio/engine/Mixer.h"
#include "audio/engine/SoundState.h"
#include "audio/engine/output/Output.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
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
  /// Called on the worker's thread after each open that ran to its end.
  using Finished = std::function<void(Sound* sound, const std::shared_ptr<SoundState>& state)>;
  explicit OpenWorker(Finished finished) : finished_(std::move(finished)) {}
  ~OpenWorker() { stop(); }
  void enqueue(std::shared_ptr<SoundState> sound, Sound* handle);
  /// Cancels the queued opens and the one in progress (which ends at its
  /// next check), then waits for the worker.
  void stop();

 private:
  struct Job {
    std::shared_ptr<SoundState> state;
    Sound* handle;
  };
  void run();
  void runQueue();
  const Finished finished_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;                          // guarded by mutex_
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
  SystemCore();
  ~SystemCore();

  Result numDrivers(int& count);
  Result driver(int id, DriverInfo& info);
  Result changeSettings(void (*change)(Settings&, const void*), const void* argument);
  Result init(int maxChannels);
  Result release();
  int outputRate() const;

  Result createStream(const std::string& path, std::uint32_t modeFlags, const SoundRange& range, Sound*& sound);
  Result releaseSound(Sound* sound);
  Result play(Sound* sound, bool paused, Channel& channel);

  /// False when the events' descriptor could not be made.
  bool eventsReady() const { return events_.ok(); }
  int eventDescriptor() const { return events_.descriptor(); }
  void takeEvents(std::vector<Event>& events);
  Result render(unsigned frames, std::vector<float>* mixed);

 private:
  Result openOutput(const Settings& settings, std::unique_ptr<Output>& output);
  const std::vector<DriverInfo>& driversLocked();
  void openFinished(Sound* sound, const std::shared_ptr<SoundState>& state);
  /// Whether `event` still concerns a sound the user holds: an
  /// OpenFinished for a sound released since is dropped.
  bool current(const RaisedEvent& event);

  EventQueue events_;  // from construction to destruction
  std::mutex takeMutex_;  // one takeEvents at a time; held while the mixer is replaced

  mutable std::mutex configMutex_;  // guards everything below up to sounds
  Settings settings_;
  std::optional<std::vector<DriverInfo>> drivers_;
  bool initialised_ = false;
  std::unique_ptr<Mixer> mixer_;  // changed under takeMutex_ too, which takeEvents reads it under
  std::unique_ptr<Output> output_;
  std::atomic<Mixer*> liveMixer_{nullptr};  // mixer_ while initialised
  std::atomic<Output*> liveOutput_{nullptr};  // output_ while initialised
  std::mutex renderMutex_;  // held by render(); the output is not freed under it

  std::mutex soundsMutex_;
  std::unordered_set<Sound*> sounds_;  // guarded by soundsMutex_
  OpenWorker worker_;
};

}  // namespace detail
}  // namespace engine
