#pragma once
// Reads the kind and tags of new and changed files for the library scanner
// on a few reader threads, so that the scan thread (the one database writer)
// walks and inserts while the files are opened.
//
// Threads: push(), wait() and readHere() belong to the scan thread, which
// owns the queue; the readers take the oldest queued file that nobody took
// yet. A job is read once, by a reader or by the scan thread when it needs
// the job before any reader took it, so the scan thread never idles behind
// queued work. The readers end when the queue is destroyed; a stop request
// makes them pass over the files still queued (those count as not read).
//
// Services: the tag reader and the sound system may be used from several
// threads at once (see their headers) and must outlive the queue.

#include "library/LibraryTrack.h"

#include <fx.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TagReader;

namespace engine {
class System;
}

class TrackReadQueue {
 public:
  /// One file to read. Filled in by whoever reads it; read only by the scan
  /// thread, and only once wait() has returned.
  struct Job {
    FX::FXString path;
    bool opened = false;  // the engine opened the file
    LibraryTrack track;   // its kind and tags when opened
    bool done = false;    // read or passed over; guarded by the queue's mutex
  };

  TrackReadQueue(TagReader& tagReader, engine::System& soundSystem, const std::atomic<bool>& stopRequested,
                 int readers);
  /// Ends the readers (a read in progress finishes first).
  ~TrackReadQueue();

  TrackReadQueue(const TrackReadQueue&) = delete;
  TrackReadQueue& operator=(const TrackReadQueue&) = delete;

  /// Queues a file for the readers; they start with the first one.
  std::shared_ptr<Job> push(FX::FXString path);

  /// True once the job was read (or passed over after a stop request).
  bool isDone(const Job& job);

  /// Waits until the job is read, reading it on this thread when no reader
  /// has taken it yet.
  void wait(const std::shared_ptr<Job>& job);

  /// Reads a job that was never queued, on this thread.
  void readHere(Job& job);

 private:
  void startReaders();
  void runReader() noexcept;
  void read(Job& job) noexcept;

  TagReader& tagReader;
  engine::System& soundSystem;
  const std::atomic<bool>& stopRequested;
  const int readerCount;

  std::mutex mutex;
  std::condition_variable changed;          // a job was queued or read, or the readers are to end
  std::deque<std::shared_ptr<Job>> queued;  // not taken yet, oldest first; guarded by mutex
  bool ending = false;                      // guarded by mutex
  std::vector<std::thread> readers;         // scan thread only
};
