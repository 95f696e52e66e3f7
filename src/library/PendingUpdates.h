#pragma once
// Play starts and measured lengths waiting to be written to the library
// database in one transaction. The player and the playlist window record on
// the GUI thread; the library service's writer thread flushes every few
// seconds.
//
// Thread-safe: record() and flush() may run on different threads. The lock
// guards only the map; the database is written outside it, so recording
// never waits for the disk.

#include <fx.h>

#include <map>
#include <mutex>
#include <string>

class DBHandler;

class PendingUpdates {
 public:
  struct Update {
    int playedAt = 0;  // 0: no play start to record
    int length = -1;   // -1: no length to record
  };

  /// Queues the updates of one file. A later non-zero `playedAt` and a later
  /// `length` other than -1 replace the queued ones; the rest stays. Several
  /// play starts between two flushes thus count as one play.
  void record(const FX::FXString& md5, int playedAt, int length);

  /// Writes everything queued in one transaction, in fingerprint order:
  /// lengths first, then play starts. When the transaction cannot begin or
  /// cannot be committed the updates stay queued (merged under anything
  /// recorded meanwhile) and the failure is logged. Returns false when the
  /// transaction failed, with the reason in `*error` when given. The single
  /// updates' own failures do not fail the batch.
  bool flush(DBHandler& database, std::string* error = nullptr);

  bool empty() const;
  /// A copy of the queue, for tests and diagnostics.
  std::map<std::string, Update> snapshot() const;

 private:
  void requeue(std::map<std::string, Update> batch);

  mutable std::mutex lock;             // guards updates
  std::map<std::string, Update> updates;
};
