#pragma once
// Helpers for the scanner tests: folder trees of fixture files, a look at
// the library rows through a connection of its own, the commits the
// scanner's connection makes, and a thread without root's file override.

#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace scantest {

/// Copies the named fixture to `target` (creating its folders); fails the
/// current test when that is not possible.
void copyFixture(const std::string& fixture, const std::string& target);

/// Creates the folder and its parents.
void makeFolders(const std::string& path);

/// Sets a file's modification time (seconds since 1970).
void setModified(const std::string& path, time_t seconds);
time_t modifiedOf(const std::string& path);

/// One library entry as stored.
struct Row {
  long long rowid = 0;
  std::string md5;
  long long changed = 0;
  long long found = -1;  // -1 for NULL
  long long numPlayed = 0;
  std::string type;
  std::string artist;
  std::string title;
};

/// Every entry by its full path (folder, '/', file name), read through a
/// connection of its own; the paired extraInfo row must exist for each.
std::map<std::string, Row> readLibrary(const std::string& databasePath);

/// Every entry with its full path, in insertion (rowid) order; a path
/// stored twice is listed twice.
std::vector<std::pair<std::string, Row>> entriesInInsertOrder(const std::string& databasePath);

/// Full paths of the entries in insertion (rowid) order.
std::vector<std::string> pathsInInsertOrder(const std::string& databasePath);

/// Every entry of the folder tree in the order the scanner walks it: the
/// files of a folder first, then each subfolder completely, both in the
/// order the file system lists them (hidden entries left out).
std::vector<std::string> expectedWalk(const std::string& folder);

/// Number of rows of a table (trackInfo or extraInfo).
long long rowCount(const std::string& databasePath, const char* table);

/// Records, for every COMMIT statement any connection of this process runs,
/// the value of a counter at that moment (the scanner's `processed`).
/// Installed once per process, before the database is opened.
class CommitRecorder {
 public:
  static void install();
  /// Starts a new record that reads `counter` at each commit.
  static void watch(const std::atomic<int>* counter);
  /// The counter values seen at the commits since watch(), and stops watching.
  static std::vector<int> take();
};

/// While it lives, threads started by the current thread have no right to
/// read or list what their permission bits deny, even when the tests run as
/// root (the effective file-override capabilities of this thread are
/// dropped; new threads inherit them). Restored on destruction.
class WithoutFileOverride {
 public:
  WithoutFileOverride();
  ~WithoutFileOverride();
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  bool dropped = false;
  unsigned savedEffective[2] = {0, 0};
};

/// Text appended to log.txt (in the current directory) since `offset`.
std::string logSince(std::size_t offset);
std::size_t logSize();

}  // namespace scantest
