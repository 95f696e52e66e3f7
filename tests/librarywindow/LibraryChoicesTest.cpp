// The library window's decisions that need no window.

#include "librarywindow/LibraryChoices.h"

#include <gtest/gtest.h>

using namespace librarychoices;

// needsRescan asks for a scan when there are no folders, when the modification time is 0, when it
// lies in the future, or when it is more than 14400 seconds before now. With now at 1700000000,
// now-14400 gives false and now-14401 gives true.
TEST(LibraryChoices, StartUpRescanDecision) {
  const std::time_t now = 1700000000;
  struct Case {
    bool folders;
    std::time_t modified;
    bool rescan;
    const char* why;
  } cases[] = {
      {true, now - 14400, false, "exactly four hours old"},
      {true, now - 14401, true, "one second older"},
      {true, now, false, "just written"},
      {true, 0, true, "no database file"},
      {true, now + 5, true, "modified in the future"},
      {false, now, true, "no library folders"},
  };
  // Each case's why labels its failure.
  for (const Case& c : cases) EXPECT_EQ(needsRescan(c.folders, now, c.modified), c.rescan) << c.why;
}

TEST(LibraryChoices, OptionBoxesBecomeListingChoices) {
  const SearchField fields[] = {SearchField::All, SearchField::Title, SearchField::Artist, SearchField::Genre,
                                SearchField::Album};
  // Items index the option lists in order; -1, meaning no item chosen, falls back to the first
  // choice.
  for (FX::FXint item = 0; item < 5; ++item) EXPECT_EQ(searchField(item), fields[item]) << item;
  const SearchOrder orders[] = {SearchOrder::Title, SearchOrder::Changed, SearchOrder::NumPlayed,
                                SearchOrder::LastPlayed};
  for (FX::FXint item = 0; item < 4; ++item) EXPECT_EQ(searchOrder(item), orders[item]) << item;
  EXPECT_EQ(searchField(-1), SearchField::All) << "no item chosen";
  EXPECT_EQ(searchOrder(-1), SearchOrder::Title) << "no item chosen";
  // Item 0, "All", gives 0 rows; the other items give the number their text shows.
  EXPECT_EQ(resultLimit(0, "All").rows, 0);
  EXPECT_EQ(resultLimit(1, "50").rows, 50);
  EXPECT_EQ(resultLimit(5, "1000").rows, 1000);
}

TEST(LibraryChoices, FoundText) {
  EXPECT_STREQ(foundText(0).text(), "Found 0 tracks.");
  EXPECT_STREQ(foundText(1).text(), "Found one track.");
  EXPECT_STREQ(foundText(50).text(), "Found 50 tracks.");
}

TEST(LibraryChoices, SkippedFoldersText) {
  using Folders = std::vector<FX::FXString>;
  // Non-empty texts start with a space because they follow the found text in the status. One
  // folder is named alone; five folders list the first three, then "...".
  EXPECT_STREQ(skippedText({}).text(), "") << "the normal status stays as it is";
  EXPECT_STREQ(skippedText(Folders{"/media/x"}).text(), " Folder not available, its tracks were kept: /media/x");
  EXPECT_STREQ(skippedText(Folders{"/a", "/b"}).text(), " 2 folders not available, their tracks were kept: /a, /b");
  EXPECT_STREQ(skippedText(Folders{"/a", "/b", "/c", "/d", "/e"}).text(),
               " 5 folders not available, their tracks were kept: /a, /b, /c, ...");
}

// A start of -1 means nothing is selected. An end before the start gives only the start row, and
// rows at or past the row count, 5 here, are dropped, so 3..9 gives 3 and 4.
TEST(LibraryChoices, SelectedRows) {
  EXPECT_TRUE(selectedRows(-1, -1, 5).empty());
  EXPECT_EQ(selectedRows(1, 3, 5), (std::vector<FX::FXint>{1, 2, 3}));
  EXPECT_EQ(selectedRows(3, 1, 5), (std::vector<FX::FXint>{3})) << "a range not ascending gives its first row";
  EXPECT_EQ(selectedRows(3, 9, 5), (std::vector<FX::FXint>{3, 4})) << "rows past the table are left out";
}
