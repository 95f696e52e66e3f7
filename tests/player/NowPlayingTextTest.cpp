/*
 * Tests the text helpers behind the now-playing display: a status line of time, bitrate and state;
 * a title shortener limited to 45 characters or to what a width test accepts; and track info with
 * optional genre and album lines.
 */
#include "player/NowPlayingText.h"

#include <gtest/gtest.h>

TEST(StatusLine, Formats) {
  // Times are milliseconds cut to whole seconds, so 83500 gives 1:23; minutes pass 59 without
  // hours, so 4500000 gives 75:00.
  const struct {
    int position;
    unsigned length;
    int bitrate;
    const char* status;
    const char* text;
  } cases[] = {
      {83500, 245700, 192, "Playing", "1:23/4:05 | 192Kbps Playing"},
      {0, 3000, 0, "Stopped", "0:00/0:03 | 0Kbps Stopped"},
      {150000, 200000, 128, "Stopped", "2:30/3:20 | 128Kbps Stopped"},
      {4500000, 4500000, 320, "Paused", "75:00/75:00 | 320Kbps Paused"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(statusLineText(c.position, c.length, c.bitrate, c.status).text(), c.text);
}

TEST(ShortenTitle, CutsAt45CharactersAndToTheWidth) {
  const auto wide = [](int) { return true; };
  const FX::FXString sixty(std::string(60, 'x').c_str());
  // Sixty characters keep 42 plus three dots, 45 in all, while exactly 45 stay whole.
  EXPECT_STREQ(shortenTitle(sixty, wide).text(), (std::string(42, 'x') + "...").c_str());
  const FX::FXString exactly45(std::string(45, 'y').c_str());
  EXPECT_STREQ(shortenTitle(exactly45, wide).text(), exactly45.text());
  // Only 30 characters fit: 27 and the dots.
  const auto thirty = [](int n) { return n <= 30; };
  EXPECT_STREQ(shortenTitle(exactly45, thirty).text(), (std::string(27, 'y') + "...").c_str());
  EXPECT_STREQ(shortenTitle("Rock & Roll", wide).text(), "Rock && Roll");
  EXPECT_STREQ(shortenTitle("", wide).text(), "");
}

TEST(ShortenTitle, CountsCharactersNotBytes) {
  const auto wide = [](int) { return true; };
  std::string text;
  for (int i = 0; i < 50; ++i) text += "\xc3\xa9";  // é
  std::string expected;
  for (int i = 0; i < 42; ++i) expected += "\xc3\xa9";
  // Fifty two-byte characters are cut like fifty one-byte ones: 42 characters kept, not 21.
  EXPECT_EQ(std::string(shortenTitle(text.c_str(), wide).text()), expected + "...");
}

TEST(TrackInfo, AddsGenreAndAlbumWhenPresent) {
  // Empty genre or album adds no line, and each present one follows a newline and its label.
  EXPECT_STREQ(trackInfoText("T", "", "").text(), "T");
  EXPECT_STREQ(trackInfoText("T", "Rock", "").text(), "T\nGenre: Rock");
  EXPECT_STREQ(trackInfoText("T", "", "A").text(), "T\nAlbum: A");
  EXPECT_STREQ(trackInfoText("T", "Rock", "A").text(), "T\nGenre: Rock\nAlbum: A");
}
