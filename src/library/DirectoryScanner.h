#pragma once
// The library scanner: brings the library database up to date with the
// audio files under the library folders. A scan runs on the thread that
// calls scan() (the library service's writer thread), which is the only
// thread that writes through the scanner's database handler while it runs.
//
// Threads: scan() belongs to one thread at a time. `processed` may be read
// from any thread; the stop flag handed to scan() may be set from any thread,
// and the scan checks it between files, finishes its transaction and ends.
// Helper threads of the scan share the work: one reads the stored entries
// (on the scan's handler) while the walk begins, two open new and changed
// files and read their tags; the scan's thread alone writes the database, in
// walk order, and an unchanged file costs a stat and a lookup in memory.
// Folder links are followed, but every real folder is walked at most once per
// queued folder, so a link loop ends.
//
// Other writes on the same thread: between two files, once the stored
// entries are read, the scan asks its ScanBreaks whether they want the
// connection; if so it commits its batch, lets them run with no transaction
// open, and begins the next batch. So the library's other writes (plays and
// lengths) never wait for a scan's end, and never meet its transaction.
//
// The sweep at the end removes only what the scan could have seen: the
// entries in a folder that could not be listed (missing, an unmounted drive,
// no permission, a folder link whose target is gone) are kept, and the folder
// is named in the outcome. So are the entries under a library folder that
// lists nothing at all (the empty mount point of a drive that is away).
// A scan that does not complete (stopped, killed, a batch that could not be
// committed, a file that could not be inserted) sweeps nothing and leaves
// the database's mark of an unfinished scan set (DBHandler::scanUnfinished).

#include <fx.h>

#include <atomic>
#include <vector>

class DBHandler;
class TagReader;

namespace engine {
class System;
}

/// Writes that share a running scan's thread and connection.
class ScanBreaks {
 public:
  /// Asked on the scan's thread between two files, often: cheap. True when
  /// run() should have the connection now.
  virtual bool due() = 0;
  /// Runs on the scan's thread between two of its batches: no transaction is
  /// open on `database`. Nothing may escape it.
  virtual void run(DBHandler& database) noexcept = 0;

 protected:
  ~ScanBreaks() = default;
};

class DirectoryScanner {
 public:
  /// The services must outlive the scanner; `database` is the handler the
  /// scan writes through.
  DirectoryScanner(DBHandler& database, TagReader& tagReader, engine::System& soundSystem);

  DirectoryScanner(const DirectoryScanner&) = delete;
  DirectoryScanner& operator=(const DirectoryScanner&) = delete;

  /// What one scan did.
  struct Outcome {
    /// Every folder was walked, every batch committed and the sweep ran.
    bool complete = false;
    /// Folders that could not be listed, and library folders that listed
    /// nothing while entries were stored under them; their entries were kept.
    std::vector<FX::FXString> skippedFolders;
  };

  /// Scans `folders` in order on the calling thread: every folder is walked
  /// (files first, then subfolders), new and changed files are read and
  /// inserted, unchanged ones marked as seen, and entries not seen again are
  /// removed. With no folders nothing is done: the library is left as it is
  /// and the outcome is not complete. When `stop` turns true
  /// the scan ends between two files: what it inserted so far is committed,
  /// nothing is swept and the folders not walked are dropped. `breaks`, when
  /// given, is offered the connection between files (see ScanBreaks).
  /// Nothing escapes: a failure ends the scan and is logged.
  Outcome scan(const std::vector<FX::FXString>& folders, const std::atomic<bool>& stop,
               ScanBreaks* breaks = nullptr) noexcept;

  /// Every this many counted tracks the scan commits and begins anew.
  static constexpr int kCommitInterval = 2048;

  /// Tracks counted by the running scan, or by the last one once it ended.
  /// Written by the scanning thread, read by any.
  std::atomic<int> processed{0};

 private:
  void scanFolders(const std::vector<FX::FXString>& folders, const std::atomic<bool>& stop, ScanBreaks* breaks,
                   Outcome& outcome);
  bool sweep(bool anyUnseen, const std::vector<FX::FXString>& emptyLibraryFolders,
             std::vector<FX::FXString>& skippedFolders);

  DBHandler& database;          // the library database, written by the scanning thread
  TagReader& tagReader;         // reads kind and tags of new and changed files
  engine::System& soundSystem;  // opens new and changed files open-only
};
