#include "library/DBHandler.h"

#include "base/Log.h"
#include "base/TextUtils.h"
#include "library/LibraryFile.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>
#include <thread>

namespace {

// Statement texts, byte for byte as existing library files were made with
// them (tabs and line feeds included).
const char* const createTrackInfoSql =
    "CREATE TABLE IF NOT EXISTS trackInfo\t\t\t\t\t\t\t(\t\t\t\t\t\t\t\tmd5 text(32) COLLATE BINARY,"
    "\t\t\t\t\t\t\t\tchanged INTEGER,\t\t\t\t\t\t\t\tlength INTEGER,\t\t\t\t\t\t\t\tlast_played INTEGER,"
    "\t\t\t\t\t\t\t\tnum_played INTEGER,\t\t\t\t\t\t\t\tfound INTEGER,\t\t\t\t\t\t\t\tpath TEXT,"
    "\t\t\t\t\t\t\t\ttype TEXT(3)\t\t\t\t\t\t\t)";
const char* const probeExtraInfoSql = "SELECT COUNT(*) from extraInfo";
// The tokenizer folds letter case and removes accents in every script, so
// "bjorn" finds "Björn" and "ete" finds "Été" (the default one folds A-Z only).
const char* const createExtraInfoSql =
    "CREATE VIRTUAL TABLE extraInfo USING fts3\t\t\t\t(\t\t\t\t\tfilename TEXT,\t\t\t\t\tartist TEXT,"
    "\t\t\t\t\ttitle TEXT,\t\t\t\t\tgenre TEXT,\t\t\t\t\talbum TEXT,"
    "\t\t\t\t\ttokenize=unicode61 \"remove_diacritics=2\"\t\t\t\t)";

// A library made before the tokenizer clause gets its full-text table
// rebuilt once, in one transaction: the rows keep their rowids, so each still
// pairs with its trackInfo row (play counts, lengths).
const char* const extraInfoTextSql = "SELECT sql FROM sqlite_master WHERE type='table' AND name='extraInfo'";
const char* const moveOldIndexSql = "ALTER TABLE extraInfo RENAME TO extraInfo_upgrading";
const char* const copyOldIndexSql =
    "INSERT INTO extraInfo (rowid,filename,artist,title,genre,album) "
    "SELECT rowid,filename,artist,title,genre,album FROM extraInfo_upgrading";
const char* const dropOldIndexSql = "DROP TABLE extraInfo_upgrading";
const char* const createIndexSql = "CREATE INDEX IF NOT EXISTS md5 on trackInfo (md5)";

const char* const insertTrackSql =
    "INSERT INTO trackInfo (md5,changed,path,type,length,last_played,num_played) VALUES (?,?,?,?,0,0,0)";
// The full-text row takes the rowid of the trackInfo row just inserted, so the
// pair cannot drift apart. Any extraInfo row already holding that (fresh)
// rowid has no partner and is replaced.
const char* const insertInfoSql =
    "INSERT OR REPLACE INTO extraInfo (filename,artist,title,genre,album,rowid) VALUES (?,?,?,?,?,?)";
const char* const removeTrackRowSql = "DELETE FROM trackInfo WHERE rowid=?";
const char* const findTrackSql =
    "SELECT md5,changed,path,filename,type,artist,title,genre,album\n\t\t\t\t\t\t\t\t\t\t\t"
    "FROM trackInfo JOIN extraInfo ON trackInfo.rowid=extraInfo.rowid\n\t\t\t\t\t\t\t\t\t\t\t"
    "WHERE md5=? AND path=? AND filename=?";
// The scanner's view of the library: the two tables read side by side in
// rowid order and paired in memory. Cheaper than their join, which looks
// every row up in the full-text table on its own.
const char* const knownTracksSql = "SELECT rowid,md5,path,changed,type,found FROM trackInfo ORDER BY rowid";
const char* const knownNamesSql = "SELECT rowid,filename FROM extraInfo ORDER BY rowid";
const char* const getLengthSql =
    "SELECT t.length\n\t\t\t\t\t\t\t\t\t\t\tFROM trackInfo t LEFT JOIN extraInfo e ON t.rowid=e.rowid"
    "\n\t\t\t\t\t\t\t\t\t\t\tWHERE t.md5=? AND t.path=? AND e.filename=? AND t.changed=? AND t.length>0";
const char* const updateLengthSql = "UPDATE trackInfo SET length=? WHERE md5=?";
const char* const updatePlayedSql = "UPDATE trackInfo SET last_played=?, num_played=num_played+1 WHERE md5=?";
// The fingerprint is bound, never spliced into the text.
const char* const setFoundSql = "UPDATE trackInfo SET found=? WHERE md5=?";
const char* const setFoundOfEntrySql = "UPDATE trackInfo SET found=? WHERE rowid=?";

// Entries in a folder the scanner could not list: the folder itself (its
// stored spelling, ?1) and everything below it (?2, with a trailing '/').
const char* const keepEntriesUnderSql =
    "UPDATE trackInfo SET found=1 WHERE found=0 AND (path=?1 OR substr(path,1,length(?2))=?2)";

// The mark of a scan that has not finished: one row while it is set.
const char* const createScanMarkerSql =
    "CREATE TABLE IF NOT EXISTS scanMarker (id INTEGER PRIMARY KEY, startedAt INTEGER)";
const char* const setScanMarkerSql =
    "INSERT OR REPLACE INTO scanMarker (id, startedAt) VALUES (1, strftime('%s','now'))";
const char* const clearScanMarkerSql = "DELETE FROM scanMarker";
const char* const readScanMarkerSql = "SELECT COUNT(*) FROM scanMarker";

const char* const countTracksSql = "SELECT COUNT(*) FROM trackInfo";
const char* const selectColumnsSql = "SELECT md5,changed,path,filename,type,artist,title,genre,album,num_played ";
const char* const joinTablesSql = "FROM trackInfo JOIN extraInfo ON trackInfo.rowid=extraInfo.rowid ";

// The only texts that may become part of a query's statement text, chosen
// by value. Null for a value outside its enumeration.
const char* orderSql(SearchOrder order) {
  switch (order) {
    case SearchOrder::Title: return "title ASC";
    case SearchOrder::Changed: return "changed DESC";
    case SearchOrder::NumPlayed: return "num_played DESC";
    case SearchOrder::LastPlayed: return "last_played DESC";
  }
  return nullptr;
}

// The full-text column a search names; empty for the whole row.
const char* columnSql(SearchField field) {
  switch (field) {
    case SearchField::All: return "";
    case SearchField::Title: return "Title";
    case SearchField::Artist: return "Artist";
    case SearchField::Genre: return "Genre";
    case SearchField::Album: return "Album";
  }
  return nullptr;
}

// The row counts a listing may be limited to (0: all), those the library
// window offers. Keeping to them keeps the room made in advance for a limited
// list small.
const std::initializer_list<int> limitChoices = {0, 50, 100, 250, 500, 1000};

bool isLimitChoice(ResultLimit limit) {
  for (int rows : limitChoices) {
    if (limit.rows == rows) return true;
  }
  return false;
}

std::string badChoice(const char* what, int value) {
  return std::string("Unknown ") + what + " " + std::to_string(value);
}

const char* orEmpty(const char* text) { return text ? text : ""; }

// The filter that the play-statistics orders add: an entry never played has
// no place in a "most played" or "recently played" list.
const char* playedFilter(SearchOrder order) {
  if (order == SearchOrder::NumPlayed) return "num_played>0";
  if (order == SearchOrder::LastPlayed) return "last_played>0";
  return nullptr;
}

std::string orderAndLimit(SearchOrder order, ResultLimit limit) {
  std::string text = std::string(" ORDER BY ") + orderSql(order);
  if (limit.rows > 0) text += " LIMIT " + std::to_string(limit.rows);
  return text;
}

std::string_view textOf(const SqliteStatement& statement, int column) {
  const auto [bytes, length] = statement.columnText(column);
  return std::string_view(bytes, static_cast<std::size_t>(length));
}

void readText(const SqliteStatement& statement, int column, FXString& text) {
  const auto [bytes, length] = statement.columnText(column);
  text.assign(bytes, length);
}

// Fills `track` in place from the row's columns (no temporary strings: a
// listing of the whole library makes a million of them).
void readTrack(const SqliteStatement& statement, LibraryTrack& track) {
  readText(statement, 0, track.md5);
  track.changed = statement.columnInt(1);
  readText(statement, 2, track.path);
  readText(statement, 3, track.filename);
  readText(statement, 4, track.type);
  readText(statement, 5, track.artist);
  readText(statement, 6, track.title);
  readText(statement, 7, track.genre);
  readText(statement, 8, track.album);
  track.numPlayed = statement.columnCount() > 9 ? statement.columnInt(9) : 0;
}

void bindText(SqliteStatement& statement, int index, const FXString& text) {
  statement.bindText(index, text.text(), text.length());
}

void bindText(SqliteStatement& statement, int index, const char* text) {
  statement.bindText(index, orEmpty(text), static_cast<int>(std::strlen(orEmpty(text))));
}

bool stepSucceeded(int rc) { return rc == SQLITE_DONE || rc == SQLITE_ROW; }

// Hands a failure's text to the caller that asked for it.
void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Why a file could not be opened, in the user's terms. SQLite's last system
// error can mislead: after failing to create the file it retries read-only
// and reports that the file does not exist.
std::string openFailureReason(const std::string& path, int systemError) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(folder.c_str(), F_OK) != 0) return "folder " + folder + ": " + std::strerror(errno);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "cannot create a file in " + folder + ": " + std::strerror(errno);
  }
  return systemError != 0 ? std::strerror(systemError) : "";
}

}  // namespace

namespace librarysql {

std::string checkChoices(SearchField field, SearchOrder order, ResultLimit limit) {
  if (!columnSql(field)) return badChoice("search column", static_cast<int>(field));
  if (!orderSql(order)) return badChoice("order", static_cast<int>(order));
  if (!isLimitChoice(limit)) return badChoice("limit", limit.rows);
  return {};
}

std::string selectAllText(SearchOrder order, ResultLimit limit) {
  if (!checkChoices(SearchField::All, order, limit).empty()) return {};
  std::string text = std::string(selectColumnsSql) + joinTablesSql;
  if (const char* filter = playedFilter(order)) text += std::string("WHERE ") + filter;
  return text + orderAndLimit(order, limit);
}

std::string doSearchText(SearchField field, SearchOrder order, ResultLimit limit) {
  if (!checkChoices(field, order, limit).empty()) return {};
  std::string target = "extraInfo";
  if (*columnSql(field)) target += std::string(".") + columnSql(field);
  std::string text = std::string(selectColumnsSql) + joinTablesSql + " WHERE " + target + " MATCH ? ";
  if (const char* filter = playedFilter(order)) text += std::string("AND ") + filter;
  return text + orderAndLimit(order, limit);
}

std::string matchExpression(const char* text) {
  std::string expression;
  for (const std::string& word : splitString(orEmpty(text), ' ')) {
    if (word.empty()) continue;
    expression += word;
    expression += "* ";
  }
  while (!expression.empty() && expression.back() == ' ') expression.pop_back();
  return expression;
}

}  // namespace librarysql

DBHandler::DBHandler(const std::string& path)
    : databasePath(path),
      insertTrackStmt(insertTrackSql),
      insertInfoStmt(insertInfoSql),
      findTrackStmt(findTrackSql),
      getLengthStmt(getLengthSql),
      updateLengthStmt(updateLengthSql),
      updatePlayedStmt(updatePlayedSql),
      setFoundStmt(setFoundSql),
      setFoundOfEntryStmt(setFoundOfEntrySql) {
  if (!refuseForeignFile() || !openConnection(path) || !acceptFile()) return;
  std::string reason;
  // Damage the first look missed (a broken full-text table shows in the probe).
  if (libraryfile::isDamage(createSchema(reason)) && notice.empty()) {
    if (!startAfresh(reason)) return;
    failure.clear();
    createSchema(reason);
  }
  if (!failure.empty()) return;
  std::string error;
  if (!notice.empty() && !markScanUnfinished(&error)) {
    logMessage("The new library could not be marked for a scan: %s\n", error.c_str());
  }
  upgradeSearchIndex();
}

bool DBHandler::searchIndexFoldsAllScripts() {
  std::string text;
  {
    SqliteStatement statement;
    std::string message;
    if (!statement.prepare(connection.get(), extraInfoTextSql, message)) return false;
    if (statement.step(message) != SQLITE_ROW) return false;
    const auto [bytes, length] = statement.columnText(0);
    text.assign(bytes, length);
  }
  return text.find("tokenize=unicode61") != std::string::npos;
}

void DBHandler::upgradeSearchIndex() {
  if (searchIndexFoldsAllScripts()) return;
  std::string reason;
  const bool upgraded = run("BEGIN IMMEDIATE", reason) == SQLITE_OK && run(moveOldIndexSql, reason) == SQLITE_OK &&
                        run(createExtraInfoSql, reason) == SQLITE_OK && run(copyOldIndexSql, reason) == SQLITE_OK &&
                        run(dropOldIndexSql, reason) == SQLITE_OK && run("COMMIT", reason) == SQLITE_OK;
  if (upgraded) {
    logMessage("The library's search index was rebuilt to find words whatever their case and accents.\n");
    return;
  }
  std::string ignored;
  run("ROLLBACK", ignored);
  const std::string text = "The library's search index could not be rebuilt (" + reason +
                           "), so the library was left as it was: searches still find only words typed with the "
                           "same accents, and the same case outside A-Z.";
  notice += (notice.empty() ? "" : "\n\n") + text;
  logMessage("Error: %s\n", text.c_str());
}

DBHandler::~DBHandler() {
  for (SqliteCachedStatement* cached : {&insertTrackStmt, &insertInfoStmt, &findTrackStmt, &getLengthStmt,
                                        &updateLengthStmt, &updatePlayedStmt, &setFoundStmt,
                                        &setFoundOfEntryStmt}) {
    cached->finalize();
  }
  connection.close();
}

bool DBHandler::openConnection(const std::string& path) {
  if (path.empty()) {
    return refuse("Can't open database: no file name (the per-user data folder is not available)");
  }
  std::string message;
  int systemError = 0;
  if (connection.open(path, message, systemError) != SQLITE_OK) {
    const std::string reason = openFailureReason(path, systemError);
    return refuse("Can't open database: " + message + " (" + path + (reason.empty() ? "" : ": " + reason) + ")");
  }
  // SQLite falls back to reading when the file cannot be written; a library
  // that cannot store its scans is a failed start, not a silent one.
  if (sqlite3_db_readonly(connection.get(), "main") == 1) {
    connection.close();
    return refuse("Can't open database: " + path + " is read-only (no write permission)");
  }
  tuneConnection();
  return true;
}

std::string DBHandler::foreignFileText(const std::string& reason) const {
  return "The file " + databasePath + " is not a music library (" + reason +
         "), so it was left as it is. Move or rename it, then start the player again.";
}

// A look at the file that touches nothing, before the connection that may
// write opens it: that connection's first read would roll back another
// program's unfinished transaction (deleting its journal) and wait out its
// locks before the file could be refused.
bool DBHandler::refuseForeignFile() {
  if (::access(databasePath.c_str(), F_OK) != 0) return true;  // nothing there yet
  const libraryfile::Verdict verdict = libraryfile::peek(databasePath);
  if (verdict.content != libraryfile::Content::Foreign) return true;
  const std::string text = foreignFileText(verdict.reason);
  logMessage("Error: %s\n", text.c_str());
  return refuse(text);
}

// Judges the opened file before anything is written into it: another
// program's database is refused untouched, an unusable library is moved aside.
// Until the file is accepted, closing the connection must not checkpoint a
// write-ahead log into it nor delete the log: a file that is not ours stays
// as its owner left it, journal and all.
bool DBHandler::acceptFile() {
  sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  const libraryfile::Verdict verdict = libraryfile::inspect(connection.get(), kCommitPatienceMs);
  std::string text;
  switch (verdict.content) {
    case libraryfile::Content::Usable:
      sqlite3_db_config(connection.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
      return true;
    case libraryfile::Content::Damaged:
      return startAfresh(verdict.reason);
    case libraryfile::Content::Foreign:
      text = foreignFileText(verdict.reason);
      break;
    case libraryfile::Content::Unreadable:
      text = "The music library " + databasePath + " cannot be read (" + verdict.reason +
             "), so it was left as it is. Start the player again once the file is free.";
      break;
  }
  connection.close();
  logMessage("Error: %s\n", text.c_str());
  return refuse(text);
}

// Moves the unusable file aside and opens a new, empty one in its place.
bool DBHandler::startAfresh(const std::string& reason) {
  connection.close();
  std::string error;
  const std::string aside = libraryfile::moveAside(databasePath, std::time(nullptr), error);
  if (aside.empty()) {
    const std::string text =
        "The music library " + databasePath + " cannot be used (" + reason + ") nor moved aside: " + error;
    logMessage("Error: %s\n", text.c_str());
    return refuse(text);
  }
  notice = "The music library could not be used (" + reason +
           "), so a new one was started and will be filled from the library folders.\nThe old file was kept as " +
           aside;
  logMessage("%s\n", notice.c_str());
  return openConnection(databasePath);
}

// Memory settings only; durability stays at SQLite's defaults (full sync,
// rollback journal). A library of 100,000 entries is about 40 MB: with the
// default 2 MB page cache every listing rereads it from the file, and the
// sort of a whole-library listing spills to a temporary file.
// The busy timeout makes a statement wait for another program's short hold
// on the file (a backup, someone reading the library) instead of failing.
void DBHandler::tuneConnection() {
  sqlite3_busy_timeout(connection.get(), kBusyTimeoutMs);
  sqlite3_exec(connection.get(), "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);  // up to 64 MiB
  sqlite3_exec(connection.get(), "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
}

// Construction only: the handler cannot be used, and openError() says why.
bool DBHandler::refuse(std::string text) {
  failure = std::move(text);
  return false;
}

bool DBHandler::execute(const char* statement, std::string* error) {
  std::string message;
  if (run(statement, message) == SQLITE_OK) return true;
  setError(error, std::string("SQL error on query: '") + orEmpty(statement) + "': " + message);
  return false;
}

// Runs a statement text; the database's result code, and its message in
// `message` on failure.
int DBHandler::run(const char* statement, std::string& message) {
  message.clear();
  int rc = SQLITE_MISUSE;
  if (!connection) {
    message = "no database connection";
  } else {
    char* text = nullptr;
    rc = sqlite3_exec(connection.get(), orEmpty(statement), nullptr, nullptr, &text);
    if (rc == SQLITE_OK) return rc;
    message = text ? text : sqlite3_errstr(rc);
    sqlite3_free(text);
  }
  return rc;
}

// The schema step's own text replaces the detailed error; the file and the
// database's reason follow on a second line, so that a file which is no
// database says so at start-up.
void DBHandler::failSchema(const char* failureText, const std::string& reason) {
  const std::string text = std::string(failureText) + "\n" + databasePath + ": " + reason;
  refuse(text);
  logMessage("Error: %s\n", text.c_str());
}

// The schema steps; the result code of the step that failed (SQLITE_OK when
// none did), its database message in `reason`.
int DBHandler::createSchema(std::string& reason) {
  int rc = run(createTrackInfoSql, reason);
  if (rc != SQLITE_OK) {
    failSchema("SQL error on creating table!", reason);
    return rc;
  }
  rc = run(probeExtraInfoSql, reason);
  if (rc != SQLITE_OK) {
    if (reason.find("no such table") == std::string::npos) {
      failSchema("SQL error on looking for additional info table.", reason);
      return rc;
    }
    rc = run(createExtraInfoSql, reason);
    if (rc != SQLITE_OK) {
      failSchema("Error creating additional info table.", reason);
      return rc;
    }
  }
  rc = run(createIndexSql, reason);
  if (rc != SQLITE_OK) failSchema("SQL error on creating index!", reason);
  return rc;
}

bool DBHandler::clearLibrary(std::string* error) {
  std::string infoError;
  const bool infoCleared = execute("DELETE FROM extraInfo", &infoError);
  const bool tracksCleared = execute("DELETE FROM trackInfo", error);
  if (!infoCleared) setError(error, infoError);
  return infoCleared && tracksCleared;
}

bool DBHandler::resetFound(std::string* error) { return execute("UPDATE trackInfo SET found=0", error); }

bool DBHandler::setFound(const char* md5, bool found, std::string* error) {
  return runUpdate(setFoundStmt, found ? 1 : 0, md5, error);
}

bool DBHandler::setFoundOfEntry(sqlite3_int64 rowid, bool found, std::string* error) {
  std::string message;
  SqliteCachedStatement::Use use(setFoundOfEntryStmt, connection.get(), message);
  SqliteStatement* statement = use.statement();
  if (statement) {
    statement->bindInt(1, found ? 1 : 0);
    statement->bindInt64(2, rowid);
    if (stepSucceeded(statement->stepPastBusy(message))) return true;
  }
  setError(error, std::string("SQL error on query: '") + setFoundOfEntrySql + "': " + message);
  return false;
}

bool DBHandler::deleteNotFound(std::string* error) {
  if (!execute("DELETE FROM extraInfo WHERE rowid IN (SELECT rowid FROM trackInfo WHERE found=0)", error)) return false;
  return execute("DELETE FROM trackInfo WHERE found=0", error);
}

bool DBHandler::keepEntriesUnder(const FXString& folder, std::string* error, int* kept) {
  const FXString below = !folder.empty() && folder[folder.length() - 1] == '/' ? folder : folder + "/";
  const FXString itself = FXPath::directory(below + "x");  // as the folder part of a file in it is stored
  SqliteStatement statement;
  std::string message;
  if (statement.prepare(connection.get(), keepEntriesUnderSql, message)) {
    bindText(statement, 1, itself);
    bindText(statement, 2, below);
    // The connection is held for the step and the count, so the count is this step's.
    SqliteConnectionLock lock(connection.get());
    if (stepSucceeded(statement.stepPastBusy(message))) {
      if (kept) *kept = sqlite3_changes(connection.get());
      return true;
    }
  }
  setError(error, std::string("SQL error on query: '") + keepEntriesUnderSql + "': " + message);
  logMessage("keepEntriesUnder %s: %s\n", folder.text(), message.c_str());
  return false;
}

// Waits out another program's lock as a commit does: a scan that could not
// set the mark could leave files out with no later start repairing them.
bool DBHandler::markScanUnfinished(std::string* error) {
  for (const char* statement : {createScanMarkerSql, setScanMarkerSql}) {
    std::string message;
    if (runPatiently(statement, message) != SQLITE_OK) {
      setError(error, std::string("SQL error on query: '") + statement + "': " + message);
      return false;
    }
  }
  return true;
}

bool DBHandler::markScanFinished(std::string* error) {
  return execute(createScanMarkerSql, error) && execute(clearScanMarkerSql, error);
}

bool DBHandler::scanUnfinished() {
  SqliteStatement statement;
  std::string message;
  // No table: this library never had a scan marked.
  if (!statement.prepare(connection.get(), readScanMarkerSql, message)) return false;
  return statement.stepPastBusy(message) == SQLITE_ROW && statement.columnInt64(0) > 0;
}

bool DBHandler::beginTransaction(std::string* error) {
  bool open = false;
  if (!transactionOpen.compare_exchange_strong(open, true)) {
    logMessage("Tried to initiate a new transaction while already in one.\n");
    setError(error, "Tried to initiate a new transaction while already in one.");
    return false;
  }
  if (execute("BEGIN TRANSACTION", error)) return true;
  transactionOpen.store(false);
  return false;
}

bool DBHandler::endTransaction(std::string* error) {
  bool open = true;
  if (!transactionOpen.compare_exchange_strong(open, false)) {
    logMessage("Tried to end transaction while not in one.\n");
    setError(error, "Tried to end transaction while not in one.");
    return false;
  }
  // Commit and clean-up are one step for the other thread: nobody slips a
  // statement into a transaction that is about to be rolled back.
  SqliteConnectionLock lock(connection.get());
  std::string message;
  if (commitPatiently(message)) return true;
  const std::string reason = "SQL error on query: 'COMMIT': " + message;
  setError(error, reason);
  if (connection && !sqlite3_get_autocommit(connection.get())) {
    sqlite3_exec(connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    logMessage("Commit failed, transaction rolled back: %s\n", reason.c_str());
  }
  return false;
}

// One step of a statement that writes, tried again as a commit is while
// another connection's lock holds it up: a backup or another program holding
// the file for a few seconds never costs an entry.
int DBHandler::stepPatiently(SqliteStatement& statement, std::string& message) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCommitPatienceMs);
  for (bool told = false;; told = true) {
    const int rc = statement.step(message);
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= giveUp) return rc;
    // Once: a lock that SQLite sees as a deadlock is reported without waiting, every 20 ms.
    if (!told) logMessage("A write waits for another user of the library: %s\n", message.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// COMMIT, tried again while another connection's lock holds it up (each try
// waits up to kBusyTimeoutMs in the database's busy handler), until
// kCommitPatienceMs have passed. A reader never costs the batch.
bool DBHandler::commitPatiently(std::string& message) { return runPatiently("COMMIT", message) == SQLITE_OK; }

// A statement text run as commitPatiently runs COMMIT.
int DBHandler::runPatiently(const char* statement, std::string& message) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCommitPatienceMs);
  for (;;) {
    const int rc = run(statement, message);
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= giveUp) return rc;
    logMessage("%s waits for another user of the library: %s\n", statement, message.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool DBHandler::insertTrack(const LibraryTrack& track, std::string* error) {
  std::string message;
  SqliteCachedStatement::Use trackUse(insertTrackStmt, connection.get(), message);
  if (!trackUse.statement()) {
    setError(error, std::string("Failed to prepare statement ") + insertTrackStmt.text());
    return false;
  }
  SqliteCachedStatement::Use infoUse(insertInfoStmt, connection.get(), message);
  if (!infoUse.statement()) {
    setError(error, std::string("Failed to prepare statement ") + insertInfoStmt.text());
    return false;
  }
  return runInsertPair(track, *trackUse.statement(), *infoUse.statement(), error);
}

bool DBHandler::runInsertPair(const LibraryTrack& track, SqliteStatement& trackRow, SqliteStatement& infoRow,
                              std::string* error) {
  // Held across both inserts: the rowid read in between is this insert's.
  SqliteConnectionLock lock(connection.get());
  bindText(trackRow, 1, track.md5);
  trackRow.bindInt(2, track.changed);
  bindText(trackRow, 3, track.path);
  bindText(trackRow, 4, track.type);
  std::string message;
  if (!stepSucceeded(stepPatiently(trackRow, message))) {
    logMessage("Insertstatement 1: %s on item %s\n", message.c_str(), track.filename.text());
    setError(error, "Insertstatement 1: " + message);
    return false;
  }
  const sqlite3_int64 rowid = sqlite3_last_insert_rowid(connection.get());
  bindText(infoRow, 1, track.filename);
  bindText(infoRow, 2, track.artist);
  bindText(infoRow, 3, track.title);
  bindText(infoRow, 4, track.genre);
  bindText(infoRow, 5, track.album);
  infoRow.bindInt64(6, rowid);
  if (!stepSucceeded(stepPatiently(infoRow, message))) {
    logMessage("Insertstatement 2: %s on item %s\n", message.c_str(), track.filename.text());
    setError(error, "Insertstatement 2: " + message);
    removeTrackRow(rowid);
    return false;
  }
  return true;
}

// Undoes the trackInfo half of a pair whose full-text half failed.
void DBHandler::removeTrackRow(sqlite3_int64 rowid) {
  SqliteStatement remove;
  std::string message;
  if (remove.prepare(connection.get(), removeTrackRowSql, message)) {
    remove.bindInt64(1, rowid);
    if (stepSucceeded(remove.stepPastBusy(message))) return;
  }
  logMessage("Insert: could not remove the unpaired track row %lld: %s\n", static_cast<long long>(rowid),
             message.c_str());
}

LibraryTrack DBHandler::findTrack(const char* md5, const FXString& fullPath) {
  LibraryTrack none;
  none.type = "?";
  // Bound without copying: declared before the use, so they outlive its reset.
  const FXString folder = FXPath::directory(fullPath);
  const FXString name = FXPath::name(fullPath);
  std::string message;
  SqliteCachedStatement::Use use(findTrackStmt, connection.get(), message);
  SqliteStatement* statement = use.statement();
  if (!statement) {
    logMessage("findTrack: %s\n", message.c_str());
    return none;
  }
  bindText(*statement, 1, md5);
  bindText(*statement, 2, folder);
  bindText(*statement, 3, name);
  LibraryTrackList tracks;
  fetchTracks(*statement, tracks, "findTrack");
  return tracks.empty() ? none : std::move(tracks.front());
}

bool DBHandler::knownFiles(KnownFiles& known, std::string* error) {
  known.clear();
  // Room made at once: growing would copy every entry's texts again and again.
  known.reserve(countTracks());
  SqliteStatement tracks;
  SqliteStatement names;
  std::string message;
  const char* failed = nullptr;
  if (!tracks.prepare(connection.get(), knownTracksSql, message)) failed = knownTracksSql;
  else if (!names.prepare(connection.get(), knownNamesSql, message)) failed = knownNamesSql;
  // A merge of the two rowid-ordered lists: a trackInfo row is paired when
  // the full-text list holds its rowid too.
  int nameStep = SQLITE_ROW;
  bool nameRead = false;
  std::string_view previousPath;
  while (!failed) {
    // Held for the row's steps and columns, as fetchTracks does.
    SqliteConnectionLock lock(connection.get());
    const int rc = tracks.stepPastBusy(message);
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) {
      failed = knownTracksSql;
      break;
    }
    const sqlite3_int64 rowid = tracks.columnInt64(0);
    while (nameStep == SQLITE_ROW && (!nameRead || names.columnInt64(0) < rowid)) {
      nameStep = names.stepPastBusy(message);
      nameRead = true;
    }
    if (nameStep != SQLITE_ROW && nameStep != SQLITE_DONE) failed = knownNamesSql;
    KnownFile& file = known.add();
    file.rowid = rowid;
    file.md5 = known.keep(textOf(tracks, 1));
    // A folder's entries mostly follow each other: they share its path.
    const std::string_view path = textOf(tracks, 2);
    file.path = previousPath == path ? previousPath : known.keep(path);
    previousPath = file.path;
    file.changed = tracks.columnInt(3);
    file.type = known.keep(textOf(tracks, 4));
    file.found = tracks.columnType(5) == SQLITE_NULL ? -1 : tracks.columnInt(5);
    file.paired = nameStep == SQLITE_ROW && names.columnInt64(0) == rowid;
    if (file.paired) file.filename = known.keep(textOf(names, 1));
  }
  known.clear();
  setError(error, std::string("SQL error on query: '") + failed + "': " + message);
  logMessage("knownFiles: %s\n", message.c_str());
  return false;
}

int DBHandler::getLength(const char* md5, const FXString& fullPath, int modified) {
  const FXString folder = FXPath::directory(fullPath);  // outlive the use (bound without copying)
  const FXString name = FXPath::name(fullPath);
  std::string message;
  SqliteCachedStatement::Use use(getLengthStmt, connection.get(), message);
  SqliteStatement* statement = use.statement();
  if (!statement) {
    logMessage("Error on creating getLength statement: Failed to prepare statement %s\n", getLengthStmt.text());
    return -1;
  }
  bindText(*statement, 1, md5);
  bindText(*statement, 2, folder);
  bindText(*statement, 3, name);
  statement->bindInt(4, modified);
  int length = -1;
  for (;;) {
    const int rc = statement->step(message);
    if (rc == SQLITE_BUSY) {
      sched_yield();
    } else if (rc == SQLITE_ROW) {
      length = statement->columnInt(0);
    } else {
      return length;
    }
  }
}

bool DBHandler::updatePlayed(const char* md5, int playedAt, std::string* error) {
  return runUpdate(updatePlayedStmt, playedAt, md5, error);
}

bool DBHandler::updateLength(const char* md5, int length, std::string* error) {
  return runUpdate(updateLengthStmt, length, md5, error);
}

// Binds ?1 = value and ?2 = fingerprint and runs the update.
bool DBHandler::runUpdate(SqliteCachedStatement& cached, int value, const char* md5, std::string* error) {
  std::string message;
  SqliteCachedStatement::Use use(cached, connection.get(), message);
  SqliteStatement* statement = use.statement();
  if (!statement) {
    setError(error, std::string("Failed to prepare statement ") + cached.text());
    return false;
  }
  statement->bindInt(1, value);
  bindText(*statement, 2, md5);
  if (stepSucceeded(statement->stepPastBusy(message))) return true;
  setError(error, std::string("SQL error on query: '") + cached.text() + "': " + message);
  return false;
}

std::unique_ptr<LibraryTrackList> DBHandler::SelectAll(SearchOrder order, ResultLimit limit, std::string* error) {
  const std::string invalid = librarysql::checkChoices(SearchField::All, order, limit);
  if (!invalid.empty()) {
    setError(error, invalid);
    logMessage("SelectAll: %s\n", invalid.c_str());
    return nullptr;
  }
  // Without a limit the list may hold the whole library: room made at once
  // spares it the copies and fresh pages of growing step by step.
  const std::size_t expected = limit.rows > 0 ? static_cast<std::size_t>(limit.rows) : countTracks();
  return runQuery(librarysql::selectAllText(order, limit), "SelectAll", nullptr, expected, error);
}

std::unique_ptr<LibraryTrackList> DBHandler::DoSearch(const char* text, SearchField field, SearchOrder order,
                                                      ResultLimit limit, std::string* error) {
  const std::string invalid = librarysql::checkChoices(field, order, limit);
  if (!invalid.empty()) {
    setError(error, invalid);
    logMessage("DoSearch: %s\n", invalid.c_str());
    return nullptr;
  }
  const std::string expression = librarysql::matchExpression(text);
  return runQuery(librarysql::doSearchText(field, order, limit), "DoSearch", &expression,
                  static_cast<std::size_t>(limit.rows), error);
}

// The number of trackInfo rows (an upper bound of any listing); 0 when it
// cannot be read.
std::size_t DBHandler::countTracks() {
  SqliteStatement statement;
  std::string message;
  if (!statement.prepare(connection.get(), countTracksSql, message)) return 0;
  return statement.stepPastBusy(message) == SQLITE_ROW ? static_cast<std::size_t>(statement.columnInt64(0)) : 0;
}

// Compiles and runs one query. `match`, when given, is bound as ?1; an empty
// match expression runs nothing and gives an empty list. `expectedRows` (the
// limit, when there is one) is room made in advance.
std::unique_ptr<LibraryTrackList> DBHandler::runQuery(const std::string& text, const char* caller,
                                                      const std::string* match, std::size_t expectedRows,
                                                      std::string* error) {
  SqliteStatement statement;
  std::string message;
  if (!statement.prepare(connection.get(), text, message)) {
    setError(error, "Failed to prepare statement " + text);
    logMessage("%s: %s\n", caller, message.c_str());
    return nullptr;
  }
  auto tracks = std::make_unique<LibraryTrackList>();
  if (match && match->empty()) return tracks;
  tracks->reserve(expectedRows);
  if (match) statement.bindText(1, match->data(), static_cast<int>(match->size()));
  fetchTracks(statement, *tracks, caller);
  return tracks;
}

// Appends one track per row. A step that fails (a search expression the
// full-text engine rejects, for one) ends the list and is logged.
void DBHandler::fetchTracks(SqliteStatement& statement, LibraryTrackList& tracks, const char* caller) {
  std::string message;
  for (;;) {
    int rc;
    {
      // The connection's mutex is held once for the step and the row's
      // columns: each column call takes it again, and a re-entry by its
      // holder is cheap where a fresh lock is not (about 20 calls a row, two
      // million for a listing of the whole library).
      SqliteConnectionLock lock(connection.get());
      rc = statement.step(message);
      if (rc == SQLITE_ROW) {
        readTrack(statement, tracks.emplace_back());
        continue;
      }
    }
    if (rc == SQLITE_BUSY) {
      sched_yield();
    } else {
      if (rc != SQLITE_DONE) logMessage("%s: %s\n", caller, message.c_str());
      break;
    }
  }
  statement.clear();
}
