// Opening the library file: a new file gets the schema, an existing one is
// used as it is, and a file that cannot serve as the library says why.

#include "DbTestSupport.h"
#include "TestSupport.h"
#include "library/DBHandler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using dbtest::RawDatabase;

TEST(Schema, NewFileGetsBothTablesAndTheIndexWithTheirExactTexts) {
  const std::string path = dbtest::freshDatabasePath();
  {
    DBHandler db(path);
    EXPECT_EQ(db.openError(), "");
  }
  RawDatabase raw(path);
  // SQLite keeps the creating text (minus "IF NOT EXISTS"); existing library
  // files carry these texts, tabs included.
  EXPECT_EQ(raw.text("SELECT sql FROM sqlite_master WHERE name='trackInfo'"),
            "CREATE TABLE trackInfo\t\t\t\t\t\t\t(\t\t\t\t\t\t\t\tmd5 text(32) COLLATE BINARY,\t\t\t\t\t\t\t\t"
            "changed INTEGER,\t\t\t\t\t\t\t\tlength INTEGER,\t\t\t\t\t\t\t\tlast_played INTEGER,\t\t\t\t\t\t\t\t"
            "num_played INTEGER,\t\t\t\t\t\t\t\tfound INTEGER,\t\t\t\t\t\t\t\tpath TEXT,\t\t\t\t\t\t\t\t"
            "type TEXT(3)\t\t\t\t\t\t\t)");
  EXPECT_EQ(raw.text("SELECT sql FROM sqlite_master WHERE name='extraInfo'"),
            "CREATE VIRTUAL TABLE extraInfo USING fts3\t\t\t\t(\t\t\t\t\tfilename TEXT,\t\t\t\t\tartist TEXT,"
            "\t\t\t\t\ttitle TEXT,\t\t\t\t\tgenre TEXT,\t\t\t\t\talbum TEXT,"
            "\t\t\t\t\ttokenize=unicode61 \"remove_diacritics=2\"\t\t\t\t)");
  EXPECT_EQ(raw.text("SELECT sql FROM sqlite_master WHERE name='md5'"), "CREATE INDEX md5 on trackInfo (md5)");
}

TEST(Schema, ExistingLibraryIsOpenedAsItIs) {
  const std::string path = dbtest::freshDatabasePath();
  const LibraryTrack track = dbtest::makeTrack("/music", "kept");
  {
    DBHandler db(path);
    ASSERT_TRUE(db.insertTrack(track));
  }
  long long schemaVersion;
  {
    RawDatabase raw(path);
    schemaVersion = raw.integer("PRAGMA schema_version");
  }
  DBHandler again(path);
  EXPECT_EQ(again.openError(), "");
  EXPECT_EQ(again.findTrack(track.md5.text(), track.fullPath()).title, track.title);
  RawDatabase raw(path);
  EXPECT_EQ(raw.integer("PRAGMA schema_version"), schemaVersion) << "reopening changed the schema";
}

// A file with trackInfo but no full-text table (an interrupted first start)
// gets the table; its old rows have no partner and stay invisible, and new
// entries still pair with their own rows.
TEST(Schema, MissingFullTextTableIsCreatedAndOldRowsStayUnpaired) {
  const std::string path = dbtest::freshDatabasePath();
  {
    RawDatabase raw(path);
    raw.exec("CREATE TABLE trackInfo (md5 text(32) COLLATE BINARY, changed INTEGER, length INTEGER, "
             "last_played INTEGER, num_played INTEGER, found INTEGER, path TEXT, type TEXT(3))");
    raw.exec("INSERT INTO trackInfo VALUES ('OLD1',1,0,0,0,1,'/old','MP3'), ('OLD2',1,0,0,0,1,'/old','MP3')");
  }
  DBHandler db(path);
  ASSERT_EQ(db.openError(), "");
  const LibraryTrack fresh = dbtest::makeTrack("/new", "fresh");
  ASSERT_TRUE(db.insertTrack(fresh));

  auto all = db.SelectAll(SearchOrder::Title, ResultLimit{});
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().md5, fresh.md5);
  EXPECT_EQ(all->front().filename, fresh.filename);
  EXPECT_EQ(db.findTrack(fresh.md5.text(), fresh.fullPath()).path, "/new");
}

namespace {

// The full-text table as libraries were made before it folded every script.
const char* const kOldExtraInfo =
    "CREATE VIRTUAL TABLE extraInfo USING fts3\t\t\t\t(\t\t\t\t\tfilename TEXT,\t\t\t\t\tartist TEXT,"
    "\t\t\t\t\ttitle TEXT,\t\t\t\t\tgenre TEXT,\t\t\t\t\talbum TEXT\t\t\t\t)";

// A library file as the player wrote it before: `count` entries through the
// handler, then the full-text table swapped back for the old one, rows and
// rowids as they were. Entry i has been played i times.
std::vector<LibraryTrack> writeOldLibrary(const std::string& path, int count) {
  std::vector<LibraryTrack> tracks;
  {
    DBHandler db(path);
    EXPECT_TRUE(db.beginTransaction());
    for (int i = 0; i < count; ++i) {
      LibraryTrack track = dbtest::makeTrack("/music", "song" + std::to_string(i));
      track.artist = i % 2 ? "Björn" : "Ólafur Arnalds";
      EXPECT_TRUE(db.insertTrack(track));
      for (int play = 0; play < i; ++play) db.updatePlayed(track.md5.text(), 1000 + i);
      tracks.push_back(track);
    }
    EXPECT_TRUE(db.endTransaction());
  }
  RawDatabase raw(path);
  raw.exec("BEGIN");
  raw.exec("CREATE TABLE keep AS SELECT rowid AS r,filename,artist,title,genre,album FROM extraInfo");
  raw.exec("DROP TABLE extraInfo");
  raw.exec(kOldExtraInfo);
  raw.exec("INSERT INTO extraInfo (rowid,filename,artist,title,genre,album) SELECT * FROM keep");
  raw.exec("DROP TABLE keep");
  raw.exec("COMMIT");
  return tracks;
}

}  // namespace

TEST(Schema, AnOldSearchIndexIsRebuiltOnceKeepingEveryEntry) {
  const std::string path = dbtest::freshDatabasePath();
  const std::vector<LibraryTrack> tracks = writeOldLibrary(path, 40);
  {
    RawDatabase raw(path);
    ASSERT_EQ(raw.integer("SELECT COUNT(*) FROM extraInfo WHERE extraInfo MATCH 'bjorn'"), 0)
        << "the old index folds A-Z only";
  }
  DBHandler db(path);
  ASSERT_EQ(db.openError(), "");
  EXPECT_EQ(db.startNotice(), "");
  const auto found = db.DoSearch("bjorn", SearchField::Artist, SearchOrder::Title, ResultLimit{});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->size(), 20u);
  const auto olafur = db.DoSearch("OLAFUR", SearchField::All, SearchOrder::Title, ResultLimit{});
  ASSERT_NE(olafur, nullptr);
  EXPECT_EQ(olafur->size(), 20u);
  // Every entry still pairs with its own statistics.
  const auto all = db.SelectAll(SearchOrder::NumPlayed, ResultLimit{});
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->size(), 39u) << "all played entries";
  for (const LibraryTrack& track : *all) {
    const int i = std::stoi(std::string(track.filename.text()).substr(4));
    EXPECT_EQ(track.numPlayed, i) << track.filename.text();
    EXPECT_EQ(track.md5, tracks[i].md5);
  }
  RawDatabase raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'extraInfo_upgrading%'"), 0);
  const long long version = raw.integer("PRAGMA schema_version");
  DBHandler again(path);
  EXPECT_EQ(raw.integer("PRAGMA schema_version"), version) << "rebuilt once, not at every start";
}

TEST(Schema, AFailedRebuildLeavesTheLibraryAsItWasAndSaysSo) {
  const std::string path = dbtest::freshDatabasePath();
  writeOldLibrary(path, 5);
  // Another program is writing, for longer than the handler waits; reading
  // the library still works.
  RawDatabase holder(path);
  holder.exec("BEGIN IMMEDIATE");
  DBHandler db(path);
  EXPECT_EQ(db.openError(), "");
  EXPECT_NE(db.startNotice().find("search index could not be rebuilt"), std::string::npos) << db.startNotice();
  holder.exec("ROLLBACK");
  RawDatabase raw(path);
  EXPECT_EQ(raw.text("SELECT sql FROM sqlite_master WHERE name='extraInfo'"), kOldExtraInfo);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM extraInfo"), 5);
}

namespace {

// Opens the file and returns the handler's openError(). As root (which ignores
// file permissions) it runs in a child process under the "nobody" user.
std::string openErrorWithoutPrivileges(const std::string& path) {
  if (geteuid() != 0) return DBHandler(path).openError();
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const std::string error = DBHandler(path).openError();
    const ssize_t written = write(fds[1], error.data(), error.size());
    _exit(written == static_cast<ssize_t>(error.size()) ? 0 : 3);
  }
  close(fds[1]);
  std::string error;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) error.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return error;
}

// A folder outside the (private) sandbox that an unprivileged user can enter.
struct OpenFolder {
  std::string path;
  OpenFolder() {
    char pattern[] = "/tmp/tarnwick-db-perm-XXXXXX";
    path = mkdtemp(pattern);
    chmod(path.c_str(), 0755);
  }
  ~OpenFolder() {
    chmod(path.c_str(), 0700);
    testing_support::runProcess({"rm", "-rf", path});
  }
};

}  // namespace

TEST(Schema, UnusableFilesLeaveAClearError) {
  const std::string folder = testing_support::makeTempFolder("bad");
  const std::string directory = folder + "/MusicLibrary.db";
  mkdir(directory.c_str(), 0700);

  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {directory, "Is a directory"},
      {"", "Can't open database: no file name"},
      {"/nonexistent-folder/MusicLibrary.db", "No such file or directory"},
  };
  for (const auto& c : cases) {
    DBHandler db(c.path);
    const std::string error = db.openError();
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.path << " gave: " << error;
    // A failed handler refuses work instead of crashing.
    EXPECT_EQ(db.SelectAll(SearchOrder::Title, ResultLimit{}), nullptr);
    EXPECT_FALSE(db.insertTrack(dbtest::makeTrack("/m", "x")));
    EXPECT_EQ(db.getLength("X", "/m/x.mp3", 1), -1);
    EXPECT_EQ(db.findTrack("X", "/m/x.mp3").type, "?");
  }
}

TEST(Schema, MissingPermissionLeavesAClearError) {
  OpenFolder folder;
  const std::string readOnlyFile = folder.path + "/readonly.db";
  { DBHandler made(readOnlyFile); }
  chmod(readOnlyFile.c_str(), 0444);
  const std::string closedFile = folder.path + "/closed.db";
  { DBHandler made(closedFile); }
  chmod(closedFile.c_str(), 0000);
  const std::string lockedFolder = folder.path + "/locked";
  mkdir(lockedFolder.c_str(), 0555);

  const struct {
    std::string path;
    const char* expected;
  } cases[] = {
      {readOnlyFile, "read-only"},
      {closedFile, "Permission denied"},
      {lockedFolder + "/MusicLibrary.db", "Permission denied"},
  };
  for (const auto& c : cases) {
    const std::string error = openErrorWithoutPrivileges(c.path);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.path << " gave: " << error;
  }
}
