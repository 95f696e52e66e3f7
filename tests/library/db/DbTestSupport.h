#pragma once
// Helpers for the library database tests: a second, independent connection
// to the same file to look at (or damage) what the handler wrote, and a
// quick way to make tracks.

#include "library/LibraryTrack.h"

#include <sqlite3.h>

#include <string>

namespace dbtest {

/// A plain connection of its own to a database file, for inspection.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& path);
  ~RawDatabase();
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  /// Runs statements; fails the current test when they fail.
  void exec(const std::string& sql);
  /// The first column of the first row as an integer (-1 when no row).
  long long integer(const std::string& sql);
  /// The first column of the first row as text ("<none>" when no row).
  std::string text(const std::string& sql);

 private:
  sqlite3* db = nullptr;
};

/// A track under `folder` with fingerprint of its full path and texts made
/// from `name` ("artist <name>", "title <name>", ...).
LibraryTrack makeTrack(const std::string& folder, const std::string& name, int changed = 1000);

/// A fresh database file path in a new temporary folder.
std::string freshDatabasePath();

/// Text appended to log.txt since the given offset (the log's current size
/// is returned by logSize()).
size_t logSize();
std::string logSince(size_t offset);

}  // namespace dbtest
