#pragma once
// RAII owner of one sqlite3 connection handle, and a scoped lock on the
// connection's own mutex.
//
// The connection is opened in serialized mode (SQLITE_OPEN_FULLMUTEX): any
// thread may call into it and SQLite serialises the calls. A sequence of calls
// that must not interleave with another thread's (a step followed by reading
// its error message, two inserts that share a rowid) holds a
// SqliteConnectionLock for its duration.

#include <sqlite3.h>

#include <string>
#include <utility>

class SqliteConnection {
 public:
  SqliteConnection() noexcept = default;
  ~SqliteConnection() noexcept { close(); }

  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  SqliteConnection(SqliteConnection&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
  SqliteConnection& operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
      close();
      handle = std::exchange(other.handle, nullptr);
    }
    return *this;
  }

  /// Opens (creating when missing) the database file read-write in serialized
  /// mode. Returns SQLITE_OK or the error code; on failure `errorMessage`
  /// holds SQLite's message, `systemError` the operating system's error number
  /// behind it (0 when none), and no connection is kept.
  int open(const std::string& path, std::string& errorMessage, int& systemError) {
    close();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    systemError = 0;
    if (rc != SQLITE_OK) {
      errorMessage = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
      if (handle) systemError = sqlite3_system_errno(handle);
      close();
    }
    return rc;
  }

  /// Closes the connection. Statements must have been finalised before.
  void close() noexcept {
    if (handle) sqlite3_close_v2(std::exchange(handle, nullptr));
  }

  sqlite3* get() const noexcept { return handle; }
  explicit operator bool() const noexcept { return handle != nullptr; }

 private:
  sqlite3* handle = nullptr;
};

/// Holds the connection's recursive mutex for a scope. Calls into SQLite on
/// the same thread stay possible; other threads' calls wait until it ends.
class SqliteConnectionLock {
 public:
  explicit SqliteConnectionLock(sqlite3* db) noexcept : mutex(db ? sqlite3_db_mutex(db) : nullptr) {
    sqlite3_mutex_enter(mutex);  // accepts null
  }
  ~SqliteConnectionLock() noexcept { sqlite3_mutex_leave(mutex); }

  SqliteConnectionLock(const SqliteConnectionLock&) = delete;
  SqliteConnectionLock& operator=(const SqliteConnectionLock&) = delete;

 private:
  sqlite3_mutex* mutex;
};
