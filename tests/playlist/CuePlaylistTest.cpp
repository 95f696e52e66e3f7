// Disc images with cue sheets into the playlist and through M3U files, on
// the cue-image fixtures (scripts/fixtures/gen-cue) copied into the test's
// sandbox: five tracks, with pregaps, the last running to the image's end.

#include "playlist/PlaylistFiles.h"

#include "HeadlessList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace FX;
using testing_support::fixturePath;
using testing_support::makeTempFolder;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

std::string copyFixture(const std::string& name, const std::string& to) {
  EXPECT_TRUE(writeFile(to, readFile(fixturePath(name)))) << to;
  return to;
}

// The sheet's FILE line names `image`, in a copy at `to`.
std::string sheetNaming(const std::string& image, const std::string& to) {
  std::string text = readFile(fixturePath("cue-image.cue"));
  const std::string named = "\"cue-image.wav\"";
  text.replace(text.find(named), named.size(), "\"" + image + "\"");
  EXPECT_TRUE(writeFile(to, text)) << to;
  return to;
}

// The five entries the fixture sheet gives, named from `sheetOrImage`:
// lengths from the ranges (1.53 s is 1), the last one to be measured.
std::vector<EntryView> fixtureTracks(const std::string& sheetOrImage) {
  const char* labels[] = {"Fixture Band - One", "Fixture Band - Two", "Guest - Three", "Fixture Band - Four",
                          "Fixture Band - Five"};
  const int lengths[] = {2, 2, 2, 1, -1};
  std::vector<EntryView> entries;
  for (int n = 1; n <= 5; ++n)
    entries.push_back({labels[n - 1], lengths[n - 1], sheetOrImage + "#" + std::to_string(n), n == 5 ? 1 : 0});
  return entries;
}

std::vector<EntryView> joined(std::vector<EntryView> a, const std::vector<EntryView>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(CuePlaylist, ASheetOrAnImageHoldingOneAddsItsTracks) {
  const std::string root = makeTempFolder("cueadd");
  const std::string sheet = copyFixture("cue-image.cue", root + "/cue-image.cue");
  copyFixture("cue-image.wav", root + "/cue-image.wav");
  const std::string flac = copyFixture("cue-image.flac", root + "/cue-image.flac");
  const std::string wavpack = copyFixture("cue-image.wv", root + "/cue-image.wv");
  for (const std::string& path : {sheet, flac, wavpack}) {
    SCOPED_TRACE(path);
    PlaylistModel list;
    EXPECT_EQ(addPath(list, path.c_str()), 5);
    EXPECT_EQ(entriesOf(list), fixtureTracks(path));
  }
}

TEST(CuePlaylist, TracksWithoutTheirImageAddNothing) {
  const std::string root = makeTempFolder("cuemissing");
  const std::string sheet = copyFixture("cue-image.cue", root + "/cue-image.cue");
  PlaylistModel list;
  EXPECT_EQ(addPath(list, sheet.c_str()), 0);
  EXPECT_EQ(addPath(list, (sheet + "#2").c_str()), 0);
  // An image of the same name in another format stands in for the one named.
  copyFixture("cue-image.flac", root + "/cue-image.flac");
  EXPECT_EQ(addPath(list, sheet.c_str()), 5);
}

TEST(CuePlaylist, AFolderListsADiscOnceByItsTracksWhereItsSheetComes) {
  // a-disc.wav sorts before the sheet naming it, and d.flac holds a sheet of
  // its own besides the one beside it: each disc is listed once, by tracks.
  const std::string root = makeTempFolder("cuefolder");
  copyFixture("cue-image.wav", root + "/a-disc.wav");
  const std::string song = copyFixture("tone-440.wav", root + "/b-song.wav");
  const std::string sheet = sheetNaming("a-disc.wav", root + "/c-disc.cue");
  const std::string inner = sheetNaming("d.flac", root + "/d.cue");
  copyFixture("cue-image.flac", root + "/d.flac");
  const std::string wavpack = copyFixture("cue-image.wv", root + "/e.wv");
  PlaylistModel list;
  EXPECT_EQ(addFolder(list, root.c_str()), 16);
  std::vector<EntryView> expected{{"b-song", -1, song, 1}};
  expected = joined(joined(joined(expected, fixtureTracks(sheet)), fixtureTracks(inner)), fixtureTracks(wavpack));
  EXPECT_EQ(entriesOf(list), expected);
}

TEST(CuePlaylist, TracksRoundTripThroughM3uAsLocationLines) {
  const std::string root = makeTempFolder("cuem3u");
  const std::string sheet = copyFixture("cue-image.cue", root + "/cue-image.cue");
  copyFixture("cue-image.wav", root + "/cue-image.wav");
  PlaylistModel source;
  addPath(source, sheet.c_str());
  const std::string file = root + "/list.m3u";
  ASSERT_TRUE(savePlaylistFile(source, file.c_str()));
  EXPECT_EQ(readFile(file), "#EXTM3U\n#EXTINF:2,Fixture Band - One\n" + sheet + "#1\n" +
                                "#EXTINF:2,Fixture Band - Two\n" + sheet + "#2\n" +
                                "#EXTINF:2,Guest - Three\n" + sheet + "#3\n" +
                                "#EXTINF:1,Fixture Band - Four\n" + sheet + "#4\n" + sheet + "#5\n");
  PlaylistModel loaded;
  EXPECT_EQ(loadPlaylistFile(loaded, file.c_str()), 5);
  EXPECT_EQ(entriesOf(loaded), fixtureTracks(sheet));
}

TEST(CuePlaylist, LocationLinesOfAnM3u) {
  // Each playlist text (@ for the test's folder, which holds the sheet and
  // its image) gives the entries of the fixture's tracks numbered `tracks`.
  const struct {
    const char* name;
    std::string text;
    std::vector<int> tracks;
  } cases[] = {
      {"relative, the sheet's title over the line's", "#EXTINF:9,Old Title\ncue-image.cue#3\n", {3}},
      {"a number with a leading zero", "@/cue-image.cue#03\n", {3}},
      {"the sheet read once serves every line", "@/cue-image.cue#2\n@/cue-image.cue#5\n@/cue-image.cue#2\n",
       {2, 5, 2}},
      {"a track the sheet does not hold", "@/cue-image.cue#6\n", {}},
      {"a sheet that is gone", "#EXTINF:2,Gone - Two\n@/gone.cue#2\n", {}},
      {"an image without a sheet inside", "@/cue-image.wav#2\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = makeTempFolder("cuelines");
    const std::string sheet = copyFixture("cue-image.cue", root + "/cue-image.cue");
    copyFixture("cue-image.wav", root + "/cue-image.wav");
    std::string text = c.text;
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
    writeFile(root + "/list.m3u", text);
    PlaylistModel list;
    loadPlaylistFile(list, (root + "/list.m3u").c_str());
    std::vector<EntryView> expected;
    for (int n : c.tracks) expected.push_back(fixtureTracks(sheet)[n - 1]);
    EXPECT_EQ(entriesOf(list), expected);
  }
}

TEST(CuePlaylist, ALocationLineOnAMissingFolderIsKeptAsWritten) {
  const std::string root = makeTempFolder("cueaway");
  const std::string away = root + "/drive/Discs/x.cue#2";
  writeFile(root + "/list.m3u", "#EXTINF:2,Band - Two\n" + away + "\n");
  PlaylistModel list;
  EXPECT_EQ(loadPlaylistFile(list, (root + "/list.m3u").c_str()), 1);
  EXPECT_EQ(entriesOf(list), (std::vector<EntryView>{{"Band - Two", 2, away, 0}}));
}
