#pragma once
// What a file at the library's path holds, judged before anything is
// written into it, and moving an unusable library file out of the way.
//
// Threads: plain functions. The connection given to inspect() must not be in
// use by another thread (the handler calls it while it is being built).

#include <sqlite3.h>

#include <ctime>
#include <string>

namespace libraryfile {

enum class Content {
  Usable,      // no tables yet, or our tables (all or some) with the columns the player uses
  Foreign,     // a database with tables of its own and none of ours (or ours not as we make them)
  Damaged,     // not a database, damaged, or only our tables without the columns the player uses
  Unreadable,  // cannot be read now (a lock held past the patience, an I/O error): not to be touched
};

struct Verdict {
  Content content = Content::Usable;
  std::string reason;  // why the file is foreign or damaged, for the user
};

/// Reads the schema of the open database and writes nothing. A read that
/// another connection's lock holds up is tried again for up to `patienceMs`;
/// one that still fails for another reason than damage gives Unreadable.
///
/// A table with one of our names counts as ours only when it has the columns
/// that have always named an entry (trackInfo: md5 and path; extraInfo:
/// filename); otherwise it is another program's that happens to share the
/// name. Our tables without every column the player uses are damage only in
/// a file holding nothing else; beside other tables they make it Foreign.
Verdict inspect(sqlite3* db, int patienceMs);

/// Reads the tables of the file at `path` as the file itself holds them now,
/// through a read-only connection in SQLite's immutable mode: no lock is
/// taken or waited for, and a journal left behind is neither rolled back nor
/// deleted, nor a log read. A Foreign verdict here is final: the file is
/// another program's whatever its locks or journal. Any other verdict must
/// be confirmed by inspect() on a normal connection (the file may be
/// changing under a writer, or hold its newest tables only in its log).
Verdict peek(const std::string& path);

/// True for the result codes that say the file is no database or a damaged one.
bool isDamage(int resultCode);

/// Renames the file at `path` to the first free name of
/// "<path>.<YYYY-MM-DD>.bak", "<path>.<YYYY-MM-DD>-2.bak", ... (the local
/// date of `now`), never replacing an existing file; its journal files
/// ("-journal", "-wal", "-shm") follow it. Returns the new path, or empty
/// with `error` saying why the file could not be moved.
std::string moveAside(const std::string& path, std::time_t now, std::string& error);

}  // namespace libraryfile
