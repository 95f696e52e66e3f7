#include "library/TrackReadQueue.h"

#include "audio/engine/Engine.h"
#include "audio/tags/TagReader.h"
#include "base/Log.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace {

// How the scanner opens a new or changed file: no decoding, only the format
// and the tags are read.
constexpr std::uint32_t kScanOpenMode = engine::mode::LoopOff | engine::mode::TwoD | engine::mode::Software |
                                        engine::mode::Stream | engine::mode::OpenOnly;

}  // namespace

TrackReadQueue::TrackReadQueue(TagReader& tagReader, engine::System& soundSystem,
                               const std::atomic<bool>& stopRequested, int readers)
    : tagReader(tagReader), soundSystem(soundSystem), stopRequested(stopRequested), readerCount(readers) {}

TrackReadQueue::~TrackReadQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    ending = true;
    queued.clear();
  }
  changed.notify_all();
  for (std::thread& reader : readers) reader.join();
}

std::shared_ptr<TrackReadQueue::Job> TrackReadQueue::push(FX::FXString path) {
  auto job = std::make_shared<Job>();
  job->path = std::move(path);
  if (readers.empty()) startReaders();
  {
    std::lock_guard<std::mutex> lock(mutex);
    queued.push_back(job);
  }
  changed.notify_one();
  return job;
}

// With no reader thread (none could be made) the scan thread reads every
// job itself in wait().
void TrackReadQueue::startReaders() {
  try {
    while (int(readers.size()) < readerCount) readers.emplace_back([this] { runReader(); });
  } catch (const std::system_error& error) {
    logMessage("DirectoryScanner: reading files with %d reader threads: %s\n", int(readers.size()), error.what());
  }
}

bool TrackReadQueue::isDone(const Job& job) {
  std::lock_guard<std::mutex> lock(mutex);
  return job.done;
}

void TrackReadQueue::wait(const std::shared_ptr<Job>& job) {
  std::unique_lock<std::mutex> lock(mutex);
  const auto waiting = std::find(queued.begin(), queued.end(), job);
  if (waiting != queued.end()) {
    queued.erase(waiting);
    lock.unlock();
    read(*job);
    lock.lock();
    job->done = true;
    return;
  }
  changed.wait(lock, [&] { return job->done; });
}

void TrackReadQueue::readHere(Job& job) { read(job); }

void TrackReadQueue::runReader() noexcept {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return ending || !queued.empty(); });
    if (ending) return;
    std::shared_ptr<Job> job = std::move(queued.front());
    queued.pop_front();
    lock.unlock();
    if (!stopRequested.load()) read(*job);
    lock.lock();
    job->done = true;
    changed.notify_all();
  }
}

// Opens the file open-only and reads its kind and tags; `opened` stays false
// when the engine cannot open it. Nothing escapes: a failure is a file not read.
void TrackReadQueue::read(Job& job) noexcept {
  try {
    engine::SoundHandle sound;
    if (soundSystem.createStream(job.path.text(), kScanOpenMode, sound) != engine::Result::Ok || !sound) return;
    job.track = tagReader.readTrackInfo(job.path, sound.get());
    job.opened = true;
  } catch (const std::exception& error) {
    logMessage("DirectoryScanner: cannot read %s: %s\n", job.path.text(), error.what());
  } catch (...) {
    logMessage("DirectoryScanner: cannot read %s\n", job.path.text());
  }
}
