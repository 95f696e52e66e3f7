#pragma once
// RAII owner of one compiled statement (sqlite3_stmt), with the binding,
// stepping and column calls the library database uses.
//
// A statement is used by one thread at a time; the owner of a shared
// statement serialises its users (see SqliteCachedStatement.h).

#include "library/SqliteConnection.h"

#include <sqlite3.h>

#include <sched.h>

#include <string>
#include <utility>

class SqliteStatement {
 public:
  SqliteStatement() noexcept = default;
  ~SqliteStatement() noexcept { finalize(); }

  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  SqliteStatement(SqliteStatement&& other) noexcept
      : handle(std::exchange(other.handle, nullptr)), db(std::exchange(other.db, nullptr)) {}
  SqliteStatement& operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
      finalize();
      handle = std::exchange(other.handle, nullptr);
      db = std::exchange(other.db, nullptr);
    }
    return *this;
  }

  /// Compiles the whole `text` on `connection`. False on failure, with
  /// SQLite's message in `errorMessage`.
  bool prepare(sqlite3* connection, const std::string& text, std::string& errorMessage) {
    finalize();
    if (!connection) {
      errorMessage = "no database connection";
      return false;
    }
    SqliteConnectionLock lock(connection);
    const int rc = sqlite3_prepare_v2(connection, text.c_str(), static_cast<int>(text.size() + 1), &handle, nullptr);
    if (rc != SQLITE_OK || !handle) {
      errorMessage = rc != SQLITE_OK ? sqlite3_errmsg(connection) : "empty statement";
      finalize();
      return false;
    }
    db = connection;
    return true;
  }

  void finalize() noexcept {
    if (handle) sqlite3_finalize(std::exchange(handle, nullptr));
    db = nullptr;
  }

  explicit operator bool() const noexcept { return handle != nullptr; }
  sqlite3_stmt* get() const noexcept { return handle; }

  /// Binds text by its byte length. The bytes must stay valid until the
  /// statement has been stepped and reset (they are not copied).
  void bindText(int index, const char* text, int length) noexcept {
    sqlite3_bind_text(handle, index, text ? text : "", text ? length : 0, SQLITE_STATIC);
  }
  void bindInt(int index, int value) noexcept { sqlite3_bind_int(handle, index, value); }
  void bindInt64(int index, sqlite3_int64 value) noexcept { sqlite3_bind_int64(handle, index, value); }

  /// One step. On a result other than SQLITE_ROW and SQLITE_DONE the
  /// connection's message for exactly this step goes to `errorMessage`.
  int step(std::string& errorMessage) noexcept {
    SqliteConnectionLock lock(db);
    const int rc = sqlite3_step(handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) errorMessage = sqlite3_errmsg(db);
    return rc;
  }

  /// Steps until the result is no longer SQLITE_BUSY, yielding the processor
  /// between tries (another process holds the file's lock).
  int stepPastBusy(std::string& errorMessage) noexcept {
    int rc;
    while ((rc = step(errorMessage)) == SQLITE_BUSY) sched_yield();
    return rc;
  }

  /// Clears the bindings and resets, ready for the next use.
  void clear() noexcept {
    if (!handle) return;
    sqlite3_clear_bindings(handle);
    sqlite3_reset(handle);
  }

  int columnCount() const noexcept { return sqlite3_column_count(handle); }
  int columnInt(int column) const noexcept { return sqlite3_column_int(handle, column); }
  sqlite3_int64 columnInt64(int column) const noexcept { return sqlite3_column_int64(handle, column); }
  int columnType(int column) const noexcept { return sqlite3_column_type(handle, column); }

  /// The column's text and byte length; an empty text for NULL.
  std::pair<const char*, int> columnText(int column) const noexcept {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
    if (!text) return {"", 0};
    return {text, sqlite3_column_bytes(handle, column)};
  }

 private:
  sqlite3_stmt* handle = nullptr;
  sqlite3* db = nullptr;
};
