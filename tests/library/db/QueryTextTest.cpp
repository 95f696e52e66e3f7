// The statement texts of SelectAll and DoSearch, built from the library
// window's fixed choices, and the full-text match expression.

#include "library/DBHandler.h"

#include <gtest/gtest.h>

namespace {

const std::string columns = "SELECT md5,changed,path,filename,type,artist,title,genre,album,num_played ";
const std::string join = "FROM trackInfo JOIN extraInfo ON trackInfo.rowid=extraInfo.rowid ";

}  // namespace

TEST(QueryText, SelectAllTexts) {
  const struct {
    const char* order;
    const char* limit;
    std::string expected;
  } cases[] = {
      {"num_played DESC", "50",
       "SELECT md5,changed,path,filename,type,artist,title,genre,album,num_played FROM trackInfo JOIN extraInfo ON "
       "trackInfo.rowid=extraInfo.rowid WHERE num_played>0 ORDER BY num_played DESC LIMIT 50"},
      {"title ASC", "", columns + join + " ORDER BY title ASC"},
      {"changed DESC", "1000", columns + join + " ORDER BY changed DESC LIMIT 1000"},
      {"last_played DESC", "", columns + join + "WHERE last_played>0 ORDER BY last_played DESC"},
      {"num_played DESC", "", columns + join + "WHERE num_played>0 ORDER BY num_played DESC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(librarysql::selectAllText(c.order, c.limit), c.expected) << c.order << " / " << c.limit;
  }
}

TEST(QueryText, DoSearchTexts) {
  const struct {
    const char* column;
    const char* order;
    const char* limit;
    std::string expected;
  } cases[] = {
      {"Artist", "title ASC", "",
       "SELECT md5,changed,path,filename,type,artist,title,genre,album,num_played FROM trackInfo JOIN extraInfo ON "
       "trackInfo.rowid=extraInfo.rowid  WHERE extraInfo.Artist MATCH ?  ORDER BY title ASC"},
      {"", "num_played DESC", "50",
       columns + join + " WHERE extraInfo MATCH ? AND num_played>0 ORDER BY num_played DESC LIMIT 50"},
      {"Album", "last_played DESC", "250",
       columns + join + " WHERE extraInfo.Album MATCH ? AND last_played>0 ORDER BY last_played DESC LIMIT 250"},
      {"Genre", "changed DESC", "500", columns + join + " WHERE extraInfo.Genre MATCH ?  ORDER BY changed DESC LIMIT 500"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(librarysql::doSearchText(c.column, c.order, c.limit), c.expected) << c.column << " / " << c.order;
  }
}

// Column, order and limit become statement text, so only the fixed choices
// may pass; anything else builds no text and names the offending value.
TEST(QueryText, RejectsTextsOutsideTheFixedChoices) {
  const struct {
    const char* column;
    const char* order;
    const char* limit;
    const char* named;
  } cases[] = {
      {"", "title ASC; DROP TABLE trackInfo", "", "DROP TABLE"},
      {"", "title", "", "\"title\""},
      {"", "", "", "order"},
      {"", nullptr, "", "order"},
      {"", "title ASC", "50 OFFSET 10", "50 OFFSET 10"},
      {"", "title ASC", "-1", "\"-1\""},
      {"md5", "title ASC", "", "md5"},
      {"Title MATCH 'x' OR 1=1 --", "title ASC", "", "OR 1=1"},
      {"title", "title ASC", "", "\"title\""},
  };
  for (const auto& c : cases) {
    const std::string reason = librarysql::checkChoices(c.column, c.order, c.limit);
    EXPECT_NE(reason.find(c.named), std::string::npos) << reason;
    EXPECT_EQ(librarysql::doSearchText(c.column, c.order, c.limit), "");
    if (*c.column == '\0') {
      EXPECT_EQ(librarysql::selectAllText(c.order, c.limit), "");
    }
  }
  EXPECT_EQ(librarysql::checkChoices("Title", "last_played DESC", "100"), "");
}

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
