#include "library/LibraryService.h"

#include "base/Log.h"

#include <exception>
#include <system_error>
#include <utility>

using FX::FXString;

namespace {

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

LibraryReader::LibraryReader(const std::string& path, LibraryService& service) : DBHandler(path), owner(service) {
  // Every write of the library is the writer thread's; this connection only asks.
  std::string error;
  if (openError().empty() && !execute("PRAGMA query_only=1", &error)) {
    logMessage("The library's reading connection may write: %s\n", error.c_str());
  }
}

LibraryService::LibraryService(std::chrono::milliseconds period) : writeBackPeriod(period) {}

LibraryService::~LibraryService() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    ending = true;
    scanAsked.reset();
    if (scanRunning) stopScanning.store(true);
  }
  wake.notify_all();
  if (writer.joinable()) {
    writer.join();
  } else if (writeConnection && writeConnection->openError().empty()) {
    writeBack();  // never started: this is the only thread left
  }
  scanner.reset();
  readConnection.reset();
  writeConnection.reset();
}

bool LibraryService::open(const std::string& path, std::string& errorText) {
  modifiedAtOpen = static_cast<std::time_t>(FX::FXStat::modified(path.c_str()));
  // The writer's handler first: it makes the schema, or replaces a file that
  // cannot be used, before the reader looks at it.
  writeConnection = std::make_unique<DBHandler>(path);
  if (!writeConnection->openError().empty()) {
    errorText = writeConnection->openError();
    return false;
  }
  readConnection = std::make_unique<LibraryReader>(path, *this);
  if (!readConnection->openError().empty()) {
    errorText = readConnection->openError();
    return false;
  }
  return true;
}

bool LibraryService::start(TagReader& tagReader, engine::System& soundSystem, std::string& errorText) {
  scanner = std::make_unique<DirectoryScanner>(*writeConnection, tagReader, soundSystem);
  nextWriteBack = std::chrono::steady_clock::now() + writeBackPeriod;
  try {
    writer = std::thread([this] { runWriter(); });
  } catch (const std::system_error& error) {
    errorText = std::string("Cannot start the library's writer thread: ") + error.what();
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex);
  started = true;
  return true;
}

void LibraryService::recordTrackUpdate(const FXString& md5, int playedAt, int length) {
  pending.record(md5, playedAt, length);
}

bool LibraryService::writePendingNow(std::string* error) {
  return runOnWriter([this](DBHandler& database, std::string& failure) { return pending.flush(database, &failure); },
                     error);
}

bool LibraryService::requestScan(std::vector<FXString> folders) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!started || ending || scanAsked || scanRunning) return false;
    scanner->processed.store(0);  // no scan counts now: the progress starts afresh
    scanAsked = std::move(folders);
  }
  wake.notify_all();
  return true;
}

void LibraryService::stopScan() {
  std::lock_guard<std::mutex> lock(mutex);
  scanAsked.reset();
  if (scanRunning) stopScanning.store(true);
}

LibraryService::ScanProgress LibraryService::scanProgress() const {
  std::lock_guard<std::mutex> lock(mutex);
  ScanProgress progress;
  progress.running = scanAsked.has_value() || scanRunning;
  progress.processed = scanner ? scanner->processed.load() : 0;
  return progress;
}

DirectoryScanner::Outcome LibraryService::lastScan() const {
  std::lock_guard<std::mutex> lock(mutex);
  return lastOutcome;
}

bool LibraryService::clearLibrary(std::string* error) {
  // Looked at on the writer thread, where no scan can begin meanwhile.
  return runOnWriter(
      [this](DBHandler& database, std::string& failure) {
        if (scanAskedOrRunning()) {
          failure = "The library cannot be emptied while a scan runs.";
          return false;
        }
        return database.clearLibrary(&failure);
      },
      error);
}

bool LibraryService::scanAskedOrRunning() const {
  std::lock_guard<std::mutex> lock(mutex);
  return scanAsked.has_value() || scanRunning;
}

// Queues the write for the writer thread and waits until it was done there.
bool LibraryService::runOnWriter(std::function<bool(DBHandler&, std::string&)> write, std::string* error) {
  Job job;
  job.write = std::move(write);
  std::unique_lock<std::mutex> lock(mutex);
  if (!started || ending) {
    setError(error, "The library's writer thread is not running.");
    return false;
  }
  jobs.push_back(&job);
  jobsWaiting.store(true);
  wake.notify_all();
  jobsDone.wait(lock, [&] { return job.done; });
  if (!job.ok) setError(error, job.error);
  return job.ok;
}

// The writer thread: the jobs asked for, a scan asked for, and the write-back
// whenever its period has passed, until the service ends; then the plays and
// lengths still queued.
void LibraryService::runWriter() noexcept {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    runJobs(lock);
    if (scanAsked) {
      runScan(lock);
      continue;
    }
    if (ending) break;
    if (writeBackDue()) {
      lock.unlock();
      writeBack();
      lock.lock();
      continue;
    }
    wake.wait_until(lock, nextWriteBack, [this] { return ending || scanAsked || !jobs.empty(); });
  }
  lock.unlock();
  writeBack();
}

void LibraryService::runJobs(std::unique_lock<std::mutex>& lock) noexcept {
  while (!jobs.empty()) {
    Job* job = jobs.front();
    jobs.pop_front();
    jobsWaiting.store(!jobs.empty());
    lock.unlock();
    std::string error;
    bool ok = false;
    try {
      ok = job->write(*writeConnection, error);
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    lock.lock();
    // The caller may return as soon as `done` reads true: nothing of the job is touched after it.
    job->ok = ok;
    job->error = std::move(error);
    job->done = true;
    jobsDone.notify_all();
  }
}

void LibraryService::runScan(std::unique_lock<std::mutex>& lock) noexcept {
  std::vector<FXString> folders = std::move(*scanAsked);
  scanAsked.reset();
  scanRunning = true;
  lock.unlock();
  DirectoryScanner::Outcome outcome = scanner->scan(folders, stopScanning, &breaks);
  lock.lock();
  lastOutcome = std::move(outcome);
  scanRunning = false;
  stopScanning.store(false);
}

void LibraryService::writeBack() noexcept {
  nextWriteBack = std::chrono::steady_clock::now() + writeBackPeriod;
  try {
    pending.flush(*writeConnection);  // a failure is logged and the updates stay queued
  } catch (const std::exception& error) {
    logMessage("The library's write-back failed: %s\n", error.what());
  }
}

bool LibraryService::Breaks::due() {
  if (service.jobsWaiting.load()) return true;
  return service.writeBackDue() && !service.pending.empty();
}

void LibraryService::Breaks::run(DBHandler&) noexcept {
  std::unique_lock<std::mutex> lock(service.mutex);
  service.runJobs(lock);
  lock.unlock();
  if (service.writeBackDue()) service.writeBack();
}
