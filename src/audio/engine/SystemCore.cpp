/*
 * Keeps a System's settings, lazily listed drivers, output, mixer, event queue and the set of
 * Sound handles it gave out. Settings change only before init. init opens the output, builds a
 * mixer sized from its format, starts the decode thread and then the output, and only then
 * publishes both through atomic pointers. release clears those pointers first and then tears down
 * in nearly the reverse order. OpenWorker runs non-blocking opens one at a time on its own thread
 * and reports each through openFinished, whose events takeEvents filters through current().
 */
#include "audio/engine/SystemCore.h"

#include "base/Log.h"

#include <cstdlib>

namespace engine {
namespace detail {

// ---- OpenWorker --------------------------------------------------------------

void OpenWorker::enqueue(std::shared_ptr<SoundState> sound, Sound* handle) {
  // While stop() is between setting stopping_ and clearing it, a new job is not queued but settled
  // at once in Error.
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) {
    sound->cancel();
    sound->open();  // ends in Error at once: the system is going away
    return;
  }
  queue_.push_back(Job{std::move(sound), handle});
  // The thread starts on the first enqueue and again after a stop, which moves thread_ out and
  // leaves it non-joinable.
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
}

void OpenWorker::stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (auto& job : queue_) job.state->cancel();
    if (current_) current_->cancel();
    // The thread is moved out and joined after the lock is dropped: runQueue takes mutex_ after
    // every open, so joining while holding it could wait forever.
    thread = std::move(thread_);
    wake_.notify_one();
  }
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // Jobs left queued were cancelled above, so opening them only settles each in Error and no sound
  // stays Loading. Clearing stopping_ lets a later enqueue start a new thread.
  for (auto& job : queue_) job.state->open();  // cancelled: ends in Error
  queue_.clear();
  stopping_ = false;
}

void OpenWorker::run() {
  try {
    runQueue();
  } catch (const std::exception& e) {
    logMessage("Audio open worker stopped: %s\n", e.what());
  } catch (...) {
    logMessage("Audio open worker stopped.\n");
  }
}

void OpenWorker::runQueue() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping wins over a non-empty queue; the jobs left behind are settled by stop().
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      current_ = job.state;
    }
    job.state->open();  // catches everything itself
    // A cancelled open skips the callback, since the Sound destructor cancels its state and the
    // handle may already be deleted.
    if (!job.state->cancelled()) finished_(job.handle, job.state);
    std::lock_guard<std::mutex> lock(mutex_);
    current_.reset();
  }
}

// ---- SystemCore ----------------------------------------------------------------

SystemCore::SystemCore()
    : worker_([this](Sound* sound, const std::shared_ptr<SoundState>& state) { openFinished(sound, state); }) {}

SystemCore::~SystemCore() { release(); }

const std::vector<DriverInfo>& SystemCore::driversLocked() {
  if (!drivers_) drivers_ = listDrivers();
  return *drivers_;
}

Result SystemCore::numDrivers(int& count) {
  std::lock_guard<std::mutex> lock(configMutex_);
  count = static_cast<int>(driversLocked().size());
  return Result::Ok;
}

Result SystemCore::driver(int id, DriverInfo& info) {
  std::lock_guard<std::mutex> lock(configMutex_);
  const auto& drivers = driversLocked();
  if (id < 0 || id >= static_cast<int>(drivers.size())) return Result::BadParameter;
  info = drivers[id];
  return Result::Ok;
}

Result SystemCore::changeSettings(void (*change)(Settings&, const void*), const void* argument) {
  std::lock_guard<std::mutex> lock(configMutex_);
  if (initialised_) return Result::AlreadyInitialised;
  change(settings_, argument);
  return Result::Ok;
}

int SystemCore::outputRate() const {
  std::lock_guard<std::mutex> lock(configMutex_);
  return mixer_ ? mixer_->outputRate() : 0;
}

Result SystemCore::openOutput(const Settings& settings, std::unique_ptr<Output>& output) {
  OutputFormat format;
  format.sampleRate = settings.sampleRate;
  format.sampleFormat = settings.sampleFormat;
  format.channels = settings.outputChannels > 0 ? settings.outputChannels
                                                : speakerModeChannels(settings.speakerMode);
  format.blockFrames = static_cast<int>(settings.bufferFrames);
  format.blocks = settings.buffers;
  Result result = Result::Ok;
  // TARNWICK_AUDIO_OUTPUT overrides the choice: "wav:" plus text passes that text to a timed
  // output, "none" gives a timed output with an empty string, and "pulse" or "sdl" pick that
  // output. A Driven setting or "driven" wins over "pulse" and "sdl", and any other value falls
  // through to the settings.
  const char* chosen = std::getenv("TARNWICK_AUDIO_OUTPUT");
  const std::string forced = chosen ? chosen : "";
  if (forced.rfind("wav:", 0) == 0) {
    output = makeTimedOutput(format, forced.substr(4), result);
  } else if (forced == "none") {
    output = makeTimedOutput(format, std::string(), result);
  } else if (forced == "driven" || settings.output == OutputType::Driven) {
    output = makeDrivenOutput(format);
  } else if (forced == "pulse") {
    output = makePulseOutput(format, result);
  } else if (forced == "sdl") {
    output = makeSdlOutput(format, result);
  } else if (settings.output == OutputType::NoSound || driversLocked().empty()) {
    output = makeTimedOutput(format, std::string(), result);
  } else {
    // The sound server directly, else SDL (and through it ALSA). Without a
    // server the first attempt fails at once: no socket to connect to.
    output = makePulseOutput(format, result);
    if (!output) output = makeSdlOutput(format, result);
  }
  return result;
}

Result SystemCore::init(int maxChannels) {
  std::lock_guard<std::mutex> lock(configMutex_);
  if (initialised_) return Result::AlreadyInitialised;
  // maxChannels must lie in 1 to 4096. TARNWICK_AUDIO_FAIL_SPEAKERMODE, when it names the current
  // speaker mode, makes init fail with OutputCreateBuffer before any output is opened.
  if (maxChannels < 1 || maxChannels > 4096) return Result::BadParameter;
  const char* failing = std::getenv("TARNWICK_AUDIO_FAIL_SPEAKERMODE");
  if (failing && std::string(failing) == speakerModeName(settings_.speakerMode))
    return Result::OutputCreateBuffer;
  std::unique_ptr<Output> output;
  const Result opened = openOutput(settings_, output);
  if (opened != Result::Ok) return opened;
  const OutputFormat& format = output->format();
  // With blocks of 1024 frames and 4 blocks, the mixer is built with 1024 × 4 × 2 = 8192 for this
  // argument.
  const std::size_t ahead = static_cast<std::size_t>(format.blockFrames) * format.blocks * 2;
  std::unique_ptr<Mixer> mixer = std::make_unique<Mixer>(maxChannels, format.sampleRate, settings_.resampler, ahead,
                                                         events_, static_cast<std::size_t>(format.keepFrames));
  {
    // takeEvents reads mixer_ under takeMutex_ alone, so the pointer changes under that lock too.
    std::lock_guard<std::mutex> take(takeMutex_);
    mixer_ = std::move(mixer);
  }
  output_ = std::move(output);
  Output* resting = output_.get();  // outlives the decode thread: see release()
  mixer_->setRestHandler([resting](bool rest) { return resting->setResting(rest); });
  // The mixer is configured before its decode thread starts, and that thread runs before the
  // output starts pulling from it. If starting fails, both are torn down and initialised_ stays
  // false.
  if (output_->driven()) mixer_->setDriven();
  mixer_->setBufferedOutput(output_->buffered());
  mixer_->startDecodeThread();
  const Result started = output_->start(*mixer_);
  if (started != Result::Ok) {
    mixer_->stopDecodeThread();
    output_.reset();
    std::lock_guard<std::mutex> take(takeMutex_);
    mixer_.reset();
    return started;
  }
  // Published last, so threads reading these pointers only ever see a started output and mixer.
  liveOutput_.store(output_.get());
  liveMixer_.store(mixer_.get());
  initialised_ = true;
  return Result::Ok;
}

Result SystemCore::release() {
  {
    std::lock_guard<std::mutex> lock(configMutex_);
    initialised_ = false;
    // Cleared first, so createStream, play and render on other threads return NotInitialised from
    // here on.
    liveMixer_.store(nullptr);
    liveOutput_.store(nullptr);
    // First: it may open or close the output's device, and a driven render
    // waiting for it gives up.
    if (mixer_) mixer_->stopDecodeThread();
    if (output_) output_->stop();
    if (mixer_) mixer_->detachBufferedOutput();
    if (mixer_) mixer_->stopAll();
  }
  // After this no open callback can run, so none wakes the mixer freed below or reports on a
  // handle deleted next.
  worker_.stop();
  // The set is swapped out under its lock and the handles are deleted outside it; each destructor
  // cancels its state.
  std::unordered_set<Sound*> sounds;
  {
    std::lock_guard<std::mutex> lock(soundsMutex_);
    sounds.swap(sounds_);
  }
  for (Sound* sound : sounds) delete sound;
  std::lock_guard<std::mutex> lock(configMutex_);
  {
    // Holding renderMutex_ makes a render that loaded the output before it was cleared finish its
    // pull before the output is freed.
    std::lock_guard<std::mutex> rendering(renderMutex_);
    output_.reset();
  }
  std::lock_guard<std::mutex> take(takeMutex_);
  mixer_.reset();
  events_.clear();  // about channels and sounds that are gone
  return Result::Ok;
}

Result SystemCore::createStream(const std::string& path, std::uint32_t modeFlags, const SoundRange& range,
                                Sound*& sound) {
  sound = nullptr;
  if (!liveMixer_.load()) return Result::NotInitialised;
  auto state = std::make_shared<SoundState>(path, modeFlags, range);
  // A blocking open runs on the caller's thread, and a failure returns before any handle exists; a
  // non-blocking one returns a handle that is still Loading.
  if (!(modeFlags & mode::NonBlocking)) {
    state->open();
    if (state->openState() != OpenState::Ready) return state->failure();
  }
  auto* created = new Sound(this, state);
  {
    std::lock_guard<std::mutex> lock(soundsMutex_);
    // Inserted before the job is queued, so the OpenFinished event for it passes current().
    sounds_.insert(created);
  }
  if (modeFlags & mode::NonBlocking) worker_.enqueue(state, created);
  sound = created;
  return Result::Ok;
}

Result SystemCore::releaseSound(Sound* sound) {
  {
    std::lock_guard<std::mutex> lock(soundsMutex_);
    // An unknown or already released pointer is rejected here before anything is touched.
    if (sounds_.erase(sound) == 0) return Result::BadParameter;
  }
  if (Mixer* mixer = liveMixer_.load()) mixer->stopSound(sound->state_.get());
  delete sound;
  return Result::Ok;
}

Result SystemCore::play(Sound* sound, bool paused, Channel& channel) {
  // Reset first, so every failure leaves a Channel without a voice.
  channel = Channel();
  if (!sound) return Result::BadParameter;
  Mixer* mixer = liveMixer_.load();
  if (!mixer) return Result::NotInitialised;
  OpenState state;
  const Result openResult = sound->getOpenState(state);
  if (state == OpenState::Loading) return Result::NotReady;
  if (state == OpenState::Error) return openResult;
  Voice* voice = nullptr;
  std::uint32_t generation = 0;
  const Result result = mixer->play(VoiceSound{sound->state_, sound}, paused, voice, generation);
  if (result == Result::Ok) channel = Channel(voice, generation);
  return result;
}

// ---- events and the driven output ------------------------------------------------

// The open worker's thread. A queued sound that was waiting for this open
// is taken up by the decode thread at once.
void SystemCore::openFinished(Sound* sound, const std::shared_ptr<SoundState>& state) {
  events_.raiseOpened(sound, state);
  if (Mixer* mixer = liveMixer_.load()) mixer->wake();  // the worker is stopped before the mixer goes
}

bool SystemCore::current(const RaisedEvent& event) {
  if (event.kind != Event::Kind::OpenFinished) return true;
  std::lock_guard<std::mutex> lock(soundsMutex_);
  // Comparing the state as well drops an event whose Sound address was freed and reused by a newer
  // handle, which has a different state.
  return sounds_.count(event.sound) != 0 && event.sound->state_ == event.opened;
}

void SystemCore::takeEvents(std::vector<Event>& events) {
  std::vector<RaisedEvent> raised;
  {
    std::lock_guard<std::mutex> lock(takeMutex_);
    if (events_.beginTake() && mixer_) mixer_->settleMissed();
    events_.take(raised);
  }
  for (const RaisedEvent& event : raised) {
    if (!current(event)) continue;
    Event taken{event.kind, event.voice ? Channel(event.voice, event.generation) : Channel(), event.sound};
    events.push_back(taken);
  }
}

Result SystemCore::render(unsigned frames, std::vector<float>* mixed) {
  std::lock_guard<std::mutex> lock(renderMutex_);
  Output* output = liveOutput_.load();
  return output ? output->pull(frames, mixed) : Result::NotInitialised;
}

}  // namespace detail
}  // namespace engine
