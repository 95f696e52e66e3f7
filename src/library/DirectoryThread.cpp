#include "library/DirectoryThread.h"

#include "audio/engine/Engine.h"
#include "core/Log.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "audio/tags/TagReader.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

using FX::FXString;

namespace {

// How the scanner opens a new or changed file: no decoding, only the format
// and the tags are read.
constexpr std::uint32_t kScanOpenMode = engine::mode::LoopOff | engine::mode::TwoD | engine::mode::Software |
                                        engine::mode::Stream | engine::mode::OpenOnly;

// How long the scan waits for a transaction of the GUI thread to end before
// it tries to begin its own: five looks, 50 ms apart.
constexpr int kTransactionWaits = 5;
constexpr auto kTransactionWaitStep = std::chrono::milliseconds(50);

bool endsWithNoCase(const char* name, std::size_t length, const char* suffix) {
  const std::size_t suffixLength = std::char_traits<char>::length(suffix);
  if (length < suffixLength) return false;
  const char* tail = name + length - suffixLength;
  for (std::size_t i = 0; i < suffixLength; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// ".mp3", ".wma", ".ogg" or ".flac" in any letter case.
bool hasAudioExtension(const char* name) {
  const std::size_t length = std::char_traits<char>::length(name);
  return endsWithNoCase(name, length, ".mp3") || endsWithNoCase(name, length, ".wma") ||
         endsWithNoCase(name, length, ".ogg") || endsWithNoCase(name, length, ".flac");
}

// An open folder listing; closes the folder (and its descriptor) when it goes.
class FolderHandle {
 public:
  explicit FolderHandle(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
  }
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
  std::vector<std::string> files;
  std::vector<std::string> folders;
  // Links whose target cannot be reached and whose name is not an audio
  // file's: a folder on a drive that is not there now, as far as we can tell.
  std::vector<std::string> unreachable;
};

// Lists the folder into `entries`. False when the listing broke off (an I/O
// error, a share that went away): the entries read so far are there.
bool listFolder(const FolderHandle& folder, FolderEntries& entries) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (!entry) return errno == 0;
    const char* name = entry->d_name;
    if (name[0] == '.') continue;  // hidden, "." and ".."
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
      entries.files.emplace_back(name);
    }
    // Pipes, sockets and devices are never opened: a pipe named "x.mp3"
    // would block the scan for good.
  }
}

// One scan: the walk of the queued folders inside the scan's transaction.
// Lives on the worker thread only.
class ScanPass {
 public:
  ScanPass(DBHandler& database, TagReader& tagReader, engine::System& soundSystem, std::atomic<int>& processed,
           const std::atomic<bool>& stopRequested, std::vector<FXString>& skipped)
      : database(database),
        tagReader(tagReader),
        soundSystem(soundSystem),
        processed(processed),
        stopRequested(stopRequested),
        skipped(skipped) {}

  // Commits what the scan holds, whatever ended it.
  ~ScanPass() {
    try {
      finish();
    } catch (...) {
    }
  }

  ScanPass(const ScanPass&) = delete;
  ScanPass& operator=(const ScanPass&) = delete;

  /// Waits briefly for a transaction of the other thread, then begins the
  /// scan's own. False (logged) when it cannot begin.
  bool begin() {
    for (int wait = 0; wait < kTransactionWaits && database.inTransaction(); ++wait) {
      std::this_thread::sleep_for(kTransactionWaitStep);
    }
    return beginTransaction();
  }

  /// Walks one queued folder completely (unless a stop is requested).
  void walkQueuedFolder(const FXString& folder) {
    if (folder.empty()) return;  // never "the whole disk" for an empty entry
    visited.clear();
    scanFolder(std::string(folder.text(), std::size_t(folder.length())));
  }

  /// Commits the scan's transaction, if it holds one.
  void finish() {
    if (!ownsTransaction) return;
    ownsTransaction = false;
    if (database.endTransaction()) return;
    // The batch was rolled back: its files' marks are gone with it.
    commitFailed = true;
    logMessage("DirectoryThread: a batch could not be committed, nothing will be swept: %s\n",
               database.lastError().c_str());
  }

  bool stopped() const { return stopRequested.load(); }

  /// True when every batch the scan began was committed.
  bool allCommitted() const { return !commitFailed; }

  /// Reads the stored entries once, inside the scan's transaction, so that
  /// unchanged files need no lookup each. When the read fails every file is
  /// looked up on its own instead.
  void readKnownFiles() {
    haveKnown = database.knownFiles(known);
    if (!haveKnown) logMessage("DirectoryThread: looking files up one by one: %s\n", database.lastError().c_str());
  }

 private:
  bool beginTransaction() {
    ownsTransaction = database.beginTransaction();
    if (!ownsTransaction) {
      logMessage("DirectoryThread transaction order failed. Error: %s\n", database.lastError().c_str());
    }
    return ownsTransaction;
  }

  // Files of the folder first, then each subfolder completely, in listing
  // order. Each real folder is walked once per queued folder, so folder
  // links that lead back up end there.
  void scanFolder(const std::string& folder) {
    FolderHandle handle(folder);
    struct stat info;
    if (!handle || ::fstat(handle.fd(), &info) != 0) return skip(folder);
    if (!visited.insert({info.st_dev, info.st_ino}).second) return;
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    FolderEntries entries;
    if (!listFolder(handle, entries)) skip(folder);  // what was listed is still walked
    for (const std::string& name : entries.unreachable) skip(prefix + name);
    for (const std::string& name : entries.files) {
      if (stopped()) return;
      processFile(handle.fd(), name, prefix + name);
    }
    handle.close();
    for (const std::string& name : entries.folders) {
      if (stopped()) return;
      scanFolder(prefix + name);
    }
  }

  // The folder's entries are kept by the sweep and the folder is reported.
  void skip(const std::string& folder) {
    logMessage("DirectoryThread: cannot list %s: its entries are kept\n", folder.c_str());
    skipped.emplace_back(folder.c_str(), FX::FXint(folder.size()));
  }

  void processFile(int folderFd, const std::string& name, const std::string& fullPath) {
    struct stat info;
    if (::fstatat(folderFd, name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return;
    const FX::FXint modified = FX::FXint(info.st_mtime);
    const FXString path(fullPath.c_str(), FX::FXint(fullPath.size()));
    const FXString md5 = fingerprint(path.text());
    std::string key(md5.text(), std::size_t(md5.length()));

    LibraryTrack track;
    bool needsInsert = false;
    if (isUnchanged(key, md5, path, modified)) {
      database.setFound(md5.text(), true);
    } else if (insertedThisScan.count(key) == 0) {
      // New or changed. (A file this scan inserted already, met again through
      // a folder queued twice, is only counted: the entries read when the
      // scan began still hold its replaced entry, or none.)
      if (!readTrack(path, track) || track.type == "?") return;
      track.changed = modified;
      track.md5 = md5;
      needsInsert = true;
    }

    const int count = processed.fetch_add(1) + 1;
    if (needsInsert && database.insertTrack(track)) insertedThisScan.insert(std::move(key));
    if (count % DirectoryThread::kCommitInterval == 0) commitBatch();
  }

  // Whether the library holds this file with this modification time: the
  // first entry with its fingerprint, folder and name, as findTrack gives it.
  // Answered from the entries read when the scan began; by a lookup per
  // file only when they could not be read.
  bool isUnchanged(const std::string& key, const FXString& md5, const FXString& path, FX::FXint modified) {
    if (!haveKnown) {
      const LibraryTrack stored = database.findTrack(md5.text(), path);
      return stored.type != "?" && stored.changed == modified;
    }
    const auto entries = known.find(key);
    if (entries == known.end()) return false;
    const FXString folder = FX::FXPath::directory(path);
    const FXString name = FX::FXPath::name(path);
    for (const KnownFile& entry : entries->second) {
      if (entry.path == folder && entry.filename == name) return entry.type != "?" && entry.changed == modified;
    }
    return false;
  }

  // Opens the file open-only and reads its kind and tags. False when the
  // engine cannot open it.
  bool readTrack(const FXString& path, LibraryTrack& track) {
    engine::SoundHandle sound;
    if (soundSystem.createStream(path.text(), kScanOpenMode, sound) != engine::Result::Ok || !sound) return false;
    track = tagReader.readTrackInfo(path, sound.get());
    return true;
  }

  // Commits the work so far and begins a new transaction. When that cannot
  // begin, the rest of the scan runs without one.
  void commitBatch() {
    finish();
    beginTransaction();
  }

  DBHandler& database;
  TagReader& tagReader;
  engine::System& soundSystem;
  std::atomic<int>& processed;
  const std::atomic<bool>& stopRequested;
  std::vector<FXString>& skipped;  // folders that could not be listed

  bool ownsTransaction = false;                       // the open transaction is the scan's own
  bool commitFailed = false;                          // a batch was rolled back
  bool haveKnown = false;                             // `known` was read
  KnownFiles known;                                   // the entries stored when the scan began
  std::set<std::pair<dev_t, ino_t>> visited;          // folders walked under the current queued folder
  std::unordered_set<std::string> insertedThisScan;  // fingerprints inserted by this scan
};

}  // namespace

DirectoryThread::DirectoryThread(DBHandler& database, TagReader& tagReader, engine::System& soundSystem)
    : database(database), tagReader(tagReader), soundSystem(soundSystem) {}

DirectoryThread::~DirectoryThread() {
  requestStop();
  join();
}

bool DirectoryThread::start() {
  if (worker.joinable()) return false;
  skippedFolders.clear();
  running.store(true);
  try {
    worker = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    logMessage("DirectoryThread: cannot start the scan: %s\n", error.what());
    running.store(false);
    return false;
  }
  return true;
}

bool DirectoryThread::join() {
  if (!worker.joinable()) return false;
  worker.join();
  return true;
}

void DirectoryThread::run() noexcept {
  processed.store(0);
  try {
    scanQueuedFolders();
  } catch (const std::exception& error) {
    logMessage("DirectoryThread: scan ended early: %s\n", error.what());
  } catch (...) {
    logMessage("DirectoryThread: scan ended early.\n");
  }
  stopRequested.store(false);
  running.store(false);
}

// The walk, and the sweep when every queued folder was walked and every
// batch committed: only then are the entries still unseen gone. Nothing is
// swept when the transaction could not begin (nothing was seen, the folders
// stay queued), a stop cut the walk short (the rest of the queue is dropped)
// or a batch was rolled back (its marks of seen files with it). The sweep
// runs inside the scan's last transaction, so it is committed with that
// batch or not at all.
void DirectoryThread::scanQueuedFolders() {
  if (!directories.empty() && !database.markScanUnfinished()) {
    logMessage("DirectoryThread: cannot mark the scan as begun: %s\n", database.lastError().c_str());
  }
  database.resetFound();
  if (directories.empty()) return sweep();
  ScanPass pass(database, tagReader, soundSystem, processed, stopRequested, skippedFolders);
  if (!pass.begin()) return;
  pass.readKnownFiles();
  while (!directories.empty() && !pass.stopped()) {
    pass.walkQueuedFolder(directories.front());
    if (pass.stopped()) break;  // this folder may not have been walked completely
    directories.pop_front();
  }
  const bool walkedAll = directories.empty();
  directories.clear();
  if (walkedAll && pass.allCommitted()) sweep();
  pass.finish();
}

// Removes the entries of files not seen again, but not those in folders that
// could not be listed, and clears the mark of an unfinished scan.
void DirectoryThread::sweep() {
  bool keptAll = true;
  for (const FXString& folder : skippedFolders) keptAll = database.keepEntriesUnder(folder) && keptAll;
  // Without the kept marks the sweep would take those folders' entries.
  if (!keptAll || !database.deleteNotFound()) return;
  if (!database.markScanFinished()) {
    logMessage("DirectoryThread: cannot clear the mark of the scan: %s\n", database.lastError().c_str());
  }
}
