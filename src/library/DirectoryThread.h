#pragma once
// The library scanner: brings the library database up to date with the
// audio files under the library folders, on a worker thread of its own.
//
// Threads: the owner (the library window, on the GUI thread) fills
// `directories` before start() and reads `running` and `processed` while
// the scan runs; it touches `directories` again only after join(). The
// worker never calls into the window or any widget. requestStop() may be
// called from any thread; the worker checks it between files, finishes its
// transaction and ends, so that join() returns soon.
//
// Services: `database`, `tagReader` and `soundSystem` are set by the owner
// before start() (the library window passes the process-wide services) and
// must outlive the scan. Folder links are followed, but every real folder is
// walked at most once per queued folder, so a link loop ends.

#include <fx.h>

#include <pthread.h>

#include <atomic>
#include <deque>

class LibraryWindow;
class DBHandler;
class TagReader;

namespace engine {
class System;
}

class DirectoryThread : public FX::FXThread {
 public:
  explicit DirectoryThread(LibraryWindow* window);
  /// Asks a running scan to stop and joins it.
  ~DirectoryThread() override;

  DirectoryThread(const DirectoryThread&) = delete;
  DirectoryThread& operator=(const DirectoryThread&) = delete;

  /// Starts the scan thread (owner's thread). `running` reads true from this
  /// call on (not only once the thread got going), so a poll right after
  /// start() never mistakes a scan that has yet to begin for one that has
  /// ended. False when the thread cannot be made, or a scan started earlier
  /// has not been joined yet.
  ///
  /// start() and join() replace FXThread's own: FOX 1.6 forgets the thread
  /// as soon as run() returns, so its join() never reaps a thread that ended
  /// before the join (each scan would leak a thread), and its destructor
  /// cancels a running thread asynchronously.
  bool start(unsigned long stackSize = 0);

  /// Waits until the scan thread has ended and reaps it (owner's thread).
  /// False when no scan was started since the last join.
  bool join();

  /// The scan: every queued folder is walked (files first, then
  /// subfolders), new and changed files are read and inserted, unchanged
  /// ones marked as seen, and entries not seen again are removed.
  FX::FXint run() override;

  /// Asks the running scan to end early (between two files). What it
  /// inserted so far is committed; it sweeps nothing (the entries of the
  /// folders not yet walked stay) and drops the rest of the queue.
  void requestStop() { stopRequested.store(true); }

  /// Every this many counted tracks the scan commits and begins anew.
  static constexpr int kCommitInterval = 2048;

  LibraryWindow* window;                 // the owner; the scan does not use it
  std::atomic<bool> running{false};      // true from the first step of run() to its last
  std::atomic<int> processed{0};         // tracks counted in the current scan
  std::deque<FX::FXString> directories;  // folders still to scan (owner before start, worker during run)

  DBHandler* database = nullptr;         // the library database (owner before start)
  TagReader* tagReader = nullptr;        // reads kind and tags of new and changed files
  engine::System* soundSystem = nullptr; // opens new and changed files open-only

 private:
  static void* threadMain(void* self);
  bool scanQueuedFolders();

  pthread_t worker{};    // the scan thread; valid while `started` (owner's thread only)
  bool started = false;  // started and not yet joined (owner's thread only)

  // Set by requestStop(); cleared when run() ends, so a request made just
  // before start() still stops the scan that start() begins.
  std::atomic<bool> stopRequested{false};
};
