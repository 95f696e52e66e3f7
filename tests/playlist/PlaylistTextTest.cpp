/*
 * Table tests for the playlist text helpers: length formatting, fitting a label into a width given
 * a measuring function, splitting a path into extension and title, the kind of a path by its
 * extension, and M3U line handling. Each case carries its input into the failure message.
 */
#include "playlist/M3uFormat.h"
#include "playlist/PlaylistText.h"

#include <gtest/gtest.h>

using FX::FXint;
using FX::FXString;

// Minutes are not folded into hours, so 7260 seconds is 121 minutes and shows as "121:00".
TEST(LengthText, UnknownOrMinutesAndSeconds) {
  const struct {
    FXint seconds;
    const char* text;
  } cases[] = {{-1, "???"}, {0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {3600, "60:00"}, {7260, "121:00"}};
  for (const auto& c : cases) EXPECT_STREQ(lengthText(c.seconds).text(), c.text) << c.seconds;
}

namespace {

// Ten pixels per character, counting UTF-8 characters rather than bytes.
FXint tenPerCharacter(const FXString& text) {
  FXint characters = 0;
  // Bytes of the form 10xxxxxx are UTF-8 continuation bytes and are not counted. Each "é" (C3 A9)
  // is therefore one character, since A9 & C0 is 0x80.
  for (FXint i = 0; i < text.length(); ++i) characters += (text[i] & 0xC0) != 0x80;
  return 10 * characters;
}

}  // namespace

// fitLabel drops two characters while the width is not below the room, then two more for the dots,
// whose own width is not measured. Traced at room 75: 100, 80 and 60 px, so 6 characters fit, then
// 6 - 2 = 4 gives "abcd..". At room 25 the loop stops at 2 characters, leaving only "..".
TEST(FitLabel, CutsTwoCharactersAtATimeThenTwoMoreForTheDots) {
  const struct {
    const char* label;
    FXint room;
    const char* shown;
  } cases[] = {
      {"abcdefghij", 101, "abcdefghij"},  // 100 px fits
      {"abcdefghij", 100, "abcdef.."},    // not narrower than the room: cut to 8, shown 6
      {"abcdefghij", 85, "abcdef.."},
      {"abcdefghij", 75, "abcd.."},
      {"abcdefghi", 90, "abcde.."},
      {"abcdefghij", 25, ".."},           // fits at 2 characters, 2 - 2 is not positive
      {"abcdefghij", 15, ".."},           // down to 0
      {"abcdefghij", 0, ".."},
      {"abcdefghij", -40, ".."},
      {"", 0, ""},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 45, "\xC3\xA9.."},  // "ééééé": whole characters
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(fitLabel(c.label, c.room, tenPerCharacter).text(), c.shown)
        << '"' << c.label << "\" in " << c.room;
  }
}

// The extension comes back lowercased and the title loses only the last extension. A leading dot
// is part of the title, dots in folder names are ignored, and a trailing dot gives an empty
// extension.
TEST(PathNames, ExtensionAndTitle) {
  const struct {
    const char* path;
    const char* extension;
    const char* title;
  } cases[] = {
      {"/music/Song.MP3", "mp3", "Song"},
      {"/music/Song.Live.flac", "flac", "Song.Live"},
      {"/music/.hidden", "", ".hidden"},
      {"/music/.hidden.ogg", "ogg", ".hidden"},
      {"/music/noext", "", "noext"},
      {"/mu.sic/noext", "", "noext"},
      {"/music/dot.", "", "dot"},
      {"bare.Wma", "wma", "bare"},
      {"/music/", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(fileExtension(c.path).text(), c.extension) << c.path;
    EXPECT_STREQ(fileTitle(c.path).text(), c.title) << c.path;
  }
}

// Matching is on the whole lowercased extension, so "midi", "m3u8" and "mp3.txt" are ignored.
// "/a/.mp3" has no extension by the rule above and is ignored too.
TEST(PathKind, ByLowerCasedExtension) {
  const struct {
    const char* path;
    PathKind kind;
  } cases[] = {
      {"/a/x.m3u", PathKind::Playlist}, {"/a/x.M3U", PathKind::Playlist},
      {"/a/x.mp3", PathKind::Audio},    {"/a/x.MP3", PathKind::Audio},
      {"/a/x.Flac", PathKind::Audio},   {"/a/x.wma", PathKind::Audio},
      {"/a/x.wav", PathKind::Audio},    {"/a/x.mid", PathKind::Audio},
      {"/a/x.ogg", PathKind::Audio},    {"/a/x.it", PathKind::Audio},
      {"/a/x.XM", PathKind::Audio},     {"/a/x.mod", PathKind::Audio},
      {"/a/x.s3m", PathKind::Audio},    {"/a/x.m3u8", PathKind::Ignored},
      {"/a/x.pls", PathKind::Ignored},  {"/a/x.midi", PathKind::Ignored},
      {"/a/x.mp3.txt", PathKind::Ignored}, {"/a/.mp3", PathKind::Ignored},
      {"/a/mp3", PathKind::Ignored},   {"/a/x.Cue", PathKind::CueSheet},
      {"/a/x.opus", PathKind::Audio},   {"/a/x.OGA", PathKind::Audio},
      {"/a/x.m4a", PathKind::Audio},    {"/a/x.m4b", PathKind::Audio},
      {"/a/x.mp4", PathKind::Audio},    {"/a/x.aac", PathKind::Audio},
      {"/a/x.ape", PathKind::Audio},    {"/a/x.wv", PathKind::Audio},
      {"/a/x.aif", PathKind::Audio},    {"/a/x.Aiff", PathKind::Audio},
      {"/a/x.aifc", PathKind::Audio},   {"/a/x.m4v", PathKind::Ignored},
  };
  for (const auto& c : cases) EXPECT_EQ(pathKind(c.path), c.kind) << c.path;
}

TEST(M3uLines, BaseFolderAndResolution) {
  // The base folder keeps its trailing slash, so joining a relative line gives no doubled
  // separator.
  EXPECT_STREQ(playlistBaseFolder("/lists/x.m3u").text(), "/lists/");
  EXPECT_STREQ(playlistBaseFolder("/x.m3u").text(), "/");
  EXPECT_STREQ(resolveEntryLine("sub/a.mp3", "/lists/").text(), "/lists/sub/a.mp3");
  EXPECT_STREQ(resolveEntryLine("/music/a.mp3", "/lists/").text(), "/music/a.mp3");
  // A backslash is not a separator, so this line counts as relative and is joined to the base
  // folder.
  EXPECT_STREQ(resolveEntryLine("\\music\\a.mp3", "/lists/").text(), "/lists/\\music\\a.mp3");
  EXPECT_STREQ(joinPath("/", "a").text(), "/a");
  EXPECT_STREQ(joinPath("/m", "a").text(), "/m/a");
}

TEST(M3uLines, HttpLinesInAnyCase) {
  EXPECT_TRUE(isHttpLine("http://host/a.mp3"));
  EXPECT_TRUE(isHttpLine("HTTP://host/a.mp3"));
  EXPECT_TRUE(isHttpLine("Http://"));
  EXPECT_FALSE(isHttpLine("https://host/a.mp3"));
  EXPECT_FALSE(isHttpLine("http:/"));
  EXPECT_FALSE(isHttpLine("/http://"));
}
