#include "library/DirectoryScanner.h"

#include "base/FileKinds.h"

#include <cstring>

#include "audio/engine/Engine.h"
#include "base/Log.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "library/ScanLedger.h"
#include "library/TrackReadQueue.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

using FX::FXString;

namespace {

// How long the scan waits for another transaction on its handler to end
// before it tries to begin its own: five looks, 50 ms apart.
constexpr int kTransactionWaits = 5;
constexpr auto kTransactionWaitStep = std::chrono::milliseconds(50);


// An extension the library stores (filekinds::isLibraryKind), in any letter case.
bool hasAudioExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && dot != name && filekinds::isLibraryKind(dot + 1);
}

// An open folder listing; closes the folder (and its descriptor) when it goes.
class FolderHandle {
 public:
  // opendir opens with O_DIRECTORY and O_CLOEXEC.
  explicit FolderHandle(const std::string& path) : dir(::opendir(path.c_str())) {}
  ~FolderHandle() { close(); }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  explicit operator bool() const { return dir != nullptr; }
  DIR* get() const { return dir; }
  int fd() const { return ::dirfd(dir); }
  void close() noexcept {
    if (dir) ::closedir(std::exchange(dir, nullptr));
  }

 private:
  DIR* dir = nullptr;
};

// The entries of one folder that the walk visits, each in listing order:
// audio files (regular files, or links to them, with an audio extension)
// and subfolders (or links to folders). Hidden entries are left out.
struct FolderEntries {
  // The audio files' names, one after another, each ended by a NUL (one
  // buffer for the folder instead of a string per file).
  std::string fileNames;
  std::vector<std::size_t> files;  // where each name begins in fileNames
  std::vector<std::string> folders;
  // Links whose target cannot be reached and whose name is not an audio
  // file's: a folder on a drive that is not there now, as far as we can tell.
  std::vector<std::string> unreachable;
  // The listing held nothing but "." and "..", not even a hidden entry: the
  // mount point of a drive that is not mounted looks like this.
  bool empty = true;
};

// Lists the folder into `entries`. False when the listing broke off (an I/O
// error, a share that went away): the entries read so far are there.
bool listFolder(const FolderHandle& folder, FolderEntries& entries) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (!entry) return errno == 0;
    const char* name = entry->d_name;
    if (name[0] == '.') {  // hidden, "." and ".."
      if (name[1] != '\0' && !(name[1] == '.' && name[2] == '\0')) entries.empty = false;
      continue;
    }
    entries.empty = false;
    unsigned char kind = entry->d_type;
    if (kind == DT_LNK || kind == DT_UNKNOWN) {
      struct stat info;
      if (::fstatat(folder.fd(), name, &info, 0) != 0) {
        if (!hasAudioExtension(name)) entries.unreachable.emplace_back(name);
        continue;
      }
      kind = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (kind == DT_DIR) {
      entries.folders.emplace_back(name);
    } else if (kind == DT_REG && hasAudioExtension(name)) {
      entries.files.push_back(entries.fileNames.size());
      entries.fileNames.append(name, std::char_traits<char>::length(name) + 1);
    }
    // Pipes, sockets and devices are never opened: a pipe named "x.mp3"
    // would block the scan for good.
  }
}

// One scan: the walk of the queued folders inside the scan's transaction.
// Lives on the scanning thread, with a loader thread that reads the stored
// entries while the walk begins.
//
// Each file the walk meets becomes a step, handled in walk order: a known
// unchanged file is marked seen, a new or changed one is read (by the reader
// threads, ahead of its turn) and inserted. Counting, inserting and the
// batch commits follow the walk's order, whatever order the readers finish
// in. Until the stored entries are read, the walk goes on and its steps
// wait; they are told apart once the entries are there.
class ScanPass {
 public:
  ScanPass(DBHandler& database, TagReader& tagReader, engine::System& soundSystem, std::atomic<int>& processed,
           const std::atomic<bool>& stopRequested, ScanBreaks* breaks, std::vector<FXString>& skipped,
           std::vector<FXString>& emptyLibraryFolders)
      : database(database),
        processed(processed),
        stopRequested(stopRequested),
        breaks(breaks),
        skipped(skipped),
        emptyLibraryFolders(emptyLibraryFolders),
        readQueue(tagReader, soundSystem, stopRequested, kReaderThreads) {}

  // Commits what the scan holds, whatever ended it; a scan that ended
  // without storing its marks (a failure inside the walk) stores them now.
  ~ScanPass() {
    if (loader.joinable()) loader.join();
    try {
      steps.clear();
      finish();
      if (!marksStored) storeMarksOfUnsweptScan();
    } catch (...) {
    }
  }

  ScanPass(const ScanPass&) = delete;
  ScanPass& operator=(const ScanPass&) = delete;

  /// Waits briefly for another transaction on the handler, then begins the
  /// scan's own and starts reading the stored entries in it. False (logged)
  /// when it cannot begin.
  bool begin() {
    waitForOtherTransaction();
    if (!beginTransaction()) return false;
    startLoader();
    return true;
  }

  /// Walks one queued folder completely (unless a stop is requested) and
  /// handles every file it met.
  void walkQueuedFolder(const FXString& folder) {
    if (folder.empty()) return;  // never "the whole disk" for an empty entry
    visited.clear();
    scanFolder(std::string(folder.text(), std::size_t(folder.length())), true);
    settle(true);
    offerBreak();
    folders.clear();  // no step refers to them any more
  }

  /// Commits the scan's transaction, if it holds one.
  void finish() {
    if (!ownsTransaction) return;
    ownsTransaction = false;
    std::string error;
    const bool committed = database.endTransaction(&error);
    if (ledger) committed ? ledger->batchCommitted() : ledger->batchRolledBack();
    if (committed) return;
    // The batch was rolled back: its files' marks are gone with it.
    commitFailed = true;
    logMessage("DirectoryScanner: a batch could not be committed, nothing will be swept: %s\n", error.c_str());
  }

  bool stopped() const { return stopRequested.load(); }

  /// True when every batch the scan began was committed.
  bool allCommitted() const { return !commitFailed; }

  /// True when every file read was inserted.
  bool allInserted() const { return !insertFailed; }

  /// Stores the marks of a complete walk in the open batch: seen entries 1,
  /// the others 0 for the sweep. False when the sweep has nothing to remove
  /// or keep (every stored entry was seen).
  bool storeMarksForSweep() {
    marksStored = true;
    waitForKnownFiles();
    if (!ledger) return true;  // marked as the walk went
    std::size_t unseen = 0;
    if (!ledger->storeMarks(storeMark(), unseen)) logStoreFailure();
    return unseen > 0;
  }

  /// Stores the marks of a scan that was not swept, once its last batch was
  /// committed or rolled back: entries seen in committed batches 1, the
  /// others 0, in a transaction of its own.
  void storeMarksOfUnsweptScan() {
    marksStored = true;
    waitForKnownFiles();
    if (!ledger) return;
    waitForOtherTransaction();
    const bool own = database.beginTransaction();
    std::size_t unseen = 0;
    if (!ledger->storeMarks(storeMark(), unseen)) logStoreFailure();
    if (own && !database.endTransaction(&storeError)) logStoreFailure();
  }

  /// Between two files: when the breaks want the connection, the open batch
  /// is committed, they run, and the next batch begins. Not while the stored
  /// entries are being read in the scan's transaction.
  void offerBreak() {
    if (!breaks || !knownSettled || stopped() || !breaks->due()) return;
    finish();
    breaks->run(database);
    beginTransaction();
  }

 private:
  static constexpr int kReaderThreads = 2;  // the cores of a usual machine
  // Files met but not handled yet, at most, once the stored entries are
  // read: how far the readers read ahead.
  static constexpr std::size_t kReadAhead = 64;

  // A folder the walk met files in: how its files' paths begin, and the
  // folder as their entries store it.
  struct WalkFolder {
    std::string prefix;
    FXString stored;
    bool lookedUp = false;                        // `known` was looked up in the stored entries
    const ScanLedger::Folder* known = nullptr;    // the entries stored in it
  };

  // A file met by the walk, handled in its turn.
  struct Step {
    WalkFolder* folder = nullptr;
    std::string name;
    FX::FXint modified = 0;
    std::size_t known = ScanLedger::kNone;     // the unchanged entry, or kNone
    std::shared_ptr<TrackReadQueue::Job> job;  // the file to read
    FXString md5;                              // fingerprint of the file to read
    bool readWhenNeeded = false;               // met again: read only if its first visit did not insert it
    bool lookUp = false;                       // the stored entries could not be read: look the file up
  };

  void waitForOtherTransaction() {
    for (int wait = 0; wait < kTransactionWaits && database.inTransaction(); ++wait) {
      std::this_thread::sleep_for(kTransactionWaitStep);
    }
  }

  bool beginTransaction() {
    std::string error;
    ownsTransaction = database.beginTransaction(&error);
    if (!ownsTransaction) logMessage("DirectoryThread transaction order failed. Error: %s\n", error.c_str());
    return ownsTransaction;
  }

  // Reads the stored entries once, inside the scan's transaction, on a
  // thread of its own (the scan thread does not use the database until they
  // are read). Read on the scan thread when no thread can be made.
  void startLoader() {
    try {
      loader = std::thread([this] { loadKnownFiles(); });
    } catch (const std::system_error&) {
      loadKnownFiles();
    }
  }

  void loadKnownFiles() noexcept {
    try {
      KnownFiles known;
      if (database.knownFiles(known, &loadError)) loaded = std::make_unique<ScanLedger>(std::move(known));
    } catch (...) {
      loaded.reset();
      loadError = "out of memory";
    }
    loaderDone.store(true, std::memory_order_release);
  }

  // True once the stored entries are read (or failed to be). With `wait`,
  // waits for them. On the first true: when the read failed, every entry is
  // marked unseen in the database and every file is looked up on its own.
  bool knownFilesReady(bool wait) {
    if (knownSettled) return true;
    if (!wait && !loaderDone.load(std::memory_order_acquire)) return false;
    if (loader.joinable()) loader.join();
    knownSettled = true;
    if (loaded) {
      ledger = std::move(loaded);
    } else {
      logMessage("DirectoryScanner: looking files up one by one: %s\n", loadError.c_str());
      database.resetFound();
    }
    return true;
  }

  void waitForKnownFiles() {
    if (loader.joinable() || loaderDone.load()) knownFilesReady(true);
  }

  std::function<bool(sqlite3_int64, bool)> storeMark() {
    return [this](sqlite3_int64 rowid, bool found) { return database.setFoundOfEntry(rowid, found, &storeError); };
  }

  void logStoreFailure() { logMessage("DirectoryScanner: cannot store the scan marks: %s\n", storeError.c_str()); }

  // Files of the folder first, then each subfolder completely, in listing
  // order. Each real folder is walked once per queued folder, so folder
  // links that lead back up end there.
  // `libraryFolder`: the folder is one of the queued ones; when it lists
  // nothing at all it is noted for the sweep (see DirectoryScanner::sweep).
  void scanFolder(const std::string& folder, bool libraryFolder = false) {
    FolderHandle handle(folder);
    struct stat info;
    if (!handle || ::fstat(handle.fd(), &info) != 0) return skip(folder);
    if (!visited.insert({info.st_dev, info.st_ino}).second) return;
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    FolderEntries entries;
    if (!listFolder(handle, entries)) skip(folder);  // what was listed is still walked
    else if (libraryFolder && entries.empty) emptyLibraryFolders.emplace_back(folder.c_str(), FX::FXint(folder.size()));
    for (const std::string& name : entries.unreachable) skip(prefix + name);
    if (!entries.files.empty()) {
      WalkFolder& walked = folders.emplace_back();
      walked.prefix = prefix;
      // As FXPath::directory gives it for a file in the folder.
      walked.stored = FX::FXPath::directory(FXString(prefix.c_str(), FX::FXint(prefix.size())) + "x");
      for (std::size_t offset : entries.files) {
        if (stopped()) return;
        meetFile(handle.fd(), walked, entries.fileNames.c_str() + offset);
        settle(false);
        offerBreak();
      }
    }
    handle.close();
    for (const std::string& name : entries.folders) {
      if (stopped()) return;
      scanFolder(prefix + name);
    }
  }

  // The folder's entries are kept by the sweep and the folder is reported.
  void skip(const std::string& folder) {
    logMessage("DirectoryScanner: cannot list %s: its entries are kept\n", folder.c_str());
    skipped.emplace_back(folder.c_str(), FX::FXint(folder.size()));
  }

  // A known unchanged file met with no step waiting before it is handled at
  // once; any other file becomes a step.
  void meetFile(int folderFd, WalkFolder& folder, const char* name) {
    struct stat info;
    if (::fstatat(folderFd, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) return;
    const FX::FXint modified = FX::FXint(info.st_mtime);
    if (steps.empty() && ledger) {
      const std::size_t known = unchangedEntry(folder, name, modified);
      if (known != ScanLedger::kNone) return markUnchanged(known);
    }
    Step& step = steps.emplace_back();
    step.folder = &folder;
    step.name = name;
    step.modified = modified;
    ++unsorted;
  }

  // The stored entry that says the file is unchanged (the first with its
  // folder and name, of a known kind and the same modification time), or
  // kNone.
  std::size_t unchangedEntry(WalkFolder& folder, std::string_view name, FX::FXint modified) {
    if (!folder.lookedUp) {
      folder.known = ledger->folder(std::string_view(folder.stored.text(), std::size_t(folder.stored.length())));
      folder.lookedUp = true;
    }
    const std::size_t known = folder.known ? folder.known->find(name) : ScanLedger::kNone;
    if (known == ScanLedger::kNone) return known;
    const KnownFile& entry = ledger->entry(known);
    return entry.type != "?" && entry.changed == modified ? known : ScanLedger::kNone;
  }

  // Tells the waiting steps apart, in walk order: a known unchanged file
  // needs nothing more; a new or changed one is queued for the readers,
  // unless this scan queued it already (a folder queued twice).
  void sortSteps() {
    for (std::size_t i = steps.size() - unsorted; i < steps.size(); ++i) sortStep(steps[i]);
    unsorted = 0;
  }

  void sortStep(Step& step) {
    if (!ledger) {
      step.lookUp = true;  // when its turn comes, against what the scan stored so far
      return;
    }
    step.known = unchangedEntry(*step.folder, step.name, step.modified);
    if (step.known != ScanLedger::kNone) return;
    const FXString path = pathOf(step);
    step.md5 = fingerprint(path.text());
    step.readWhenNeeded = !queuedThisScan.insert(keyOf(step.md5)).second;
    if (!step.readWhenNeeded) step.job = readQueue.push(path);
  }

  // Handles the steps in walk order: those that are ready, or all of them
  // (`all`, and whenever the readers are a full read-ahead in front). A stop
  // request drops the steps not handled yet.
  void settle(bool all) {
    if (unsorted > 0 && knownFilesReady(all)) sortSteps();
    while (!steps.empty()) {
      if (stopped()) return steps.clear();
      Step& step = steps.front();
      if (!knownSettled) return;  // only when not waiting: the steps wait for the entries
      const bool mustWait = all || steps.size() >= kReadAhead;
      if (step.job && !mustWait && !readQueue.isDone(*step.job)) return;
      handle(step);
      steps.pop_front();
      offerBreak();  // also between the files a walk that ran ahead has left waiting
    }
  }

  void handle(Step& step) {
    if (step.known != ScanLedger::kNone) return markUnchanged(step.known);
    if (step.lookUp) return lookUpAndHandle(step);
    if (step.readWhenNeeded) {
      // (A file this scan inserted already, met again through a folder
      // queued twice, is only counted: the entries read when the scan began
      // still hold its replaced entry, or none.)
      if (insertedThisScan.count(keyOf(step.md5)) != 0) return countTrack();
      step.job = std::make_shared<TrackReadQueue::Job>();
      step.job->path = pathOf(step);
      readQueue.readHere(*step.job);
    } else {
      readQueue.wait(step.job);
    }
    insertRead(step);
  }

  // Without the stored entries: the file is looked up when its turn comes,
  // and read on this thread when it is new or changed.
  void lookUpAndHandle(Step& step) {
    const FXString path = pathOf(step);
    step.md5 = fingerprint(path.text());
    const LibraryTrack stored = database.findTrack(step.md5.text(), path);
    if (stored.type != "?" && stored.changed == step.modified) {
      database.setFound(step.md5.text(), true);
      return countTrack();
    }
    if (insertedThisScan.count(keyOf(step.md5)) != 0) return countTrack();
    step.job = std::make_shared<TrackReadQueue::Job>();
    step.job->path = path;
    readQueue.readHere(*step.job);
    insertRead(step);
  }

  // Counts and inserts a file that was read; one the engine could not open,
  // or of no kind it knows, is left out.
  void insertRead(Step& step) {
    TrackReadQueue::Job& job = *step.job;
    if (!job.opened || job.track.type == "?") return;
    job.track.changed = step.modified;
    job.track.md5 = step.md5;
    const int count = processed.fetch_add(1) + 1;
    if (database.insertTrack(job.track)) insertedThisScan.insert(keyOf(step.md5));
    else insertFailed = true;
    if (count % DirectoryScanner::kCommitInterval == 0) commitBatch();
  }

  void markUnchanged(std::size_t known) {
    ledger->markSeen(known);
    // An entry this scan inserted with the same fingerprint is marked too,
    // as marking by fingerprint in the database would.
    if (!insertedThisScan.empty()) {
      const std::string md5(ledger->entry(known).md5);
      if (insertedThisScan.count(md5) != 0) database.setFound(md5.c_str(), true);
    }
    countTrack();
  }

  void countTrack() {
    if ((processed.fetch_add(1) + 1) % DirectoryScanner::kCommitInterval == 0) commitBatch();
  }

  static FXString pathOf(const Step& step) {
    const std::string fullPath = step.folder->prefix + step.name;
    return FXString(fullPath.c_str(), FX::FXint(fullPath.size()));
  }

  static std::string keyOf(const FXString& md5) { return std::string(md5.text(), std::size_t(md5.length())); }

  // Commits the work so far and begins a new transaction. When that cannot
  // begin, the rest of the scan runs without one.
  void commitBatch() {
    finish();
    beginTransaction();
  }

  DBHandler& database;
  std::atomic<int>& processed;
  const std::atomic<bool>& stopRequested;
  ScanBreaks* breaks;              // offered the connection between files; may be null
  std::vector<FXString>& skipped;  // folders that could not be listed
  std::vector<FXString>& emptyLibraryFolders;  // queued folders that listed nothing
  std::string storeError;          // why storing the marks failed

  bool ownsTransaction = false;  // the open transaction is the scan's own
  bool commitFailed = false;     // a batch was rolled back
  bool insertFailed = false;     // a file read was not stored
  bool marksStored = false;      // the scan's end stored (or began storing) the marks

  std::thread loader;                     // reads the stored entries; joined by knownFilesReady
  std::unique_ptr<ScanLedger> loaded;     // written by the loader until loaderDone
  std::string loadError;                  // why the read failed; written by the loader until loaderDone
  std::atomic<bool> loaderDone{false};    // `loaded` is final
  bool knownSettled = false;              // the loader was joined and its result taken
  std::unique_ptr<ScanLedger> ledger;     // the stored entries when the read succeeded, and what the scan saw of them

  std::set<std::pair<dev_t, ino_t>> visited;          // folders walked under the current queued folder
  std::deque<WalkFolder> folders;                     // folders of the current queued folder the steps refer to
  std::deque<Step> steps;                             // files met and not yet handled, in walk order
  std::size_t unsorted = 0;                           // the last steps, met before the entries were read
  std::unordered_set<std::string> queuedThisScan;     // fingerprints queued for reading by this scan
  std::unordered_set<std::string> insertedThisScan;  // fingerprints inserted by this scan
  TrackReadQueue readQueue;                           // last: its readers end before the rest goes
};

}  // namespace

DirectoryScanner::DirectoryScanner(DBHandler& database, TagReader& tagReader, engine::System& soundSystem)
    : database(database), tagReader(tagReader), soundSystem(soundSystem) {}

DirectoryScanner::Outcome DirectoryScanner::scan(const std::vector<FXString>& folders, const std::atomic<bool>& stop,
                                                 ScanBreaks* breaks) noexcept {
  processed.store(0);
  Outcome outcome;
  try {
    scanFolders(folders, stop, breaks, outcome);
  } catch (const std::exception& error) {
    outcome.complete = false;
    logMessage("DirectoryScanner: scan ended early: %s\n", error.what());
  } catch (...) {
    outcome.complete = false;
    logMessage("DirectoryScanner: scan ended early.\n");
  }
  return outcome;
}

// The walk, and the sweep when every folder was walked, every file read was
// inserted and every batch committed: only then are the entries still unseen
// gone. Nothing is swept when the transaction could not begin (nothing was
// seen), a stop cut the walk short (the rest of the folders is dropped), an
// insert failed (the file is owed) or a batch was rolled back (its marks of
// seen files with it). The sweep runs inside the scan's last
// transaction, so it is committed with that batch or not at all. Whatever
// ends the scan, the entries' marks are those of every entry unseen at the
// start and marked seen batch by batch.
void DirectoryScanner::scanFolders(const std::vector<FXString>& folders, const std::atomic<bool>& stop,
                                   ScanBreaks* breaks, Outcome& outcome) {
  // No folders is no sign that the library's files are gone (settings that
  // lost their folders, say): nothing is walked, so nothing may be swept.
  if (folders.empty()) return;
  std::string error;
  if (!database.markScanUnfinished(&error)) {
    logMessage("DirectoryScanner: cannot mark the scan as begun: %s\n", error.c_str());
  }
  std::vector<FXString> emptyLibraryFolders;
  ScanPass pass(database, tagReader, soundSystem, processed, stop, breaks, outcome.skippedFolders,
                emptyLibraryFolders);
  if (!pass.begin()) {
    database.resetFound();
    return;
  }
  std::size_t walked = 0;
  for (; walked < folders.size() && !pass.stopped(); ++walked) {
    pass.walkQueuedFolder(folders[walked]);
    if (pass.stopped()) break;  // this folder may not have been walked completely
  }
  // A file left out is owed to the library: the mark of an unfinished scan
  // stays, so the next start scans again.
  const bool sweeping = walked == folders.size() && pass.allCommitted() && pass.allInserted();
  if (!pass.allInserted()) logMessage("DirectoryScanner: files were left out, the scan is not finished\n");
  if (sweeping) outcome.complete = sweep(pass.storeMarksForSweep(), emptyLibraryFolders, outcome.skippedFolders);
  pass.finish();
  if (!pass.allCommitted()) outcome.complete = false;
  if (!sweeping || !pass.allCommitted()) pass.storeMarksOfUnsweptScan();
}

// Removes the entries of files not seen again, but not those in folders that
// could not be listed, and clears the mark of an unfinished scan. With no
// unseen entry there is nothing to keep or remove. A library folder that
// listed nothing while entries are stored under it is taken for a drive that
// is not mounted, not for a folder emptied: its entries are kept and it joins
// the skipped folders. True when the sweep and the mark's clearing were
// stored in the open batch.
bool DirectoryScanner::sweep(bool anyUnseen, const std::vector<FXString>& emptyLibraryFolders,
                             std::vector<FXString>& skippedFolders) {
  if (anyUnseen) {
    bool keptAll = true;
    for (const FXString& folder : emptyLibraryFolders) {
      int kept = 0;
      keptAll = database.keepEntriesUnder(folder, nullptr, &kept) && keptAll;
      if (kept > 0) {
        logMessage("DirectoryScanner: %s lists nothing but holds %d entries: they are kept\n", folder.text(), kept);
        skippedFolders.push_back(folder);
      }
    }
    for (const FXString& folder : skippedFolders) keptAll = database.keepEntriesUnder(folder) && keptAll;
    // Without the kept marks the sweep would take those folders' entries.
    if (!keptAll || !database.deleteNotFound()) return false;
  }
  std::string error;
  if (database.markScanFinished(&error)) return true;
  logMessage("DirectoryScanner: cannot clear the mark of the scan: %s\n", error.c_str());
  return false;
}
