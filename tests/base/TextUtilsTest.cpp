/*
 * Checks formatDuration, splitString and the log writer, where logMessage formats a line and
 * appends it to log.txt in the current working directory. One test checks that lines from two
 * threads stay whole. Another checks that a log path that cannot be opened is skipped quietly, and
 * that appendToTextFile reports it by returning false.
 */
#include "base/Log.h"
#include "base/TextUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Minutes keep counting up to 60:59 (3659 seconds); 3660 seconds switch to h:mm:ss as 1:01:00.
TEST(FormatDuration, MinutesUpTo60ThenHours) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{0, "0:00"},       {59, "0:59"},       {61, "1:01"},
               {3599, "59:59"},   {3659, "60:59"},    {3660, "1:01:00"},
               {36000, "10:00:00"}, {86399, "23:59:59"}};
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

// Every separator splits, so n separators give n+1 pieces, and an empty text gives one empty
// piece.
TEST(SplitString, KeepsEmptyPieces) {
  const struct {
    const char* text;
    std::vector<const char*> pieces;
  } cases[] = {
      {"a b", {"a", "b"}},
      {"a  b", {"a", "", "b"}},
      {"abc", {"abc"}},
      {"", {""}},
      {" a ", {"", "a", ""}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> pieces = splitString(c.text, ' ');
    ASSERT_EQ(pieces.size(), c.pieces.size()) << '"' << c.text << '"';
    for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i], c.pieces[i]);
  }
}

TEST(LogMessage, AppendsExactlyWhatWasFormatted) {
  logMessage("Error: %s\n", "first");
  logMessage("no line end");
  // The argument is passed through %s, so its "%APPDATA%" is not read as a format; the expected
  // text shows the CR before the line end dropped.
  logMessage("%s", "Error opening/creating %APPDATA%\r\n");
  EXPECT_EQ(testing_support::readFile("log.txt"),
            "Error: first\nno line endError opening/creating %APPDATA%\n");
}

// 400 lines of 40 identical letters each; output from the two threads mixing inside one line would
// produce a line that matches neither.
TEST(LogMessage, LinesFromTwoThreadsStayWhole) {
  std::remove("log.txt");
  auto writer = [](char c) {
    for (int i = 0; i < 200; ++i) logMessage("%s\n", std::string(40, c).c_str());
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  const std::string text = testing_support::readFile("log.txt");
  size_t lines = 0;
  for (size_t start = 0; start < text.size(); ++lines) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    EXPECT_TRUE(line == std::string(40, 'a') || line == std::string(40, 'b')) << line;
    start = end + 1;
  }
  EXPECT_EQ(lines, 400u);
}

TEST(LogMessage, UnwritableFileDropsTheMessage) {
  const std::string folder = testing_support::makeTempFolder("ro");
  // A folder named log.txt makes opening the log for appending fail without needing to change
  // permissions.
  ASSERT_EQ(mkdir((folder + "/log.txt").c_str(), 0755), 0);  // a folder where the file should be
  char previous[4096];
  ASSERT_TRUE(getcwd(previous, sizeof previous));
  ASSERT_EQ(chdir(folder.c_str()), 0);
  logMessage("lost\n");  // must neither crash nor throw
  EXPECT_FALSE(appendToTextFile("log.txt", "lost"));
  // The working directory is restored so later tests write log.txt where they expect it.
  ASSERT_EQ(chdir(previous), 0);
}
