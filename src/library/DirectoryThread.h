#pragma once
// The library scanner: brings the library database up to date with the
// audio files under the library folders, on a worker thread of its own.
//
// Threads: the owner (the library window, on the GUI thread) fills
// `directories` before start() and reads `running` and `processed` while
// the scan runs; it touches `directories` again only after join(). start(),
// join() and the destructor belong to the owner's thread. The worker never
// calls into the window or any widget. requestStop() may be called from any
// thread; the worker checks it between files, finishes its transaction and
// ends, so that join() returns soon.
//
// Services: the database, the tag reader and the sound system are given to
// the constructor and must outlive the scanner; the worker uses them while a
// scan runs. Helper threads of the scan share the work: one reads the stored
// entries while the walk begins, two open new and changed files and read
// their tags; the worker alone writes the database, in walk order, and an
// unchanged file costs a stat and a lookup in memory.
// Folder links are followed, but every real folder is walked at most once per
// queued folder, so a link loop ends.
//
// The sweep at the end removes only what the scan could have seen: the
// entries in a folder that could not be listed (missing, an unmounted drive,
// no permission, a folder link whose target is gone) are kept, and the folder
// is named in `skippedFolders`. A scan that does not complete (stopped,
// killed, a batch that could not be committed) sweeps nothing and leaves the
// database's mark of an unfinished scan set (DBHandler::scanUnfinished).

#include <fx.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

class DBHandler;
class TagReader;

namespace engine {
class System;
}

class DirectoryThread {
 public:
  DirectoryThread(DBHandler& database, TagReader& tagReader, engine::System& soundSystem);
  /// Asks a running scan to stop and joins it.
  ~DirectoryThread();

  DirectoryThread(const DirectoryThread&) = delete;
  DirectoryThread& operator=(const DirectoryThread&) = delete;

  /// Starts the scan thread. `running` reads true from this call on (not only
  /// once the thread got going), so a poll right after start() never mistakes
  /// a scan that has yet to begin for one that has ended. False when the
  /// thread cannot be made, or a scan started earlier has not been joined yet.
  bool start();

  /// Waits until the scan thread has ended and reaps it. False when no scan
  /// was started since the last join.
  bool join();

  /// Asks the running scan to end early (between two files). What it
  /// inserted so far is committed; it sweeps nothing (the entries of the
  /// folders not yet walked stay) and drops the rest of the queue.
  void requestStop() { stopRequested.store(true); }

  /// Every this many counted tracks the scan commits and begins anew.
  static constexpr int kCommitInterval = 2048;

  std::atomic<bool> running{false};      // true from start() to the last step of the scan
  std::atomic<int> processed{0};         // tracks counted in the current scan
  std::deque<FX::FXString> directories;  // folders still to scan (owner before start, worker during the scan)
  /// Folders the last scan could not list; their entries were kept (worker
  /// during the scan, owner after join).
  std::vector<FX::FXString> skippedFolders;

 private:
  /// The scan, on the worker thread: every queued folder is walked (files
  /// first, then subfolders), new and changed files are read and inserted,
  /// unchanged ones marked as seen, and entries not seen again are removed.
  /// Nothing escapes it: a failure ends the scan and is logged.
  void run() noexcept;
  void scanQueuedFolders();
  void sweep(bool anyUnseen);

  DBHandler& database;          // the library database
  TagReader& tagReader;         // reads kind and tags of new and changed files
  engine::System& soundSystem;  // opens new and changed files open-only

  std::thread worker;  // the scan thread; joinable from start() to join() (owner's thread only)

  // Set by requestStop(); cleared when run() ends, so a request made just
  // before start() still stops the scan that start() begins.
  std::atomic<bool> stopRequested{false};
};
