// Entries, lookups, play statistics, the scanner's mark-and-sweep, listing
// orders and limits, the rowid pairing and the transaction guard, all on a
// real database file.

#include "DbTestSupport.h"
#include "TestSupport.h"
#include "library/DBHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using dbtest::RawDatabase;
using dbtest::makeTrack;

namespace {

class Operations : public ::testing::Test {
 protected:
  std::string path = dbtest::freshDatabasePath();
  DBHandler db{path};

  void SetUp() override { ASSERT_EQ(db.openError(), ""); }

  std::vector<std::string> titles(const std::unique_ptr<LibraryTrackList>& tracks) {
    std::vector<std::string> result;
    if (tracks) {
      for (const LibraryTrack& t : *tracks) result.push_back(t.title.text());
    }
    return result;
  }
};

}  // namespace

TEST_F(Operations, InsertedEntryIsFoundByFingerprintFolderAndName) {
  const LibraryTrack track = makeTrack("/music/Some Band", "song", 1234);
  ASSERT_TRUE(db.insertTrack(track));

  const LibraryTrack found = db.findTrack(track.md5.text(), track.fullPath());
  EXPECT_EQ(found.md5, track.md5);
  EXPECT_EQ(found.changed, 1234);
  EXPECT_EQ(found.path, "/music/Some Band");
  EXPECT_EQ(found.filename, "song.mp3");
  EXPECT_EQ(found.type, "MP3");
  EXPECT_EQ(found.artist, "artist song");
  EXPECT_EQ(found.title, "title song");
  EXPECT_EQ(found.genre, "genre song");
  EXPECT_EQ(found.album, "album song");
  EXPECT_EQ(found.numPlayed, 0);

  RawDatabase raw(path);
  EXPECT_EQ(raw.text("SELECT length||','||last_played||','||num_played||','||ifnull(found,'NULL') FROM trackInfo"),
            "0,0,0,NULL");

  // Same fingerprint but another folder or name, or no entry at all: "?".
  for (const FXString& other : {FXString("/music/a.mp3"), FXString("/music/Some Band/other.mp3")}) {
    const LibraryTrack none = db.findTrack(track.md5.text(), other);
    EXPECT_EQ(none.type, "?");
    EXPECT_EQ(none.title, "");
    EXPECT_EQ(none.md5, "");
  }
}

TEST_F(Operations, FileInTheRootFolderKeepsItsSlash) {
  const LibraryTrack track = makeTrack("/", "top", 5);
  ASSERT_EQ(track.fullPath(), "/top.mp3");
  ASSERT_TRUE(db.insertTrack(track));
  EXPECT_EQ(db.findTrack(track.md5.text(), "/top.mp3").path, "/");
  ASSERT_TRUE(db.updateLength(track.md5.text(), 42));
  EXPECT_EQ(db.getLength(track.md5.text(), "/top.mp3", 5), 42);
}

TEST_F(Operations, GetLengthNeedsAStoredLengthAndTheSameModificationTime) {
  const LibraryTrack track = makeTrack("/music", "timed", 777);
  ASSERT_TRUE(db.insertTrack(track));
  const char* md5 = track.md5.text();
  EXPECT_EQ(db.getLength(md5, track.fullPath(), 777), -1) << "length 0 means not measured";
  ASSERT_TRUE(db.updateLength(md5, 215));
  EXPECT_EQ(db.getLength(md5, track.fullPath(), 777), 215);
  EXPECT_EQ(db.getLength(md5, track.fullPath(), 778), -1) << "file changed since";
  EXPECT_EQ(db.getLength("0123456789ABCDEF0123456789ABCDEF", track.fullPath(), 777), -1);
  EXPECT_EQ(db.getLength(md5, "/elsewhere/timed.mp3", 777), -1);
}

TEST_F(Operations, UpdatesChangeEveryRowWithTheFingerprint) {
  LibraryTrack first = makeTrack("/music", "twin", 1);
  LibraryTrack second = first;
  second.changed = 2;  // a changed file gets a second pair until the sweep
  ASSERT_TRUE(db.insertTrack(first));
  ASSERT_TRUE(db.insertTrack(second));
  ASSERT_TRUE(db.insertTrack(makeTrack("/music", "bystander", 1)));
  const char* md5 = first.md5.text();

  ASSERT_TRUE(db.updatePlayed(md5, 1700000000));
  ASSERT_TRUE(db.updatePlayed(md5, 1700000100));
  ASSERT_TRUE(db.updateLength(md5, 300));
  ASSERT_TRUE(db.resetFound());
  ASSERT_TRUE(db.setFound(md5, true));

  RawDatabase raw(path);
  const std::string where = " FROM trackInfo WHERE md5='" + std::string(md5) + "'";
  EXPECT_EQ(raw.integer("SELECT COUNT(*)" + where + " AND num_played=2 AND last_played=1700000100 AND "
                        "length=300 AND found=1"),
            2);
  EXPECT_EQ(raw.integer("SELECT num_played+length+found FROM trackInfo WHERE md5!='" + std::string(md5) + "'"), 0);

  ASSERT_TRUE(db.setFound(md5, false));
  EXPECT_EQ(raw.integer("SELECT SUM(found)" + where), 0);
}

// The fingerprint is bound as a value: text that would end a quoted SQL
// literal matches nothing and changes nothing.
TEST_F(Operations, SetFoundTreatsTheFingerprintAsAValue) {
  ASSERT_TRUE(db.insertTrack(makeTrack("/music", "a")));
  ASSERT_TRUE(db.resetFound());
  EXPECT_TRUE(db.setFound("x' OR '1'='1", true));
  EXPECT_TRUE(db.setFound("x'; DELETE FROM trackInfo; --", true));
  RawDatabase raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM trackInfo WHERE found=0"), 1);
}

// A failed update is reported as a failure whatever the error code (here a
// constraint, not the generic error).
TEST_F(Operations, FailedUpdateReportsFailureWithTheDatabaseMessage) {
  const LibraryTrack track = makeTrack("/music", "guarded");
  ASSERT_TRUE(db.insertTrack(track));
  ASSERT_TRUE(db.updatePlayed(track.md5.text(), 1));  // statement compiled before the trigger exists
  {
    RawDatabase raw(path);
    raw.exec("CREATE TRIGGER refuse BEFORE UPDATE ON trackInfo BEGIN SELECT RAISE(ABORT, 'updates refused'); END");
  }
  std::string error;
  EXPECT_FALSE(db.updatePlayed(track.md5.text(), 2, &error));
  EXPECT_NE(error.find("updates refused"), std::string::npos) << error;
  EXPECT_FALSE(db.updateLength(track.md5.text(), 10));
  EXPECT_FALSE(db.setFound(track.md5.text(), true, &error));
  EXPECT_NE(error.find("UPDATE trackInfo SET found=? WHERE md5=?"), std::string::npos) << error;
}

TEST_F(Operations, SweepRemovesUnseenPairsAndKeepsNewOnes) {
  const LibraryTrack seen = makeTrack("/music", "seen");
  const LibraryTrack gone = makeTrack("/music", "gone");
  ASSERT_TRUE(db.insertTrack(seen));
  ASSERT_TRUE(db.insertTrack(gone));
  ASSERT_TRUE(db.resetFound());
  ASSERT_TRUE(db.setFound(seen.md5.text(), true));
  const LibraryTrack added = makeTrack("/music", "added");  // inserted during the scan: found is NULL
  ASSERT_TRUE(db.insertTrack(added));

  ASSERT_TRUE(db.deleteNotFound());
  EXPECT_EQ(titles(db.SelectAll(SearchOrder::Title, ResultLimit{})),
            (std::vector<std::string>{"title added", "title seen"}));
  RawDatabase raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM extraInfo"), 2);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM trackInfo"), 2);

  ASSERT_TRUE(db.clearLibrary());
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM extraInfo") + raw.integer("SELECT COUNT(*) FROM trackInfo"), 0);
}

// The folder the scanner could not list keeps its entries and those below
// it; a sibling whose name merely begins the same way does not.
TEST_F(Operations, KeepEntriesUnderAFolderSparesThemFromTheSweep) {
  const struct {
    const char* folder;
    std::vector<std::string> kept;
  } cases[] = {
      {"/music", {"title a", "title b", "title c"}},
      {"/music/", {"title a", "title b", "title c"}},
      {"/music/sub", {"title a", "title b"}},
      {"/", {"title a", "title b", "title c", "title d", "title e"}},
      {"/nowhere", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(db.clearLibrary());
    for (const auto& [folder, name] : std::vector<std::pair<std::string, std::string>>{
             {"/music/sub/deeper", "a"}, {"/music/sub", "b"}, {"/music", "c"}, {"/music2", "d"}, {"/", "e"}}) {
      ASSERT_TRUE(db.insertTrack(makeTrack(folder, name)));
    }
    ASSERT_TRUE(db.resetFound());
    ASSERT_TRUE(db.keepEntriesUnder(c.folder));
    ASSERT_TRUE(db.deleteNotFound());
    EXPECT_EQ(titles(db.SelectAll(SearchOrder::Title, ResultLimit{})), c.kept);
  }
}

TEST_F(Operations, ScanMarkOutlivesTheConnection) {
  EXPECT_FALSE(db.scanUnfinished()) << "a new library owes no scan";
  ASSERT_TRUE(db.markScanUnfinished());
  EXPECT_TRUE(DBHandler(path).scanUnfinished());
  ASSERT_TRUE(db.markScanFinished());
  EXPECT_FALSE(DBHandler(path).scanUnfinished());
}

TEST_F(Operations, SelectAllOrdersFiltersAndLimits) {
  ASSERT_TRUE(db.beginTransaction());
  for (int i = 0; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", i);
    ASSERT_TRUE(db.insertTrack(makeTrack("/lib", name, 1000 + i)));
  }
  ASSERT_TRUE(db.endTransaction());
  // Plays: 010 three times (last at t=50), 020 once (t=90), 030 twice (t=70).
  const auto play = [&](const char* name, int at) {
    ASSERT_TRUE(db.updatePlayed(makeTrack("/lib", name).md5.text(), at));
  };
  play("010", 10), play("010", 20), play("010", 50), play("020", 90), play("030", 60), play("030", 70);

  const auto mostPlayed = db.SelectAll(SearchOrder::NumPlayed, ResultLimit{});
  EXPECT_EQ(titles(mostPlayed), (std::vector<std::string>{"title 010", "title 030", "title 020"}));
  EXPECT_EQ(mostPlayed->front().numPlayed, 3);
  EXPECT_EQ(titles(db.SelectAll(SearchOrder::LastPlayed, ResultLimit{50})),
            (std::vector<std::string>{"title 020", "title 030", "title 010"}));

  const auto firstHundred = titles(db.SelectAll(SearchOrder::Title, ResultLimit{100}));
  ASSERT_EQ(firstHundred.size(), 100u);
  EXPECT_TRUE(std::is_sorted(firstHundred.begin(), firstHundred.end()));
  EXPECT_EQ(firstHundred.front(), "title 000");
  EXPECT_EQ(db.SelectAll(SearchOrder::Title, ResultLimit{})->size(), 150u);
  EXPECT_EQ(db.SelectAll(SearchOrder::Changed, ResultLimit{50})->front().changed, 1149);
}

TEST_F(Operations, SelectAllRefusesAnOrderOutsideTheChoices) {
  ASSERT_TRUE(db.insertTrack(makeTrack("/lib", "a")));
  const size_t logStart = dbtest::logSize();
  EXPECT_EQ(db.SelectAll(static_cast<SearchOrder>(-1), ResultLimit{}), nullptr);
  std::string error;
  EXPECT_EQ(db.SelectAll(SearchOrder::Title, ResultLimit{10}, &error), nullptr);
  EXPECT_NE(error.find("Unknown limit 10"), std::string::npos) << error;
  EXPECT_NE(dbtest::logSince(logStart).find("SelectAll: Unknown order -1"), std::string::npos);
  EXPECT_EQ(db.SelectAll(SearchOrder::Title, ResultLimit{})->size(), 1u);
}

// A full-text row that cannot be stored must not leave its trackInfo row
// behind, or every later pair would be shifted by one.
TEST_F(Operations, FailedSecondInsertLeavesNoUnpairedRow) {
  const LibraryTrack first = makeTrack("/music", "first");
  ASSERT_TRUE(db.insertTrack(first));
  {
    RawDatabase other(path);
    other.exec("DROP TABLE extraInfo");  // the next full-text insert fails
  }
  const size_t logStart = dbtest::logSize();
  EXPECT_FALSE(db.insertTrack(makeTrack("/music", "lost")));
  EXPECT_NE(dbtest::logSince(logStart).find("Insertstatement 2: no such table: extraInfo on item lost.mp3"),
            std::string::npos)
      << dbtest::logSince(logStart);
  RawDatabase raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM trackInfo"), 1);

  // The next start recreates the full-text table; "first" has lost its
  // partner, and a new entry pairs with its own trackInfo row.
  DBHandler reopened(path);
  ASSERT_EQ(reopened.openError(), "");
  const LibraryTrack next = makeTrack("/music", "next");
  ASSERT_TRUE(reopened.insertTrack(next));
  const auto all = reopened.SelectAll(SearchOrder::Title, ResultLimit{});
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().md5, next.md5);
  EXPECT_EQ(all->front().title, "title next");
}

// A full-text row left without partner (by a half-done delete) must not
// capture the next entry's texts or block its insert.
TEST_F(Operations, StrayFullTextRowIsReplacedByTheNewPair) {
  {
    RawDatabase raw(path);
    raw.exec("INSERT INTO extraInfo (rowid,filename,artist,title,genre,album) VALUES (1,'stray.mp3','s','stray','s','s')");
  }
  const LibraryTrack track = makeTrack("/music", "real");
  ASSERT_TRUE(db.insertTrack(track));
  const auto all = db.SelectAll(SearchOrder::Title, ResultLimit{});
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().title, "title real");
  EXPECT_EQ(all->front().md5, track.md5);
  EXPECT_TRUE(db.DoSearch("stray", SearchField::All, SearchOrder::Title, ResultLimit{})->empty());
}

// The scanner's one-pass view must agree with findTrack row for row: every
// trackInfo row in rowid order with its scan mark, fingerprint duplicates
// included, a row without its full-text partner listed as unpaired, and a
// partner without its row left out.
TEST_F(Operations, KnownFilesPairTheTablesAsFindTrackDoes) {
  const LibraryTrack song = makeTrack("/music/Band", "song", 100);
  const LibraryTrack top = makeTrack("/", "top", 7);
  LibraryTrack replaced = makeTrack("/music/Band", "song", 200);  // same fingerprint, newer entry
  replaced.type = "OGG";
  ASSERT_TRUE(db.insertTrack(song));
  ASSERT_TRUE(db.insertTrack(top));
  ASSERT_TRUE(db.insertTrack(replaced));
  ASSERT_TRUE(db.resetFound());
  ASSERT_TRUE(db.setFound(top.md5.text(), true));
  {
    RawDatabase raw(path);
    raw.exec("INSERT INTO trackInfo (rowid,md5,changed,path,type) VALUES (50,'LONE',1,'/music','MP3')");
    raw.exec("INSERT INTO extraInfo (rowid,filename) VALUES (60,'partnerless.mp3')");
  }

  KnownFiles known;
  ASSERT_TRUE(db.knownFiles(known));
  ASSERT_EQ(known.size(), 4u);
  const struct {
    const char* md5;
    const char* path;
    const char* filename;
    int changed;
    const char* type;
    int found;
    bool paired;
  } expected[] = {
      {song.md5.text(), "/music/Band", "song.mp3", 100, "MP3", 0, true},
      {top.md5.text(), "/", "top.mp3", 7, "MP3", 1, true},
      {song.md5.text(), "/music/Band", "song.mp3", 200, "OGG", 0, true},
      {"LONE", "/music", "", 1, "MP3", -1, false},
  };
  for (std::size_t i = 0; i < known.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(known[i].md5, expected[i].md5);
    EXPECT_EQ(known[i].path, expected[i].path);
    EXPECT_EQ(known[i].filename, expected[i].filename);
    EXPECT_EQ(known[i].changed, expected[i].changed);
    EXPECT_EQ(known[i].type, expected[i].type);
    EXPECT_EQ(known[i].found, expected[i].found);
    EXPECT_EQ(known[i].paired, expected[i].paired);
    if (i > 0) {
      EXPECT_LT(known[i - 1].rowid, known[i].rowid);
    }
  }
  EXPECT_EQ(known[3].rowid, 50);
  // findTrack gives the first of the duplicates, as the scanner reads them.
  EXPECT_EQ(db.findTrack(song.md5.text(), song.fullPath()).changed, known[0].changed);

  ASSERT_TRUE(db.setFoundOfEntry(known[3].rowid, true));
  ASSERT_TRUE(db.knownFiles(known));
  EXPECT_EQ(known[3].found, 1);
  EXPECT_EQ(known[0].found, 0) << "only the entry with that rowid";

  {
    RawDatabase raw(path);
    raw.exec("DROP TABLE extraInfo");
  }
  std::string error;
  EXPECT_FALSE(db.knownFiles(known, &error));
  EXPECT_TRUE(known.empty());
  EXPECT_NE(error.find("extraInfo"), std::string::npos) << error;
}

TEST_F(Operations, TransactionGuard) {
  const size_t logStart = dbtest::logSize();
  ASSERT_TRUE(db.beginTransaction());
  EXPECT_TRUE(db.inTransaction());
  EXPECT_FALSE(db.beginTransaction());
  EXPECT_TRUE(db.inTransaction()) << "the first transaction stays open";
  ASSERT_TRUE(db.insertTrack(makeTrack("/music", "inside")));
  EXPECT_TRUE(db.endTransaction());
  EXPECT_FALSE(db.inTransaction());
  EXPECT_FALSE(db.endTransaction());
  EXPECT_EQ(dbtest::logSince(logStart),
            "Tried to initiate a new transaction while already in one.\n"
            "Tried to end transaction while not in one.\n");
  RawDatabase raw(path);
  EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM trackInfo"), 1) << "committed";

  // BEGIN itself failing leaves the flag clear.
  ASSERT_TRUE(db.execute("BEGIN"));
  std::string error;
  EXPECT_FALSE(db.beginTransaction(&error));
  EXPECT_FALSE(db.inTransaction());
  EXPECT_NE(error.find("SQL error on query: 'BEGIN TRANSACTION': "), std::string::npos) << error;
  ASSERT_TRUE(db.execute("ROLLBACK"));
}

// A commit that fails would leave the connection inside a transaction that
// nobody ends any more; it is rolled back, and the next one can begin.
TEST_F(Operations, FailedCommitIsRolledBack) {
  {
    RawDatabase raw(path);
    raw.exec("CREATE TABLE parent (id INTEGER PRIMARY KEY); "
             "CREATE TABLE child (parent REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  }
  ASSERT_TRUE(db.execute("PRAGMA foreign_keys=ON"));
  ASSERT_TRUE(db.beginTransaction());
  ASSERT_TRUE(db.insertTrack(makeTrack("/music", "doomed")));
  ASSERT_TRUE(db.execute("INSERT INTO child VALUES (42)"));  // violation is only seen at COMMIT
  const size_t logStart = dbtest::logSize();
  EXPECT_FALSE(db.endTransaction());
  EXPECT_FALSE(db.inTransaction());
  EXPECT_NE(dbtest::logSince(logStart).find("rolled back"), std::string::npos);

  ASSERT_TRUE(db.beginTransaction());
  ASSERT_TRUE(db.insertTrack(makeTrack("/music", "kept")));
  ASSERT_TRUE(db.endTransaction());
  EXPECT_EQ(titles(db.SelectAll(SearchOrder::Title, ResultLimit{})), std::vector<std::string>{"title kept"});
}
