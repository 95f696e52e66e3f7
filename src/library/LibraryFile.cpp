#include "library/LibraryFile.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "library/SqliteStatement.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <thread>

namespace libraryfile {
namespace {

// The columns the player's statements name; a table of ours without one of
// them cannot serve.
const std::initializer_list<const char*> kTrackColumns = {"md5",        "changed", "length", "last_played",
                                                          "num_played", "found",   "path",   "type"};
const std::initializer_list<const char*> kInfoColumns = {"filename", "artist", "title", "genre", "album"};

bool sameName(const std::string& name, const char* ours) { return strcasecmp(name.c_str(), ours) == 0; }

bool startsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Tables the player makes: the two library tables, the full-text table's
// own storage tables, and the mark of an unfinished scan.
bool isOurTable(const std::string& name) {
  return sameName(name, "trackInfo") || sameName(name, "extraInfo") || startsWithNoCase(name, "extraInfo_") ||
         sameName(name, "scanMarker");
}

std::string text(const SqliteStatement& statement, int column) {
  const auto [bytes, length] = statement.columnText(column);
  return std::string(bytes, static_cast<std::size_t>(length));
}

struct Table {
  std::string type;  // "table" or "view"
  std::string sql;   // the creating statement
};

// When a read that another connection's lock holds up is given up.
using Deadline = std::chrono::steady_clock::time_point;

bool lockedOut(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Each try waits the connection's busy timeout; a short pause between tries.
bool tryAgain(int rc, Deadline deadline) {
  if (!lockedOut(rc) || std::chrono::steady_clock::now() >= deadline) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return true;
}

bool prepareWhenFree(SqliteStatement& statement, sqlite3* db, const char* sql, std::string& message,
                     Deadline deadline) {
  while (!statement.prepare(db, sql, message)) {
    if (!tryAgain(sqlite3_errcode(db), deadline)) return false;
  }
  return true;
}

int stepWhenFree(SqliteStatement& statement, std::string& message, Deadline deadline) {
  int rc;
  while (tryAgain(rc = statement.step(message), deadline)) {
  }
  return rc;
}

// The table's columns, lower case; empty when it cannot be read.
std::set<std::string> columnsOf(sqlite3* db, const std::string& table, Deadline deadline) {
  SqliteStatement columns;
  std::string message;
  std::set<std::string> present;
  if (prepareWhenFree(columns, db, "SELECT lower(name) FROM pragma_table_info(?1)", message, deadline)) {
    columns.bindText(1, table.c_str(), static_cast<int>(table.size()));
    while (stepWhenFree(columns, message, deadline) == SQLITE_ROW) present.insert(text(columns, 0));
  }
  return present;
}

// Tables with our names that another program made: they lack the columns
// every version of ours had.
bool sharesOnlyTheName(sqlite3* db, const std::string& name, Deadline deadline) {
  if (sameName(name, "trackInfo")) {
    const std::set<std::string> columns = columnsOf(db, name, deadline);
    return columns.count("md5") == 0 || columns.count("path") == 0;
  }
  if (sameName(name, "extraInfo")) return columnsOf(db, name, deadline).count("filename") == 0;
  return false;
}

// The missing one of `required` among the table's columns; empty when none
// is missing. A table that cannot be read counts as missing them all.
std::string missingColumn(sqlite3* db, const char* table, std::initializer_list<const char*> required,
                          Deadline deadline) {
  const std::set<std::string> present = columnsOf(db, table, deadline);
  for (const char* column : required) {
    if (present.count(column) == 0) return column;
  }
  return {};
}

Verdict damaged(std::string reason) { return {Content::Damaged, std::move(reason)}; }

// Our tables as found: each must be of the kind and have the columns the
// player's statements use.
Verdict checkOurTables(sqlite3* db, const Table* tracks, const Table* info, Deadline deadline) {
  if (tracks) {
    if (tracks->type != "table") return damaged("trackInfo is not a table");
    const std::string missing = missingColumn(db, "trackInfo", kTrackColumns, deadline);
    if (!missing.empty()) return damaged("trackInfo has no column " + missing);
  }
  if (info) {
    std::string sql = info->sql;
    for (char& c : sql) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (info->type != "table" || sql.find("using fts") == std::string::npos) {
      return damaged("extraInfo is not a full-text table");
    }
    const std::string missing = missingColumn(db, "extraInfo", kInfoColumns, deadline);
    if (!missing.empty()) return damaged("extraInfo has no column " + missing);
  }
  return {};
}

}  // namespace

bool isDamage(int resultCode) {
  const int primary = resultCode & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A read that failed for another reason than damage.
Verdict unreadable(int rc, const std::string& message) {
  return {Content::Unreadable, lockedOut(rc) ? "another program holds it locked: " + message : message};
}

Verdict inspect(sqlite3* db, int patienceMs) {
  const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  SqliteStatement objects;
  std::string message;
  // Compiling reads the schema: this is where a file that is no database fails.
  if (!prepareWhenFree(objects, db, "SELECT type,name,sql FROM sqlite_master WHERE type IN ('table','view')",
                       message, deadline)) {
    const int rc = sqlite3_errcode(db);
    return isDamage(rc) ? damaged(message) : unreadable(rc, message);
  }
  bool haveOthers = false;
  bool haveOurs = false;
  Table tracks, info;
  bool haveTracks = false, haveInfo = false;
  int rc;
  while ((rc = stepWhenFree(objects, message, deadline)) == SQLITE_ROW) {
    const std::string name = text(objects, 1);
    if (startsWithNoCase(name, "sqlite_")) continue;  // the database's own bookkeeping
    if (!isOurTable(name) || sharesOnlyTheName(db, name, deadline)) {
      haveOthers = true;
      continue;
    }
    haveOurs = true;
    if (sameName(name, "trackInfo")) {
      tracks = {text(objects, 0), text(objects, 2)};
      haveTracks = true;
    } else if (sameName(name, "extraInfo")) {
      info = {text(objects, 0), text(objects, 2)};
      haveInfo = true;
    }
  }
  if (rc != SQLITE_DONE) return isDamage(rc) ? damaged(message) : unreadable(rc, message);
  const Verdict foreign{Content::Foreign, "it holds tables of another program"};
  if (!haveOurs) return haveOthers ? foreign : Verdict{};
  const Verdict ours = checkOurTables(db, haveTracks ? &tracks : nullptr, haveInfo ? &info : nullptr, deadline);
  return ours.content == Content::Damaged && haveOthers ? foreign : ours;
}

Verdict peek(const std::string& path) {
  sqlite3* db = nullptr;
  const std::string uri = pathToFileUri(path) + "?immutable=1";
  const int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  Verdict verdict;
  if (rc != SQLITE_OK) {
    verdict = unreadable(rc, db ? sqlite3_errmsg(db) : "out of memory");
  } else {
    verdict = inspect(db, 0);
  }
  sqlite3_close(db);
  return verdict;
}

namespace {

// Renames without ever replacing `to`: false with errno EEXIST when it exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot refuse a replacement: look first (the data
  // folder is the user's own, nobody races us there).
  if (::access(to.c_str(), F_OK) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string dateText(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

}  // namespace

std::string moveAside(const std::string& path, std::time_t now, std::string& error) {
  const std::string stem = path + "." + dateText(now);
  for (int copy = 1; copy < 1000; ++copy) {
    const std::string aside = stem + (copy == 1 ? "" : "-" + std::to_string(copy)) + ".bak";
    if (!renameNoReplace(path, aside)) {
      if (errno == EEXIST) continue;
      error = std::strerror(errno);
      return {};
    }
    // A journal left beside a new file would be played back into it.
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
      const std::string from = path + companion;
      if (::access(from.c_str(), F_OK) == 0 && !renameNoReplace(from, aside + companion)) {
        logMessage("Library file: cannot move %s aside: %s\n", from.c_str(), std::strerror(errno));
      }
    }
    return aside;
  }
  error = "no free name for a copy";
  return {};
}

}  // namespace libraryfile
