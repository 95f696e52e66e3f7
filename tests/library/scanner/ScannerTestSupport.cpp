/*
 * Test helpers for the scanner. They build folder trees from fixtures and set file times, and read
 * the library database through a read-only SQLite connection of their own. They record a counter's
 * value at each COMMIT any connection runs, and drop this thread's file-override capabilities for
 * a scope. The three row readers share one join query, so they see the same rows in rowid order.
 * CommitRecorder::install must run before the traced connection opens, and watch and take bracket
 * one recording.
 */
#include "ScannerTestSupport.h"

#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace scantest {

void makeFolders(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // create_directories reports no error for a folder that already exists, so calling this again on
  // the same tree passes.
  ASSERT_FALSE(error) << path << ": " << error.message();
}

void copyFixture(const std::string& fixture, const std::string& target) {
  makeFolders(fs::path(target).parent_path());
  std::error_code error;
  // overwrite_existing lets a test copy over a file placed by an earlier step.
  fs::copy_file(testing_support::fixturePath(fixture), target, fs::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << fixture << " -> " << target << ": " << error.message();
}

void setModified(const std::string& path, time_t seconds) {
  // The first entry is the access time, the second the modification time. setModified(p, 1000)
  // sets both to 1000 s with zero nanoseconds.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

time_t modifiedOf(const std::string& path) {
  struct stat info;
  // A missing or unreadable file gives 0, the same value as a file dated at the epoch.
  return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

namespace {

// A read-only connection of the test's own, closed when it goes.
class Reader {
 public:
  explicit Reader(const std::string& path) {
    // A failed open only marks the test failed. The later prepare then fails and reports as well.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
  }
  ~Reader() { sqlite3_close_v2(db); }

  // Calls `row` for every result row of `sql`.
  template <typename RowFunction>
  void query(const char* sql, RowFunction row) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
      return;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
    sqlite3_finalize(statement);
  }

 private:
  sqlite3* db = nullptr;
};

std::string textColumn(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  // A NULL column comes back as an empty string, so NULL and '' cannot be told apart.
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Column 1 is the full path, folder + '/' + filename. The inner join leaves out any trackInfo row
// that has no extraInfo row with the same rowid.
const char* const kEntriesSql =
    "SELECT t.rowid, t.path || '/' || e.filename, t.md5, t.changed, t.found, t.num_played, t.type, e.artist, "
    "e.title FROM trackInfo t JOIN extraInfo e ON t.rowid = e.rowid ORDER BY t.rowid";

}  // namespace

std::vector<std::pair<std::string, Row>> entriesInInsertOrder(const std::string& databasePath) {
  std::vector<std::pair<std::string, Row>> entries;
  Reader(databasePath).query(kEntriesSql, [&](sqlite3_stmt* s) {
    Row row;
    row.rowid = sqlite3_column_int64(s, 0);
    row.md5 = textColumn(s, 2);
    row.changed = sqlite3_column_int64(s, 3);
    // sqlite3_column_int64 reads NULL as 0, so the type is checked first to keep NULL apart as -1.
    row.found = sqlite3_column_type(s, 4) == SQLITE_NULL ? -1 : sqlite3_column_int64(s, 4);
    row.numPlayed = sqlite3_column_int64(s, 5);
    row.type = textColumn(s, 6);
    row.artist = textColumn(s, 7);
    row.title = textColumn(s, 8);
    entries.emplace_back(textColumn(s, 1), row);
  });
  return entries;
}

std::map<std::string, Row> readLibrary(const std::string& databasePath) {
  std::map<std::string, Row> rows;
  for (auto& [path, row] : entriesInInsertOrder(databasePath)) {
    // For a path stored twice the test fails, and the later row (higher rowid) is the one kept.
    EXPECT_EQ(rows.count(path), 0u) << "stored twice: " << path;
    rows[path] = row;
  }
  return rows;
}

std::vector<std::string> pathsInInsertOrder(const std::string& databasePath) {
  std::vector<std::string> paths;
  Reader(databasePath).query(kEntriesSql, [&](sqlite3_stmt* s) { paths.push_back(textColumn(s, 1)); });
  return paths;
}

long long rowCount(const std::string& databasePath, const char* table) {
  // Stays -1 when the table cannot be queried.
  long long count = -1;
  // The table name is pasted into the SQL text because a table name cannot be a bound parameter.
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
  Reader(databasePath).query(sql.c_str(), [&](sqlite3_stmt* s) { count = sqlite3_column_int64(s, 0); });
  return count;
}

namespace {

std::mutex recorderMutex;
// Null means no recording is running, and commits are then ignored.
const std::atomic<int>* watchedCounter = nullptr;  // guarded by recorderMutex
std::vector<int> commitsSeen;                      // guarded by recorderMutex

int onTrace(unsigned type, void*, void*, void* sqlText) {
  // Only the exact text "COMMIT" is recorded; any other spelling of a commit is not.
  if (type == SQLITE_TRACE_STMT && std::strcmp(static_cast<const char*>(sqlText), "COMMIT") == 0) {
    std::lock_guard<std::mutex> lock(recorderMutex);
    if (watchedCounter) commitsSeen.push_back(watchedCounter->load());
  }
  return 0;
}

// As an auto-extension this runs for each connection opened after install(), putting the trace on
// it.
int traceNewConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onTrace, nullptr);
  return SQLITE_OK;
}

}  // namespace

void CommitRecorder::install() {
  // The function-local static registers the extension once per process, however many tests call
  // install().
  static const int installed = sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceNewConnection));
  ASSERT_EQ(installed, SQLITE_OK);
}

void CommitRecorder::watch(const std::atomic<int>* counter) {
  std::lock_guard<std::mutex> lock(recorderMutex);
  watchedCounter = counter;
  // Clearing here drops commits seen under an earlier watch that was never taken.
  commitsSeen.clear();
}

std::vector<int> CommitRecorder::take() {
  std::lock_guard<std::mutex> lock(recorderMutex);
  watchedCounter = nullptr;
  // Watching stops before the values are handed over, and an empty record is left behind.
  return std::exchange(commitsSeen, {});
}

namespace {

// Both capability numbers are below 32, so their bits lie in data[0].
constexpr unsigned kFileOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool getCapabilities(__user_cap_data_struct (&data)[2]) {
  // Version 3 of the header uses two 32-bit data entries; pid 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

WithoutFileOverride::WithoutFileOverride() {
  __user_cap_data_struct data[2]{};
  // When capget fails or neither bit is effective, as in a run without root, `dropped` stays false
  // and the destructor does nothing.
  if (!getCapabilities(data) || (data[0].effective & kFileOverrideBits) == 0) return;
  savedEffective[0] = data[0].effective;
  savedEffective[1] = data[1].effective;
  // Only the effective set is lowered. The permitted set keeps the bits, so the destructor may
  // raise them again.
  data[0].effective &= ~kFileOverrideBits;
  dropped = setCapabilities(data);
  EXPECT_TRUE(dropped) << "could not drop the file-override capabilities";
}

WithoutFileOverride::~WithoutFileOverride() {
  if (!dropped) return;
  __user_cap_data_struct data[2]{};
  if (!getCapabilities(data)) return;
  data[0].effective = savedEffective[0];
  data[1].effective = savedEffective[1];
  setCapabilities(data);
}

// Files of a folder first, each subfolder completely after them, both in the
// order the file system lists them.
std::vector<std::string> expectedWalk(const std::string& folder) {
  std::vector<std::string> files, folders;
  DIR* dir = opendir(folder.c_str());
  while (const dirent* entry = readdir(dir)) {
    // Skips "." and ".." as well as every hidden entry.
    if (entry->d_name[0] == '.') continue;
    (entry->d_type == DT_DIR ? folders : files).push_back(folder + "/" + entry->d_name);
  }
  closedir(dir);
  // For a/x.mp3 and a/b/y.mp3 this gives [a/x.mp3, a/b/y.mp3]: a folder's own files come before
  // its subfolders' files.
  for (const std::string& sub : folders) {
    const std::vector<std::string> inside = expectedWalk(sub);
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

// Take this before an action and pass it to logSince afterwards to get only that action's log
// text.
std::size_t logSize() { return testing_support::readFile("log.txt").size(); }

std::string logSince(std::size_t offset) {
  const std::string log = testing_support::readFile("log.txt");
  // If the log is now shorter than the offset, the result is empty.
  return offset < log.size() ? log.substr(offset) : std::string();
}

}  // namespace scantest
