// Files, folders and M3U playlists into the playlist, and the playlist out
// to M3U, on real files in the test's sandbox.

#include "playlist/PlaylistFiles.h"

#include "playlist/PathAdder.h"
#include "platform/HandOff.h"

#include "HeadlessList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace FX;
using testing_support::makeTempFolder;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Audio entries only need to exist with the right extension.
std::string touch(const std::string& path) {
  // The content "x" only makes the file exist; these tests rely on the name and extension alone.
  EXPECT_TRUE(writeFile(path, "x")) << path;
  return path;
}

std::string folder(const std::string& path) {
  // 0755 lets the folder be listed and entered. EXPECT rather than ASSERT reports a failure and
  // lets the test go on.
  EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
  return path;
}

std::vector<std::string> pathsOf(const PlaylistModel& list) {
  std::vector<std::string> paths;
  for (const EntryView& entry : entriesOf(list)) paths.push_back(entry.path);
  return paths;
}

// Used where the test checks which entries were added but not the order of the walk.
std::vector<std::string> sortedPaths(const PlaylistModel& list) {
  std::vector<std::string> paths = pathsOf(list);
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

// Each case uses a fresh model. Only song.mp3 and the folder holding inner.ogg add one entry each.
// ".", "..", a missing file, non-audio names, a name that is only ".mp3" and /dev/null add
// nothing. list.m3u8 and list.pls hold only "x", so they add nothing either way.
TEST(AddPath, WhatEachKindOfPathAdds) {
  const std::string root = makeTempFolder("addpath");
  touch(root + "/song.mp3");
  touch(root + "/notes.txt");
  touch(root + "/list.m3u8");
  touch(root + "/list.pls");
  touch(root + "/.mp3");
  folder(root + "/sub");
  touch(root + "/sub/inner.ogg");
  const struct {
    std::string path;
    FXint added;
  } cases[] = {
      {".", 0}, {"..", 0}, {root + "/missing.mp3", 0}, {root + "/notes.txt", 0},
      {root + "/list.m3u8", 0}, {root + "/list.pls", 0}, {root + "/.mp3", 0},
      {root + "/song.mp3", 1}, {root + "/sub", 1}, {"/dev/null", 0},
  };
  for (const auto& c : cases) {
    PlaylistModel holder;
    EXPECT_EQ(addPath(holder, c.path.c_str()), c.added) << c.path;
    EXPECT_EQ(holder.count(), c.added) << c.path;
  }
}

TEST(AddFolder, RecursiveWithPlaylistsInside) {
  const std::string root = folder(makeTempFolder("tree") + "/music");
  const std::string a = touch(root + "/a.MP3");
  touch(root + "/cover.jpg");
  touch(root + "/.hidden.flac");
  folder(root + "/sub");
  const std::string b = touch(root + "/sub/b.ogg");
  folder(root + "/other");
  const std::string c = touch(root + "/other/c.wav");
  writeFile(root + "/sub/inner.m3u", "#EXTM3U\n../other/c.wav\n");

  PlaylistModel holder;
  // Five entries: a.MP3 (an upper-case extension counts), .hidden.flac, b.ogg, c.wav, and c.wav a
  // second time through inner.m3u. cover.jpg is skipped.
  EXPECT_EQ(addFolder(holder, root.c_str()), 5);
  // The playlist's line is joined to the playlist's folder as written, giving "sub/../other/c.wav"
  // rather than a shortened path.
  std::vector<std::string> expected{a, root + "/.hidden.flac", b, c, root + "/sub/../other/c.wav"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedPaths(holder), expected);

  // A folder that does not exist adds nothing.
  EXPECT_EQ(addFolder(holder, (root + "/none").c_str()), 0);
}

TEST(AddFolder, AFolderIsAddedInTheOrderAUserReadsIt) {
  const std::string root = folder(makeTempFolder("order") + "/album");
  // Made in another order than the one expected, so the file system's own
  // order cannot happen to match.
  for (const char* name : {"10 Ten.mp3", "b.ogg", "2 Two.mp3", "B2.flac", "track 010.wav", "A.mp3", "track 9.wav",
                           "1 One.mp3", "a.wav"}) {
    touch(root + "/" + name);
  }
  PlaylistModel holder;
  EXPECT_EQ(addFolder(holder, root.c_str()), 9);
  std::vector<std::string> names;
  for (int k = 0; k < holder.count(); ++k) names.push_back(FXPath::name(holder.path(k)).text());
  // Digit runs compare by value, so "2" comes before "10" and "track 9" before "track 010".
  // Letters ignore case, so "A.mp3" and "a.wav" sit together ahead of "b.ogg".
  EXPECT_EQ(names, (std::vector<std::string>{"1 One.mp3", "2 Two.mp3", "10 Ten.mp3", "A.mp3", "a.wav", "b.ogg",
                                             "B2.flac", "track 9.wav", "track 010.wav"}));
}

TEST(AddFolder, ALinkedFolderIsEnteredOnlyOnce) {
  const std::string root = folder(makeTempFolder("links") + "/music");
  const std::string a = touch(root + "/a.mp3");
  folder(root + "/sub");
  const std::string b = touch(root + "/sub/b.ogg");
  // self and up lead back to folders already walked, and alias is a second name for sub. Entering
  // each real folder once gives exactly two entries.
  ASSERT_EQ(symlink(".", (root + "/self").c_str()), 0);
  ASSERT_EQ(symlink("..", (root + "/sub/up").c_str()), 0);
  ASSERT_EQ(symlink("sub", (root + "/alias").c_str()), 0);  // the same folder by another name

  PlaylistModel holder;
  EXPECT_EQ(addFolder(holder, root.c_str()), 2);
  const std::vector<std::string> paths = sortedPaths(holder);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], a);
  // b may be reached through sub or through alias, depending on which is walked first.
  EXPECT_TRUE(paths[1] == b || paths[1] == root + "/alias/b.ogg") << paths[1];
}

TEST(M3u, RoundTripKeepsOrderAndKnownLengths) {
  const std::string root = makeTempFolder("roundtrip");
  PlaylistModel source;
  source.append("Artist - Song, Live", 245, touch(root + "/one.mp3").c_str());
  source.append("", -1, touch(root + "/two.flac").c_str());
  source.append("Zero", 0, touch(root + "/three.ogg").c_str());
  source.append("", 61, touch(root + "/four.wav").c_str());  // label "four", needs info
  const std::string file = root + "/list.m3u";
  savePlaylistFile(source, file.c_str());

  // Only the lengths 245 and 61 get an #EXTINF line. Lengths -1 and 0 write the bare path, so the
  // title "Zero" is not saved, and entry four's label comes from its file name.
  EXPECT_EQ(readFile(file), "#EXTM3U\n"
                            "#EXTINF:245,Artist - Song, Live\n" + root + "/one.mp3\n" +
                            root + "/two.flac\n" +
                            root + "/three.ogg\n"
                            "#EXTINF:61,four\n" + root + "/four.wav\n");

  PlaylistModel loaded;
  EXPECT_EQ(loadPlaylistFile(loaded, file.c_str()), 4);
  const std::vector<EntryView> expected{
      {"Artist - Song, Live", 245, root + "/one.mp3", 0},
      {"two", -1, root + "/two.flac", 1},
      {"three", -1, root + "/three.ogg", 1},
      {"four", 61, root + "/four.wav", 0},
  };
  // Entries saved without #EXTINF load back with a file-name label, length -1 and the needs-info
  // field set to 1.
  EXPECT_EQ(entriesOf(loaded), expected);
}

TEST(M3u, EntriesThatCannotStayOnOneLine) {
  const std::string root = makeTempFolder("breaks");
  PlaylistModel source;
  source.append("Two\nLines", 30, touch(root + "/a.mp3").c_str());
  source.append("Bad", 30, touch(root + "/b\n.mp3").c_str());
  const std::string file = root + "/list.m3u";
  savePlaylistFile(source, file.c_str());
  // The newline in the title becomes a space. The path holding a newline cannot fit on one line,
  // so it is left out of the file.
  EXPECT_EQ(readFile(file), "#EXTM3U\n#EXTINF:30,Two Lines\n" + root + "/a.mp3\n");
}

TEST(M3u, SaveThatCannotOpenWritesNothing) {
  PlaylistModel source;
  source.append("", -1, "/m/a.mp3");
  const std::string root = makeTempFolder("nowrite");
  // The folder "missing" does not exist and the empty name cannot be opened, so neither call
  // creates anything.
  savePlaylistFile(source, (root + "/missing/list.m3u").c_str());
  savePlaylistFile(source, "");
  EXPECT_FALSE(testing_support::fileExists(root + "/missing"));
  // Loading a file that does not exist adds nothing to source.
  EXPECT_EQ(loadPlaylistFile(source, (root + "/missing.m3u").c_str()), 0);
}

TEST(M3u, AnEntryWhoseFolderIsMissingIsKeptAsWritten) {
  // Its drive is away for now; a file gone from a folder that exists, a URL
  // and a non-audio name still add nothing.
  const std::string root = makeTempFolder("away");
  writeFile(root + "/list.m3u", "#EXTM3U\n#EXTINF:100,Away Song\n" + root + "/drive/Music/a.mp3\n" + root +
                                    "/drive/Music/b.ogg\n" + root + "/gone.mp3\n" + root +
                                    "/drive/notes.txt\nhttps://host/x.mp3\n");
  PlaylistModel list;
  // a.mp3 and b.ogg sit under the missing folder drive/Music and are kept. gone.mp3 sits in a
  // folder that exists, notes.txt is not audio and the https line is a URL, so those three add
  // nothing.
  EXPECT_EQ(loadPlaylistFile(list, (root + "/list.m3u").c_str()), 2);
  const std::vector<EntryView> expected{{"Away Song", 100, root + "/drive/Music/a.mp3", 0},
                                        {"b", -1, root + "/drive/Music/b.ogg", 1}};
  EXPECT_EQ(entriesOf(list), expected);
}

TEST(M3u, ExtinfAndOtherLines) {
  // Each playlist text (with @ for the folder of a.mp3) gives one entry, or
  // none when `label` is null.
  const struct {
    const char* name;
    std::string text;
    const char* label;
    FXint length;
    FXint needsInfo;
  } cases[] = {
      {"title with commas", "#EXTM3U\n#EXTINF:245,Artist - Song, Live\n@/a.mp3\n", "Artist - Song, Live", 245, 0},
      {"no comma", "#EXTINF:123\n@/a.mp3\n", "a", 123, 1},
      {"duration -1", "#EXTINF:-1,Title\n@/a.mp3\n", "a", -1, 1},
      {"leading commas skipped", "#EXTINF:,,77,T\n@/a.mp3\n", "T", 77, 0},
      {"duration not a number", "#EXTINF:abc,T\n@/a.mp3\n", "T", 0, 0},
      {"empty extinf", "#EXTINF:\n@/a.mp3\n", "a", 0, 1},
      {"second extinf replaces", "#EXTINF:10,One\n#EXTINF:20,Two\n@/a.mp3\n", "Two", 20, 0},
      {"CR LF line ends", "#EXTM3U\r\n#EXTINF:100,T\r\n@/a.mp3\r\n", "T", 100, 0},
      {"comment line consumes pending values", "#EXTINF:100,T\n# note\n@/a.mp3\n", "a", -1, 1},
      {"URL line consumes pending values", "#EXTINF:100,T\nHTTP://host/x.mp3\n@/a.mp3\n", "a", -1, 1},
      {"empty line consumes pending values", "#EXTINF:100,T\n\n@/a.mp3\n", "a", -1, 1},
      {"plain list, first line included", "@/a.mp3\n", "a", -1, 1},
      {"no final line end", "#EXTM3U\n@/a.mp3", "a", -1, 1},
      {"byte-order mark before #EXTM3U", "\xEF\xBB\xBF#EXTM3U\n@/a.mp3\n", "a", -1, 1},
      {"relative line", "a.mp3\n", "a", -1, 1},
      {"lower-case extinf is an entry line", "#extinf:100,T\n@/a.mp3\n", "a", -1, 1},
      {"http line", "http://host/a.mp3\n", nullptr, 0, 0},
      {"https line joins the folder", "https://host/a.mp3\n", nullptr, 0, 0},
      {"backslash line is relative", "\\a.mp3\n", nullptr, 0, 0},
      {"only an empty line", "\n", nullptr, 0, 0},
      {"missing file", "#EXTINF:100,T\n@/gone.mp3\n", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = makeTempFolder("extinf");
    touch(root + "/a.mp3");
    std::string text = c.text;
    // Every '@' becomes the temp folder, so those lines are absolute paths to the a.mp3 touched
    // above.
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
    writeFile(root + "/list.m3u", text);
    PlaylistModel holder;
    const FXint added = loadPlaylistFile(holder, (root + "/list.m3u").c_str());
    // A null label means the case expects the load to add no entry.
    if (!c.label) {
      EXPECT_EQ(added, 0);
      continue;
    }
    EXPECT_EQ(added, 1);
    const std::vector<EntryView> expected{{c.label, c.length, root + "/a.mp3", c.needsInfo}};
    EXPECT_EQ(entriesOf(holder), expected);
  }
}

TEST(M3u, RelativeAndAbsoluteLines) {
  const std::string root = makeTempFolder("relative");
  const std::string lists = folder(root + "/lists");
  folder(lists + "/sub");
  touch(lists + "/sub/a.mp3");
  const std::string elsewhere = touch(root + "/b.ogg");
  // "https://host/c.mp3" joined to the folder names lists/https:/host/c.mp3.
  folder(lists + "/https:");
  folder(lists + "/https:/host");
  touch(lists + "/https:/host/c.mp3");
  // The three lines are a relative path, an absolute path, and an https URL that is joined to the
  // playlist's folder like any relative line.
  writeFile(lists + "/x.m3u", "sub/a.mp3\n" + elsewhere + "\nhttps://host/c.mp3\n");

  PlaylistModel holder;
  EXPECT_EQ(loadPlaylistFile(holder, (lists + "/x.m3u").c_str()), 3);
  EXPECT_EQ(pathsOf(holder),
            (std::vector<std::string>{lists + "/sub/a.mp3", elsewhere, lists + "/https://host/c.mp3"}));
}

TEST(M3u, BareFileNameResolvesAgainstTheCurrentFolder) {
  const std::string root = makeTempFolder("bare");
  touch(root + "/a.mp3");
  writeFile(root + "/toadd.m3u", "a.mp3\n");
  // The working directory is saved so it can be restored before the expectations run, so a failure
  // cannot leave later tests in root.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(root.c_str()), 0);
  PlaylistModel holder;
  // A bare playlist name is resolved against the working directory, and its relative line against
  // that same folder.
  const FXint added = loadPlaylistFile(holder, "toadd.m3u");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(pathsOf(holder), std::vector<std::string>{root + "/a.mp3"});
}

// A path as long as Linux allows (4,095 bytes) or anything between, under
// folders of 200-character names.
std::string longPath(const std::string& root, std::size_t length) {
  std::string path = root;
  const std::string name(200, 'd');
  // Folders of 200 characters are added while the path plus two separators, a name and 6 more
  // bytes stays under length. Afterwards the file name takes length - path.size() - 1 bytes, so
  // the result is exactly length long. When the loop has run at least once, that file name is 7 to
  // 207 bytes.
  while (path.size() + 1 + name.size() + 1 + 6 < length) {
    path += "/" + name;
    // EEXIST is accepted because both calls share the same root and so the same leading folders.
    EXPECT_TRUE(mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) << path;
  }
  const std::size_t fileName = length - path.size() - 1;
  return touch(path + "/" + std::string(fileName - 4, 'f') + ".mp3");
}

// Each line is one entry however long it is: a long path is not split into
// bogus entries, and a line whose tail past 1,023 bytes names a file does
// not smuggle that file in (the line is one entry, kept as written on a
// missing folder). The hand-off file a second launch writes is read by the
// same reader.
TEST(M3u, LongLinesAreReadWhole) {
  const std::string root = makeTempFolder("long");
  const std::string shortFile = touch(root + "/a.mp3");
  const std::string path1521 = longPath(root, 1521);
  const std::string path4095 = longPath(root, 4095);
  ASSERT_EQ(path1521.size(), 1521u);
  ASSERT_EQ(path4095.size(), 4095u);
  // 1,023 'x' bytes followed by an absolute path make one relative line. It joins to root in a
  // folder that does not exist, so it is kept as written, and shortFile is not added.
  const std::string smuggling = std::string(1023, 'x') + shortFile;
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> paths;
  } cases[] = {
      {"1,521 bytes", "#EXTM3U\n" + path1521 + "\n" + shortFile + "\n", {path1521, shortFile}},
      {"4,095 bytes, CR LF", path4095 + "\r\n" + shortFile + "\r\n", {path4095, shortFile}},
      {"long title", "#EXTINF:5," + std::string(3000, 't') + "\n" + path1521 + "\n", {path1521}},
      {"no line end", shortFile + "\n" + path4095, {shortFile, path4095}},
      {"crafted tail", smuggling + "\n", {root + "/" + smuggling}},
      {"over 64 KiB", std::string(70000, 'y') + shortFile + "\n" + shortFile + "\n", {shortFile}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaylistModel holder;
    ASSERT_TRUE(writeFile(root + "/list.m3u", c.text));
    EXPECT_EQ(loadPlaylistFile(holder, (root + "/list.m3u").c_str()), static_cast<FXint>(c.paths.size()));
    EXPECT_EQ(pathsOf(holder), c.paths);
  }

  const std::string handOff = folder(root + "/handoff");
  // The relative smuggling entry comes back joined to handOff, as the expected paths show, while
  // the two absolute paths come back unchanged.
  ASSERT_TRUE(appendHandOff(handOff, std::vector<std::string>{path1521, smuggling, path4095}));
  PlaylistModel handedOver;
  loadPlaylistFile(handedOver, takeHandOff(handOff).c_str());
  EXPECT_EQ(pathsOf(handedOver), (std::vector<std::string>{path1521, handOff + "/" + smuggling, path4095}));
}

TEST(M3u, PlaylistThatIncludesItselfLoadsOnce) {
  const std::string root = makeTempFolder("self");
  const std::string a = touch(root + "/a.mp3");
  const std::string b = touch(root + "/b.mp3");

  // Directly, by name and through another spelling of its path, plus an
  // empty line (which would name its own folder).
  writeFile(root + "/self.m3u", "self.m3u\n\n./self.m3u\na.mp3\n" + root + "/self.m3u\n");
  // Through another playlist.
  writeFile(root + "/p.m3u", "q.m3u\na.mp3\n");
  writeFile(root + "/q.m3u", "p.m3u\nb.mp3\n");
  // Through a folder that holds it.
  const std::string inner = folder(root + "/inner");
  const std::string c = touch(inner + "/c.mp3");
  // f.m3u names its own folder through "../inner", which is walked once and yields c under that
  // written path.
  writeFile(inner + "/f.m3u", "../inner\n");

  const struct {
    std::string playlist;
    std::vector<std::string> paths;
  } cases[] = {
      {root + "/self.m3u", {root + "/a.mp3"}},
      {root + "/p.m3u", {root + "/b.mp3", root + "/a.mp3"}},
      {inner + "/f.m3u", {inner + "/../inner/c.mp3"}},
  };
  for (const auto& c : cases) {
    PlaylistModel holder;
    EXPECT_EQ(loadPlaylistFile(holder, c.playlist.c_str()), static_cast<FXint>(c.paths.size()))
        << c.playlist;
    EXPECT_EQ(pathsOf(holder), c.paths) << c.playlist;
  }

  // Adding the folder itself: its playlist names the folder being added,
  // which is not entered again.
  PlaylistModel holder;
  EXPECT_EQ(addFolder(holder, inner.c_str()), 1);
  EXPECT_EQ(pathsOf(holder), std::vector<std::string>{c});
}

TEST(AddBounds, EachFolderAndPlaylistOnceAndNoPseudoFileSystems) {
  const std::string root = makeTempFolder("bounds");
  // A fan of links: every folder links to every other one several times.
  for (int i = 0; i < 4; ++i) {
    folder(root + "/f" + std::to_string(i));
    touch(root + "/f" + std::to_string(i) + "/song.mp3");
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 3; ++k) {
        const std::string link = root + "/f" + std::to_string(i) + "/to" + std::to_string(j) + "-" + std::to_string(k);
        ASSERT_EQ(symlink((root + "/f" + std::to_string(j)).c_str(), link.c_str()), 0);
      }
    }
  }
  PlaylistModel folders;
  // However many links lead to it, each of the four songs is added once.
  EXPECT_EQ(addFolder(folders, root.c_str()), 4) << "each real folder once";

  // Playlists that include each other several times.
  const std::string a = root + "/a.m3u", b = root + "/b.m3u";
  // a includes b twice and itself once, and b does the same the other way round. Reading each
  // playlist once gives the two songs.
  writeFile(a, root + "/f0/song.mp3\n" + b + "\n" + b + "\n" + a + "\n");
  writeFile(b, root + "/f1/song.mp3\n" + a + "\n" + a + "\n" + b + "\n");
  PlaylistModel lists;
  EXPECT_EQ(loadPlaylistFile(lists, a.c_str()), 2) << "each playlist read once";

  PlaylistModel pseudo;
  // The pseudo file systems add nothing and do not count as reaching the limit.
  const AddOutcome outcome = addPaths(pseudo, {"/proc", "/sys", "/dev"});
  EXPECT_EQ(outcome.added, 0);
  EXPECT_FALSE(outcome.limitReached);
}

TEST(AddBounds, AnAddStopsAtTheLimitAndSaysSo) {
  // A playlist of more lines than one add takes, all naming one real file.
  const std::string root = makeTempFolder("limit");
  const std::string song = touch(root + "/song.mp3");
  std::string text;
  // kMaxAddedEntries + 10 lines all name one song. The same file may be added repeatedly, so only
  // the limit stops the add, and the second path, song itself, gets no room.
  for (int i = 0; i < kMaxAddedEntries + 10; ++i) text += song + "\n";
  writeFile(root + "/big.m3u", text);
  PlaylistModel list;
  const AddOutcome outcome = addPaths(list, {root + "/big.m3u", song});
  EXPECT_EQ(outcome.added, kMaxAddedEntries);
  EXPECT_TRUE(outcome.limitReached);
  EXPECT_EQ(list.count(), kMaxAddedEntries);
}

TEST(AddInSteps, StepsOfNoTimeGiveWhatOneGoGivesABoundedPieceAtATime) {
  // Nested folders, a playlist among them, a link back to the top: every
  // way the walk can be left in the middle of something.
  const std::string root = folder(makeTempFolder("steps") + "/music");
  for (int f = 0; f < 6; ++f) {
    const std::string sub = folder(root + "/album" + std::to_string(f));
    for (int t = 0; t < 40; ++t) touch(sub + "/track" + std::to_string(t) + ".ogg");
  }
  writeFile(root + "/album0/list.m3u", "#EXTM3U\n#EXTINF:61,Named\n" + root + "/album1/track3.ogg\n" +
                                           root + "/gone/away.mp3\n");
  ASSERT_EQ(symlink(root.c_str(), (root + "/album2/up").c_str()), 0);

  PlaylistModel whole;
  // The result in one go is the reference that the stepped walk must match.
  const AddOutcome once = addPaths(whole, {root, root + "/album5/track1.ogg"});

  PlaylistModel stepped;
  PathAdder adder(stepped);
  adder.queuePath(root.c_str());
  adder.queuePath((root + "/album5/track1.ogg").c_str());
  int steps = 0;
  int mostInOneStep = 0;
  // Each step with a zero budget does a bounded piece of work and returns true once the walk is
  // finished. The final step is counted as well.
  for (bool done = false; !done; ++steps) {
    ASSERT_LT(steps, 100000) << "the walk ends";
    const int before = stepped.count();
    done = adder.step(std::chrono::steady_clock::duration::zero());
    mostInOneStep = std::max(mostInOneStep, stepped.count() - before);
  }
  EXPECT_GT(steps, 5);
  EXPECT_LE(mostInOneStep, 64) << "a step with no time left does a small piece of work";
  EXPECT_EQ(entriesOf(stepped), entriesOf(whole)) << "same entries, same order";
  EXPECT_EQ(adder.added(), once.added);
  // 6 × 40 = 240 tracks, plus the playlist's two lines (track3.ogg again and gone/away.mp3 kept as
  // written), plus album5/track1.ogg queued on its own, gives 243. The up link back to root adds
  // nothing.
  EXPECT_EQ(once.added, 6 * 40 + 2 + 1) << "the playlist's entry, its entry on a missing folder, the last file";

  PlaylistModel cancelled;
  PathAdder stopped(cancelled);
  stopped.queuePath(root.c_str());
  // A single zero-budget step cannot finish the tree. After cancel, done() is true and even an
  // hour-long step adds nothing and returns true.
  EXPECT_FALSE(stopped.step(std::chrono::steady_clock::duration::zero()));
  const int atCancel = cancelled.count();
  stopped.cancel();
  EXPECT_TRUE(stopped.done());
  EXPECT_TRUE(stopped.step(std::chrono::hours(1)));
  EXPECT_EQ(cancelled.count(), atCancel) << "nothing more after a cancel";
}
