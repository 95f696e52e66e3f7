#pragma once
// A statement that is compiled on its first use and then reused with new
// bindings for the life of its owner.
//
// Thread contract: each use holds the statement's own mutex, so two threads
// that happen to use the same cached statement take turns instead of
// rebinding it under each other. The mutex guards nothing else; it is taken
// before any SqliteConnectionLock, never while holding one.

#include "library/SqliteStatement.h"

#include <mutex>
#include <string>

class SqliteCachedStatement {
 public:
  explicit SqliteCachedStatement(const char* text) noexcept : statementText(text) {}

  SqliteCachedStatement(const SqliteCachedStatement&) = delete;
  SqliteCachedStatement& operator=(const SqliteCachedStatement&) = delete;

  /// One use of the statement: holds its mutex and resets it when done.
  /// `statement()` is null when the statement could not be compiled.
  class Use {
   public:
    Use(SqliteCachedStatement& owner, sqlite3* db, std::string& errorMessage) : lock(owner.mutex) {
      if (!owner.compiled) owner.compiled.prepare(db, owner.statementText, errorMessage);
      if (owner.compiled) compiled = &owner.compiled;
    }
    ~Use() noexcept {
      if (compiled) compiled->clear();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    SqliteStatement* statement() const noexcept { return compiled; }

   private:
    std::lock_guard<std::mutex> lock;  // first member: taken before anything else
    SqliteStatement* compiled = nullptr;
  };

  const char* text() const noexcept { return statementText; }

  /// Frees the compiled form; the next use compiles it again.
  void finalize() noexcept {
    std::lock_guard<std::mutex> lock(mutex);
    compiled.finalize();
  }

 private:
  const char* statementText;
  std::mutex mutex;           // guards `compiled` and every use of it
  SqliteStatement compiled;
};
