#pragma once
// The one gateway to the library database ("MusicLibrary.db"): two tables
// paired by rowid, `trackInfo` (fingerprint, modification time, length, play
// statistics, scan mark, folder, kind) and the FTS3 table `extraInfo` (file
// name, artist, title, genre, album), which every query joins by rowid.
//
// Threads: each handler has a connection of its own, in SQLite's serialized
// mode; the transaction flag is atomic and the cached statements take turns,
// so the operations may be called from any thread. The library service gives
// its writer thread one handler and the GUI thread another (LibraryService.h);
// threads share a handler only where a scan and its helper that reads the
// stored entries do. A transaction belongs to the connection, not to a
// thread: while one is open, every statement on that handler runs inside it.
//
// Errors: each operation that can fail says so in its result, and hands the
// reason to its own caller through its `error` out-parameter (set on failure
// only, when given). There is no shared last-error text: one caller's failure
// never shows up in another caller's result.

#include "library/KnownFiles.h"
#include "library/LibraryTrack.h"
#include "library/SearchChoices.h"
#include "library/SqliteCachedStatement.h"
#include "library/SqliteConnection.h"

#include <fx.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/// A list of library entries made by a query; owned by the caller.
using LibraryTrackList = std::vector<LibraryTrack>;

class DBHandler {
 public:
  /// Opens (creating when missing) the database file and creates the
  /// schema. Afterwards `openError()` is empty on success, otherwise it names
  /// the failure (start-up shows it and stops). An empty path is refused: it
  /// would silently give a throw-away temporary database.
  ///
  /// The file is looked at before anything is written into it. A database
  /// of another program (tables of its own, none of ours, or ours not as we
  /// make them; see libraryfile::inspect) is refused untouched, with a
  /// failure naming it; so is a file another program holds locked for longer
  /// than kCommitPatienceMs. Until the file is accepted, closing the
  /// connection neither checkpoints nor deletes a write-ahead log. A file that is no database, is
  /// damaged, or holds our tables without the columns the player uses is
  /// moved aside (libraryfile::moveAside) and a new library is started; then
  /// `startNotice()` says where the old file is, and the new library is
  /// marked as owing a scan (`scanUnfinished()`).
  ///
  /// A library whose full-text table was made without the tokenizer that
  /// folds case and accents in every script gets it rebuilt once, in one
  /// transaction and keeping every rowid; when that fails the file is left
  /// as it was and `startNotice()` says so.
  explicit DBHandler(const std::string& path);

  /// Finalises the cached statements, then closes the connection. No other
  /// thread may be using the handler.
  virtual ~DBHandler();

  DBHandler(const DBHandler&) = delete;
  DBHandler& operator=(const DBHandler&) = delete;

  /// Why the handler cannot be used; empty when the construction succeeded.
  /// Fixed once constructed, so any thread may read it.
  const std::string& openError() const { return failure; }

  /// Runs a statement text whose result rows are not needed. On failure
  /// `*error` becomes "SQL error on query: '<text>': <message>".
  bool execute(const char* statement, std::string* error = nullptr);

  /// Empties both tables. Both deletes always run; true when both succeeded
  /// (`*error` names the first that failed).
  bool clearLibrary(std::string* error = nullptr);

  /// Marks every entry as not yet seen by the current scan.
  bool resetFound(std::string* error = nullptr);

  /// Marks every entry with this fingerprint as seen (or unseen).
  bool setFound(const char* md5, bool found, std::string* error = nullptr);

  /// Marks the entry with this rowid as seen (or unseen).
  bool setFoundOfEntry(sqlite3_int64 rowid, bool found, std::string* error = nullptr);

  /// Removes the entries still unseen at the end of a scan; entries inserted
  /// during the scan (mark NULL) stay.
  bool deleteNotFound(std::string* error = nullptr);

  /// Marks the unseen entries in `folder` and below it as seen, so that the
  /// sweep keeps them: the scanner could not list that folder (missing,
  /// unmounted, not readable). `folder` is spelt as the scanner walked it.
  /// `*kept`, when given, becomes the number of entries so marked.
  bool keepEntriesUnder(const FXString& folder, std::string* error = nullptr, int* kept = nullptr);

  /// The mark of a scan that has not finished: set when a scan begins (and
  /// when a new library replaces an unusable file), cleared in the same
  /// transaction as a completed scan's sweep. A scan that was stopped,
  /// killed or crashed leaves it set, and the library window scans again at
  /// the next start. Setting it waits out another connection's lock for up
  /// to kCommitPatienceMs.
  bool markScanUnfinished(std::string* error = nullptr);
  bool markScanFinished(std::string* error = nullptr);
  /// True when the mark is set. False for a library that never had one.
  bool scanUnfinished();

  /// How long a statement waits for another connection's lock on the file
  /// before it reports the database busy.
  static constexpr int kBusyTimeoutMs = 2000;
  /// How long endTransaction keeps trying a commit that another connection
  /// holds up.
  static constexpr int kCommitPatienceMs = 10000;

  /// Opens a transaction unless one is open already (then logs and fails
  /// without running anything). The check and the claim are one atomic step.
  bool beginTransaction(std::string* error = nullptr);

  /// Commits the open transaction; logs and fails when none is open. A
  /// commit that another connection's lock holds up (another program reading
  /// the library) is tried again for up to kCommitPatienceMs. The flag is
  /// cleared even when the commit fails; a transaction that a failed commit
  /// leaves open is rolled back so the connection matches the flag, and the
  /// caller decides what becomes of the work it held.
  bool endTransaction(std::string* error = nullptr);

  /// Inserts one entry as a `trackInfo` row and an `extraInfo` row with the
  /// same rowid. An insert that another connection's lock holds up is tried
  /// again for up to kCommitPatienceMs, as a commit is. When either insert
  /// fails the pair is not stored (a lone
  /// `trackInfo` row is removed again), the failure is logged and the result
  /// is false. Used by the scanner.
  bool insertTrack(const LibraryTrack& track, std::string* error = nullptr);

  /// The first entry with this fingerprint, folder and file name; a track
  /// with type "?" and empty texts when there is none (or the lookup failed).
  LibraryTrack findTrack(const char* md5, const FXString& fullPath);

  /// Every `trackInfo` row's rowid, fingerprint, folder, modification time,
  /// kind and scan mark, with the file name of its full-text partner, read in
  /// one pass over both tables: the scanner's view of the library when a scan
  /// begins, which answers what findTrack would for each file without a
  /// full-text lookup per file. A row without its partner is listed with
  /// `paired` false (findTrack never finds it, but the scan marks and sweeps
  /// it). False (`known` emptied) when a query fails.
  bool knownFiles(KnownFiles& known, std::string* error = nullptr);

  /// Stored length in seconds of the entry, or -1 when there is no entry with
  /// this fingerprint, folder, name and modification time, or its length is 0.
  int getLength(const char* md5, const FXString& fullPath, int modified);

  /// Sets the last play time and adds one play to every entry with this
  /// fingerprint.
  bool updatePlayed(const char* md5, int playedAt, std::string* error = nullptr);

  /// Stores the length in seconds for every entry with this fingerprint.
  bool updateLength(const char* md5, int length, std::string* error = nullptr);

  /// Every entry, sorted and limited. Null for a choice outside its
  /// enumeration, a limit the window does not offer (see ResultLimit), or
  /// when the query cannot be compiled.
  std::unique_ptr<LibraryTrackList> SelectAll(SearchOrder order, ResultLimit limit, std::string* error = nullptr);

  /// Full-text prefix search: every word of `text` must start a word of the
  /// chosen field (SearchField::All: any of file name, artist, title, genre,
  /// album). Order and limit as for SelectAll. An empty list when nothing
  /// matches, when the text has no words, or when the full-text engine
  /// rejects the expression (that is logged).
  std::unique_ptr<LibraryTrackList> DoSearch(const char* text, SearchField field, SearchOrder order,
                                             ResultLimit limit, std::string* error = nullptr);

  /// What the user should be told once after start-up: that the library file
  /// could not be used, was moved aside (where to) and a new library begun.
  /// Empty when there is nothing to tell. Fixed once constructed.
  const std::string& startNotice() const { return notice; }

  /// True while a transaction begun by `beginTransaction` is open (and
  /// during the attempt to open it: the flag is claimed before BEGIN runs, so
  /// that two threads cannot both begin).
  bool inTransaction() const noexcept { return transactionOpen.load(); }

 private:
  int run(const char* statement, std::string& message);
  bool refuse(std::string text);
  void failSchema(const char* failureText, const std::string& reason);
  int createSchema(std::string& reason);
  /// True when the full-text table has the tokenizer that folds every script.
  bool searchIndexFoldsAllScripts();
  /// Rebuilds an older full-text table with that tokenizer (see the constructor).
  void upgradeSearchIndex();
  bool openConnection(const std::string& path);
  bool acceptFile();
  /// Refuses another program's database before any connection that could
  /// change it opens (see libraryfile::peek); true when the file may be
  /// opened.
  bool refuseForeignFile();
  std::string foreignFileText(const std::string& reason) const;
  bool startAfresh(const std::string& reason);
  bool commitPatiently(std::string& message);
  int runPatiently(const char* statement, std::string& message);
  int stepPatiently(SqliteStatement& statement, std::string& message);
  void tuneConnection();
  bool runInsertPair(const LibraryTrack& track, SqliteStatement& trackRow, SqliteStatement& infoRow,
                     std::string* error);
  void removeTrackRow(sqlite3_int64 rowid);
  bool runUpdate(SqliteCachedStatement& cached, int value, const char* md5, std::string* error);
  std::unique_ptr<LibraryTrackList> runQuery(const std::string& text, const char* caller, const std::string* match,
                                             std::size_t expectedRows, std::string* error);
  void fetchTracks(SqliteStatement& statement, LibraryTrackList& tracks, const char* caller);
  std::size_t countTracks();

  const std::string databasePath;
  SqliteConnection connection;
  std::atomic<bool> transactionOpen{false};  // claimed by beginTransaction, released by endTransaction

  std::string failure;  // see openError(); written by the constructor only
  std::string notice;   // written by the constructor only

  // Compiled on first use, reused until destruction. The scanner uses the
  // insert, find and found statements; the write-back the length and played
  // ones; the GUI thread's handler the length lookup.
  SqliteCachedStatement insertTrackStmt;
  SqliteCachedStatement insertInfoStmt;
  SqliteCachedStatement findTrackStmt;
  SqliteCachedStatement getLengthStmt;
  SqliteCachedStatement updateLengthStmt;
  SqliteCachedStatement updatePlayedStmt;
  SqliteCachedStatement setFoundStmt;
  SqliteCachedStatement setFoundOfEntryStmt;
};

/// Statement texts built from the listing choices.
namespace librarysql {

/// Empty when `field`, `order` and `limit` are all accepted choices (see
/// DBHandler::SelectAll and DoSearch); otherwise the reason.
std::string checkChoices(SearchField field, SearchOrder order, ResultLimit limit);

/// The statement text of SelectAll; empty when a choice is not accepted.
std::string selectAllText(SearchOrder order, ResultLimit limit);

/// The statement text of DoSearch, with the match expression as
/// parameter ?1; empty when a choice is not accepted.
std::string doSearchText(SearchField field, SearchOrder order, ResultLimit limit);

/// Every blank-separated word of `text` as a prefix term: "  beat it " gives
/// "beat* it*". Empty when the text has no words.
std::string matchExpression(const char* text);

}  // namespace librarysql
