/*
 * Implements the database test helpers. RawDatabase keeps its own sqlite3 connection and reports
 * failures through ADD_FAILURE, so a bad statement fails the test without stopping it. integer and
 * text read only the first column of the first row. makeTrack derives the fingerprint from the
 * track's full path, and the log helpers reread log.txt whole.
 */
#include "DbTestSupport.h"

#include "TestSupport.h"
#include "library/Fingerprint.h"

#include <gtest/gtest.h>

namespace dbtest {

RawDatabase::RawDatabase(const std::string& path) {
  // SQLite can hand back a handle even when opening fails, so the message is read from db and the
  // destructor still closes it.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
  }
}

RawDatabase::~RawDatabase() { sqlite3_close_v2(db); }

void RawDatabase::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (message ? message : "?");
  }
  // sqlite3_free accepts null, so one call covers both success and failure.
  sqlite3_free(message);
}

long long RawDatabase::integer(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  long long value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else if (sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  // Finalizing a null statement after a failed prepare is harmless.
  sqlite3_finalize(statement);
  return value;
}

std::string RawDatabase::text(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  std::string value = "<none>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    value = column ? column : "<null>";
  }
  sqlite3_finalize(statement);
  return value;
}

LibraryTrack makeTrack(const std::string& folder, const std::string& name, int changed) {
  LibraryTrack track;
  track.path = folder.c_str();
  track.filename = (name + ".mp3").c_str();
  track.artist = ("artist " + name).c_str();
  track.title = ("title " + name).c_str();
  track.genre = ("genre " + name).c_str();
  track.album = ("album " + name).c_str();
  track.type = "MP3";
  track.changed = changed;
  // This must run after path and filename are set, because fullPath is built from them.
  track.md5 = fingerprint(track.fullPath().text());
  return track;
}

std::string freshDatabasePath() { return testing_support::makeTempFolder("db") + "/MusicLibrary.db"; }

size_t logSize() { return testing_support::readFile("log.txt").size(); }

std::string logSince(size_t offset) {
  const std::string log = testing_support::readFile("log.txt");
  // An offset at or past the end gives empty text instead of letting substr throw.
  return offset < log.size() ? log.substr(offset) : std::string();
}

}  // namespace dbtest
