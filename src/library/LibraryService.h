#pragma once
// The media library as a service of the process: its database connections,
// the scanner, the queue of play starts and measured lengths, and one writer
// thread that makes every write to the library. Windows only ask it (scan
// these folders, empty the library, record this play) and read through the
// GUI thread's connection; none of them owns a scan or writes the database.
//
// Why one writer thread, not a connection per writing thread: SQLite lets one
// connection write at a time, and a scan holds its batch (up to 2048 files,
// often many seconds of tag reading) open. With the scan and the write-back on
// connections of their own, the write-back waits out its busy timeout and
// fails, or waits for the scan's end; on one connection shared by two threads
// it meets the scan's transaction ("transaction within a transaction"). Here
// the writer thread does both in turns: the write-back every writeBackPeriod
// while it is idle, and between two files of a running scan, which commits its
// batch, lets the write-back commit its own and then begins its next batch
// (DirectoryScanner's ScanBreaks). No write of ours ever waits on a lock that
// another of ours holds, none waits for a scan's end, and the order of writes
// is that of one thread. The GUI thread reads through a connection of its own
// that can only query; it sees committed data, and a commit in progress holds
// it up only while the commit lasts (its busy timeout waits that out), so the
// file keeps its rollback journal.
//
// Threads:
// - open(), start() and the destructor: the owner's thread (the GUI thread).
// - reader() and scanUnfinished(): the GUI thread only (the connection is its own).
// - recordTrackUpdate(): any thread.
// - requestScan(), stopScan(), scanProgress(), lastScan(), clearLibrary(),
//   writePendingNow(): any thread but the writer thread; the last two wait
//   for the writer thread (between two files when a scan runs).
// - The writer thread: scans, the write-back, and the writes asked for by
//   clearLibrary() and writePendingNow(), one after another. It never calls
//   into a window.
// `mutex` guards the requests and the last scan's outcome (see the members);
// no lock is held while the database is written.

#include "library/DBHandler.h"
#include "library/DirectoryScanner.h"
#include "library/PendingUpdates.h"

#include <fx.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class LibraryService;
class TagReader;

namespace engine {
class System;
}

/// The GUI thread's connection to the library: searches, listings and length
/// lookups. It can only query (its writes fail), and it knows the service
/// that owns it.
class LibraryReader : public DBHandler {
 public:
  LibraryReader(const std::string& path, LibraryService& owner);
  LibraryService& service() const { return owner; }

 private:
  LibraryService& owner;
};

class LibraryService {
 public:
  /// How long a recorded play or length waits at most before it is written.
  static constexpr std::chrono::milliseconds kWriteBackPeriod{4000};

  /// `writeBackPeriod`: how often the queued plays and lengths are written.
  explicit LibraryService(std::chrono::milliseconds writeBackPeriod = kWriteBackPeriod);
  /// Stops a running scan (it commits what it did), writes the plays and
  /// lengths still queued, ends the writer thread and closes the connections.
  ~LibraryService();

  LibraryService(const LibraryService&) = delete;
  LibraryService& operator=(const LibraryService&) = delete;

  /// Opens the database file at `path` for the writer thread (which makes the
  /// schema, or replaces an unusable file; see DBHandler), then the GUI
  /// thread's connection. False with the reason in `errorText` when either
  /// cannot be used; then only the destructor may be called.
  bool open(const std::string& path, std::string& errorText);

  /// Starts the writer thread with the services the scans use, which must
  /// outlive this service. False with the reason in `errorText` when no
  /// thread can be made. Call once, after a successful open().
  bool start(TagReader& tagReader, engine::System& soundSystem, std::string& errorText);

  /// The GUI thread's connection (see LibraryReader). Valid after open().
  LibraryReader& reader() { return *readConnection; }

  /// When the database file was last changed before open() (0 when it did
  /// not exist): opening creates a missing file, so its age afterwards tells
  /// nothing.
  std::time_t modifiedBeforeOpen() const { return modifiedAtOpen; }
  /// What the user should be told once after start-up (DBHandler::startNotice).
  const std::string& startNotice() const { return writeConnection->startNotice(); }

  /// Queues a play start (playedAt != 0) and/or a measured length (!= -1) for
  /// the file with this fingerprint; several plays between two writes count as
  /// one (PendingUpdates). Written within writeBackPeriod, scan or no scan.
  /// Any thread; never waits for the database.
  void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length);

  /// The plays and lengths not yet written, for tests and diagnostics.
  const PendingUpdates& pendingUpdates() const { return pending; }

  /// Writes what is queued now and returns once it is written. False with the
  /// reason in `*error` when its transaction failed (the updates stay queued)
  /// or the writer thread does not run.
  bool writePendingNow(std::string* error = nullptr);

  /// Asks the writer thread to scan `folders` (DirectoryScanner::scan; with
  /// none, nothing is removed). False, asking nothing, while an earlier
  /// scan has not ended or before start(). From this call on, scanProgress()
  /// reads running until the scan has ended.
  bool requestScan(std::vector<FX::FXString> folders);

  /// Asks a scan that was asked for to end: one not begun yet is dropped, a
  /// running one ends between two files (DirectoryScanner::scan). Does not wait.
  void stopScan();

  struct ScanProgress {
    bool running = false;  // asked for and not yet ended
    int processed = 0;     // tracks counted by the running scan, or the last one
  };
  ScanProgress scanProgress() const;

  /// What the last scan that ended did (nothing before the first).
  DirectoryScanner::Outcome lastScan() const;

  /// Empties the library, on the writer thread, and returns once it is done.
  /// False with the reason in `*error` when a delete failed, while a scan is
  /// asked for or running, or when the writer thread does not run.
  bool clearLibrary(std::string* error = nullptr);

  /// True when the last scan did not finish (DBHandler::scanUnfinished),
  /// read through the GUI thread's connection.
  bool scanUnfinished() { return readConnection->scanUnfinished(); }

 private:
  // A write that a caller waits for; done, ok and error are guarded by mutex.
  struct Job {
    std::function<bool(DBHandler&, std::string&)> write;
    bool done = false;
    bool ok = false;
    std::string error;
  };

  // What the writer thread does between two files of a scan: the jobs
  // waiting for it and a write-back that is due.
  class Breaks final : public ScanBreaks {
   public:
    explicit Breaks(LibraryService& service) : service(service) {}
    bool due() override;
    void run(DBHandler& database) noexcept override;

   private:
    LibraryService& service;
  };

  bool runOnWriter(std::function<bool(DBHandler&, std::string&)> write, std::string* error);
  bool scanAskedOrRunning() const;
  void runWriter() noexcept;
  void runJobs(std::unique_lock<std::mutex>& lock) noexcept;
  void runScan(std::unique_lock<std::mutex>& lock) noexcept;
  void writeBack() noexcept;
  bool writeBackDue() const { return std::chrono::steady_clock::now() >= nextWriteBack; }

  const std::chrono::milliseconds writeBackPeriod;
  std::time_t modifiedAtOpen = 0;
  std::unique_ptr<DBHandler> writeConnection;     // the writer thread's (open() and the destructor aside)
  std::unique_ptr<LibraryReader> readConnection;  // the GUI thread's
  std::unique_ptr<DirectoryScanner> scanner;      // made by start(); used by the writer thread
  PendingUpdates pending;                         // its own lock guards it
  std::atomic<bool> stopScanning{false};          // the running scan's stop flag; set under mutex
  Breaks breaks{*this};

  // Writer thread only (and start() before it runs).
  std::chrono::steady_clock::time_point nextWriteBack;

  mutable std::mutex mutex;
  std::condition_variable wake;       // a request for the writer thread; with mutex
  std::condition_variable jobsDone;   // a job was done; with mutex
  bool started = false;               // guarded by mutex: the writer thread runs
  bool ending = false;                // guarded by mutex: the writer thread is to end
  std::optional<std::vector<FX::FXString>> scanAsked;  // guarded by mutex: not taken yet
  bool scanRunning = false;           // guarded by mutex: taken, scan() has not returned
  DirectoryScanner::Outcome lastOutcome;  // guarded by mutex
  std::deque<Job*> jobs;              // guarded by mutex: waiting for the writer thread
  std::atomic<bool> jobsWaiting{false};  // `jobs` is not empty; read without the lock by due()

  std::thread writer;  // the writer thread; started by start(), joined by the destructor
};
