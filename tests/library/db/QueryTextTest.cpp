// The statement texts of SelectAll and DoSearch, built from the listing
// choices, and the full-text match expression.

#include "library/DBHandler.h"

#include <gtest/gtest.h>

namespace {

// Shared head of every expected text: the column list and the join, each ending in one space, so a
// clause appended with its own leading space leaves a double space in the expected text.
const std::string columns = "SELECT md5,changed,path,filename,type,artist,title,genre,album,num_played ";
const std::string join = "FROM trackInfo JOIN extraInfo ON trackInfo.rowid=extraInfo.rowid ";

}  // namespace

// The whole statement is compared, spaces included. NumPlayed and LastPlayed add a WHERE filter
// requiring their column to be above zero, Title and Changed add none, and an empty ResultLimit
// adds no LIMIT clause.
TEST(QueryText, SelectAllTexts) {
  const struct {
    SearchOrder order;
    ResultLimit limit;
    std::string expected;
  } cases[] = {
      {SearchOrder::NumPlayed, ResultLimit{50},
       "SELECT md5,changed,path,filename,type,artist,title,genre,album,num_played FROM trackInfo JOIN extraInfo ON "
       "trackInfo.rowid=extraInfo.rowid WHERE num_played>0 ORDER BY num_played DESC LIMIT 50"},
      {SearchOrder::Title, ResultLimit{}, columns + join + " ORDER BY title ASC"},
      {SearchOrder::Changed, ResultLimit{1000}, columns + join + " ORDER BY changed DESC LIMIT 1000"},
      {SearchOrder::LastPlayed, ResultLimit{}, columns + join + "WHERE last_played>0 ORDER BY last_played DESC"},
      {SearchOrder::NumPlayed, ResultLimit{}, columns + join + "WHERE num_played>0 ORDER BY num_played DESC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(librarysql::selectAllText(c.order, c.limit), c.expected)
        << static_cast<int>(c.order) << " / " << c.limit.rows;
  }
}

// Every search binds its text to a single ?, and the field picks either extraInfo itself (All) or
// one of its columns. A played-order filter joins with AND; without one, two spaces stand before
// ORDER BY.
TEST(QueryText, DoSearchTexts) {
  const struct {
    SearchField field;
    SearchOrder order;
    ResultLimit limit;
    std::string expected;
  } cases[] = {
      {SearchField::Artist, SearchOrder::Title, ResultLimit{},
       "SELECT md5,changed,path,filename,type,artist,title,genre,album,num_played FROM trackInfo JOIN extraInfo ON "
       "trackInfo.rowid=extraInfo.rowid  WHERE extraInfo.Artist MATCH ?  ORDER BY title ASC"},
      {SearchField::All, SearchOrder::NumPlayed, ResultLimit{50},
       columns + join + " WHERE extraInfo MATCH ? AND num_played>0 ORDER BY num_played DESC LIMIT 50"},
      {SearchField::Album, SearchOrder::LastPlayed, ResultLimit{250},
       columns + join + " WHERE extraInfo.Album MATCH ? AND last_played>0 ORDER BY last_played DESC LIMIT 250"},
      {SearchField::Genre, SearchOrder::Changed, ResultLimit{500},
       columns + join + " WHERE extraInfo.Genre MATCH ?  ORDER BY changed DESC LIMIT 500"},
      {SearchField::Title, SearchOrder::Title, ResultLimit{100},
       columns + join + " WHERE extraInfo.Title MATCH ?  ORDER BY title ASC LIMIT 100"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(librarysql::doSearchText(c.field, c.order, c.limit), c.expected)
        << static_cast<int>(c.field) << " / " << static_cast<int>(c.order);
  }
}

// Field and order choose a fixed text each, and a limit is one of the counts
// offered: a value outside them (a cast, a stray count) builds no text and
// is named in the reason.
TEST(QueryText, RejectsValuesOutsideTheChoices) {
  const struct {
    SearchField field;
    SearchOrder order;
    ResultLimit limit;
    const char* reason;
  } cases[] = {
      {SearchField::All, static_cast<SearchOrder>(4), ResultLimit{}, "Unknown order 4"},
      {SearchField::All, static_cast<SearchOrder>(-1), ResultLimit{}, "Unknown order -1"},
      {static_cast<SearchField>(5), SearchOrder::Title, ResultLimit{}, "Unknown search column 5"},
      {SearchField::All, SearchOrder::Title, ResultLimit{-1}, "Unknown limit -1"},
      {SearchField::All, SearchOrder::Title, ResultLimit{10}, "Unknown limit 10"},
  };
  for (const auto& c : cases) {
    const std::string reason = librarysql::checkChoices(c.field, c.order, c.limit);
    // rfind with position 0 finds only a match at the start, so this passes when the reason begins
    // with the expected words, e.g. "Unknown order 4" found at index 0, and the reason may carry
    // more text after them.
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    EXPECT_EQ(librarysql::doSearchText(c.field, c.order, c.limit), "");
    // selectAllText takes no field, so only cases whose field is valid (All) can make it fail; a
    // bad field alone is checked through doSearchText.
    if (c.field == SearchField::All) {
      EXPECT_EQ(librarysql::selectAllText(c.order, c.limit), "");
    }
  }
  // An accepted combination gives an empty reason, so an empty string means the choices passed.
  EXPECT_EQ(librarysql::checkChoices(SearchField::Album, SearchOrder::LastPlayed, ResultLimit{1000}), "");
}

// Runs of spaces split the words, each word gets a trailing * and the words are joined by one
// space; blank, empty and null text give an empty expression, e.g. "  rock   " gives "rock*".
TEST(QueryText, MatchExpressionMakesEveryWordAPrefixTerm) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"beat it", "beat* it*"},
      {"  rock   ", "rock*"},
      {"a  b", "a* b*"},
      {"   ", ""},
      {"", ""},
      {nullptr, ""},
      {"\"quoted -x", "\"quoted* -x*"},  // nothing escaped: the engine judges the syntax
      {"Café", "Café*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(librarysql::matchExpression(c.text), c.expected) << (c.text ? c.text : "(null)");
  }
}
