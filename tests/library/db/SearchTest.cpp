// Full-text search: prefix terms, the column choice, orders and limits, and
// texts that the full-text engine rejects.

#include "DbTestSupport.h"
#include "library/DBHandler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Fixture with a fresh library of five entries; each test gets its own file and handler.
class Search : public ::testing::Test {
 protected:
  std::string path = dbtest::freshDatabasePath();
  // Members are initialized in declaration order, so path is already set when db opens it; with
  // these two lines swapped, db would read a string not yet constructed.
  DBHandler db{path};

  void SetUp() override {
    ASSERT_EQ(db.openError(), "");
    ASSERT_TRUE(db.beginTransaction());
    add("beat_it", "Michael Jackson", "Beat It", "Pop", "Thriller");
    add("beatbox", "Rahzel", "Beatbox Sessions", "Hip Hop", "Make The Music");
    add("lobster", "The B-52's", "Rock Lobster", "New Wave", "The B-52's");
    add("track4", "José González", "Café del Mar", "Chill", "Veneer");
    add("heartbeat", "Nena", "Heartbeat", "Pop", "Rock Beat");
    ASSERT_TRUE(db.endTransaction());
  }

  // Starts from makeTrack's entry for the file and replaces the four searchable texts; a failing
  // ASSERT here returns only from add, not from the calling test.
  void add(const char* file, const char* artist, const char* title, const char* genre, const char* album) {
    LibraryTrack track = dbtest::makeTrack("/music", file);
    track.artist = artist;
    track.title = title;
    track.genre = genre;
    track.album = album;
    ASSERT_TRUE(db.insertTrack(track));
  }

  // Reduces a search to a set of titles, so order and duplicates are ignored; a null result
  // records a failure and yields an empty set.
  std::set<std::string> found(const char* text, SearchField field = SearchField::All,
                              SearchOrder order = SearchOrder::Title, ResultLimit limit = {}) {
    const auto tracks = db.DoSearch(text, field, order, limit);
    EXPECT_NE(tracks, nullptr) << text;
    std::set<std::string> titles;
    if (tracks) {
      for (const LibraryTrack& t : *tracks) titles.insert(t.title.text());
    }
    return titles;
  }
};

using Titles = std::set<std::string>;

}  // namespace

TEST_F(Search, EveryWordIsAPrefixAndAllMustMatch) {
  // Matching is by word prefix, not substring: the title Heartbeat does not start with beat.
  EXPECT_EQ(found("beat"), (Titles{"Beat It", "Beatbox Sessions", "Heartbeat"}));  // "Rock Beat" album
  EXPECT_EQ(found("beat it"), (Titles{"Beat It"}));
  EXPECT_EQ(found("  rock   "), (Titles{"Rock Lobster", "Heartbeat"}));
  // Upper case matches as well, and every word must match somewhere: BEAT and SESS both hit only
  // Beatbox Sessions.
  EXPECT_EQ(found("BEAT SESS"), (Titles{"Beatbox Sessions"}));
  EXPECT_EQ(found("caf"), (Titles{"Café del Mar"}));
  EXPECT_EQ(found("Café del"), (Titles{"Café del Mar"}));
  EXPECT_EQ(found("gonz"), (Titles{"Café del Mar"}));
  EXPECT_EQ(found("xyz"), Titles{});
}

TEST_F(Search, CaseAndAccentsFoldInEveryScript) {
  ASSERT_TRUE(db.beginTransaction());
  add("abba", "Björn Ulvaeus", "Frühling", "Pop", "Été Indien");
  add("greek", "Μίκης Θεοδωράκης", "Ζορμπάς", "Λαϊκό", "Ωδή");
  add("russian", "Пётр Чайковский", "Лебединое озеро", "Классика", "Балет");
  add("japanese", "坂本龍一", "戦場のメリークリスマス", "サウンドトラック", "戦メリ");
  ASSERT_TRUE(db.endTransaction());
  const struct {
    const char* text;
    Titles expected;
  } cases[] = {
      {"bjorn", {"Frühling"}},    {"BJÖRN", {"Frühling"}},   {"björn", {"Frühling"}},
      {"FRÜHLING", {"Frühling"}}, {"fruhl", {"Frühling"}},   {"ete", {"Frühling"}},
      {"ÉTÉ IND", {"Frühling"}},  {"cafe", {"Café del Mar"}}, {"GONZALEZ", {"Café del Mar"}},
      {"ζορμπ", {"Ζορμπάς"}},     {"ΜΊΚΗΣ", {"Ζορμπάς"}},    {"ЛЕБЕДИН", {"Лебединое озеро"}},
      {"пётр", {"Лебединое озеро"}}, {"坂本龍一", {"戦場のメリークリスマス"}},
  };
  // found() searches all columns, so a case may match on artist, title, genre or album alike, e.g.
  // ΜΊΚΗΣ through the artist of Ζορμπάς.
  for (const auto& c : cases) EXPECT_EQ(found(c.text), c.expected) << c.text;
}

// The same word gives different sets per field: rock is in one title and one album, so Title and
// Album each find one entry and Artist finds none.
TEST_F(Search, ColumnChoiceLimitsWhereWordsMayMatch) {
  const struct {
    const char* text;
    SearchField field;
    Titles expected;
  } cases[] = {
      {"rock", SearchField::All, {"Rock Lobster", "Heartbeat"}},  // title or album
      {"rock", SearchField::Title, {"Rock Lobster"}},
      {"rock", SearchField::Album, {"Heartbeat"}},
      {"rock", SearchField::Artist, {}},
      {"pop", SearchField::Genre, {"Beat It", "Heartbeat"}},
      {"michael", SearchField::Artist, {"Beat It"}},
      {"beatbox", SearchField::All, {"Beatbox Sessions"}},
      // The file name, too.
      {"mp3", SearchField::All, {"Beat It", "Beatbox Sessions", "Rock Lobster", "Café del Mar", "Heartbeat"}},
      {"mp3", SearchField::Title, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.text, c.field), c.expected) << c.text << " in field " << static_cast<int>(c.field);
  }
}

// Blank text gives an empty, non-null list, unlike a refused choice, which gives null.
TEST_F(Search, BlankTextRunsNoQueryAndGivesAnEmptyList) {
  for (const char* text : {"", "   "}) {
    const auto tracks = db.DoSearch(text, SearchField::All, SearchOrder::Title, ResultLimit{});
    ASSERT_NE(tracks, nullptr);
    EXPECT_TRUE(tracks->empty());
  }
}

TEST_F(Search, OrdersAndLimitsApplyToMatches) {
  ASSERT_TRUE(db.beginTransaction());
  // Titles Many 100 to Many 159 all have three-digit numbers, so text order equals number order
  // and the first 50 by title end at Many 149.
  for (int i = 0; i < 60; ++i) add("many", "Many", ("Many " + std::to_string(100 + i)).c_str(), "Noise", "Heap");
  ASSERT_TRUE(db.endTransaction());
  const auto limited = db.DoSearch("many", SearchField::All, SearchOrder::Title, ResultLimit{50});
  ASSERT_EQ(limited->size(), 50u);
  EXPECT_EQ(limited->front().title, "Many 100");
  EXPECT_EQ(limited->back().title, "Many 149");

  // Rebuilding the entry for the same path gives the same md5 as the stored beat_it row, so the
  // play lands on it.
  LibraryTrack played = dbtest::makeTrack("/music", "beat_it");
  ASSERT_TRUE(db.updatePlayed(played.md5.text(), 100));
  // Played orders keep only entries played at least once, so of the three beat matches only Beat
  // It remains.
  EXPECT_EQ(found("beat", SearchField::All, SearchOrder::NumPlayed), (Titles{"Beat It"}));
  EXPECT_EQ(found("beat", SearchField::All, SearchOrder::LastPlayed, ResultLimit{50}), (Titles{"Beat It"}));
  EXPECT_EQ(db.DoSearch("beat", SearchField::All, SearchOrder::NumPlayed, ResultLimit{})->front().numPlayed, 1);
}

TEST_F(Search, RefusesChoicesOutsideTheLists) {
  // A field or limit outside the lists gives null rather than an empty list; the optional error
  // argument receives the same reason text as checkChoices.
  EXPECT_EQ(db.DoSearch("beat", static_cast<SearchField>(5), SearchOrder::Title, ResultLimit{}), nullptr);
  EXPECT_EQ(db.DoSearch("beat", SearchField::All, SearchOrder::Title, ResultLimit{-1}), nullptr);
  std::string error;
  EXPECT_EQ(db.DoSearch("beat", SearchField::All, static_cast<SearchOrder>(4), ResultLimit{}, &error), nullptr);
  EXPECT_EQ(error, "Unknown order 4");
}

// What a user may type: the full-text engine rejects some of it. The search
// gives an empty list (or whatever the engine matched) and keeps working.
TEST_F(Search, TextsTheFullTextEngineRejectsGiveAnEmptyListAndALogLine) {
  // Unbalanced quotes and brackets pass through matchExpression unescaped and fail in the engine;
  // the handler logs this and returns an empty list.
  for (const char* text : {"\"beat", "(", ")", "beat (it", "\"", "beat \" it"}) {
    // Only log text written after this point is searched, so a line from an earlier case cannot
    // satisfy this one.
    const size_t logStart = dbtest::logSize();
    const auto tracks = db.DoSearch(text, SearchField::All, SearchOrder::Title, ResultLimit{});
    ASSERT_NE(tracks, nullptr) << text;
    EXPECT_TRUE(tracks->empty()) << text;
    EXPECT_NE(dbtest::logSince(logStart).find("DoSearch: malformed MATCH expression"), std::string::npos) << text;
  }
  // Operator words and column syntax may parse and even match, so only a non-null result is
  // required, under two fields and orders.
  for (const char* text : {"-", "*", "NEAR", "beat NEAR it", "OR", "AND beat", "-beat", "beat -it", ":", "title:"}) {
    EXPECT_NE(db.DoSearch(text, SearchField::All, SearchOrder::Title, ResultLimit{50}), nullptr) << text;
    EXPECT_NE(db.DoSearch(text, SearchField::Artist, SearchOrder::NumPlayed, ResultLimit{}), nullptr) << text;
  }
  // After all the rejected texts, an ordinary search on the same handler still works.
  EXPECT_EQ(found("beat it"), (Titles{"Beat It"}));
}
