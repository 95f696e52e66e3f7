// The player keeps the user's playlist and keeps playing when entries cannot
// play: a start whose argument adds nothing, files that cannot be decoded, a
// long run of missing files, a restored position the list no longer reaches,
// a list refilled after it was cleared, and a big folder added in steps.

#include "DialogHarness.h"
#include "GuiDriving.h"
#include "TestApp.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "librarywindow/LibraryWindow.h"
#include "platform/DataPaths.h"
#include "player/PlayerWindow.h"
#include "playlistwindow/PlaylistDialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

using namespace FX;
using namespace testing_support;

namespace {

// The player as the program starts it, with the given saved settings and
// playlist (empty texts: no file) and command-line path.
struct Player {
  explicit Player(const std::string& argument = "", const std::string& ini = "",
                  const std::string& lastList = "") {
    writeOrRemove(userDataPath("player.ini"), ini);
    writeOrRemove(userDataPath("last.m3u"), lastList);
    window = new PlayerWindow(&testApp(), testServices(), argument.c_str());
    window->create();
    settle(testApp());
  }
  ~Player() { close(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Deletes the window, which saves the settings and the playlist.
  void close() {
    delete window;
    window = nullptr;
    settle(testApp());
  }
  static void writeOrRemove(const std::string& path, const std::string& text) {
    if (text.empty())
      std::remove(path.c_str());
    else
      ASSERT_TRUE(writeFile(path, text));
  }
  PlaylistModel& list() { return window->playback().playlist(); }
  std::string playingName() {
    const int index = list().playingIndex();
    return index < 0 ? std::string() : std::string(FXPath::name(list().path(index)).text());
  }

  PlayerWindow* window = nullptr;
};

using dialog_harness::copyFixtures;

std::string m3u(const std::vector<std::string>& paths) {
  std::string text = "#EXTM3U\n";
  for (const std::string& path : paths) text += path + "\n";
  return text;
}

// An MP3 as a tagger leaves it when the audio is gone: an ID3v2 tag and
// nothing an MPEG decoder can use.
std::string tagOnlyMp3(const std::string& folder) {
  std::string bytes("ID3\x03\x00\x00\x00\x00\x00\x20", 10);
  bytes += std::string("TIT2\x00\x00\x00\x06\x00\x00\x00" "Dead!", 16);
  bytes.resize(10 + 0x20, '\0');
  bytes += std::string(8192, '\0');
  const std::string path = folder + "/dead.mp3";
  EXPECT_TRUE(writeFile(path, bytes));
  return path;
}

}  // namespace

TEST(PlaylistSafety, AStartWhoseArgumentAddsNothingKeepsTheSavedPlaylist) {
  const std::vector<std::string> tracks = copyFixtures({"tone-440.wav", "tone-523.flac", "tone-587.mp3"});
  const std::string notes = makeTempFolder("notes") + "/readme.txt";
  ASSERT_TRUE(writeFile(notes, "not audio"));
  for (const std::string& argument : {std::string("/nonexistent/gone.mp3"), notes, std::string("--version")}) {
    SCOPED_TRACE(argument);
    {
      Player p(argument, "playpos=1\n", m3u(tracks));
      EXPECT_EQ(p.list().count(), 3) << "the saved playlist came back";
      EXPECT_EQ(p.playingName(), "tone-523.flac");
    }
    const std::string saved = readFile(userDataPath("last.m3u"));
    for (const std::string& track : tracks) EXPECT_NE(saved.find(track), std::string::npos) << track;
  }
}

TEST(PlaylistSafety, FilesThatCannotPlayArePassedOver) {
  std::vector<std::string> tracks = copyFixtures({"tone-440.wav", "tone-523.flac"});
  const std::string folder = FXPath::directory(tracks[0].c_str()).text();
  const std::string dead = tagOnlyMp3(folder);
  const std::string noise = folder + "/noise.ogg";
  ASSERT_TRUE(writeFile(noise, std::string(4096, '\x5a')));
  Player p;
  dialog_harness::ModalWatcher watcher;  // the playlist window reports what it cannot measure
  p.window->playback().addPaths({tracks[0], dead, noise, tracks[1]}, 0);
  p.window->playback().togglePause();
  ASSERT_EQ(std::string(playStateText(p.window->playback().state())), "Playing");

  // Next passes over both undecodable entries and plays the next good one;
  // they stay in the list.
  p.window->playback().next();
  EXPECT_EQ(p.playingName(), "tone-523.flac");
  EXPECT_TRUE(p.window->playback().hasLoadedTrack());
  EXPECT_EQ(std::string(playStateText(p.window->playback().state())), "Playing");
  EXPECT_EQ(p.list().count(), 4);

  // At the natural end of a track too: the undecodable entry after it is
  // passed over and the one after that plays.
  p.window->playback().clear(true);
  p.window->playback().addPaths({fixturePath("engine-short.wav"), dead, tracks[1]}, 0);
  p.window->playback().togglePause();
  ASSERT_TRUE(runUntil(testApp(), [&] { return p.playingName() == "tone-523.flac"; }, 5000));
  EXPECT_EQ(std::string(playStateText(p.window->playback().state())), "Playing");

  // When nothing after the track that ends can play, the player stops on
  // that track, as at the end of the list, and Play starts it again.
  p.window->playback().clear(true);
  p.window->playback().addPaths({fixturePath("engine-short.wav")}, 0);
  p.list().append("", -1, "/media/away/Music/later.mp3");
  p.list().orderAppended(1, -1);
  p.window->playback().togglePause();
  ASSERT_TRUE(runUntil(testApp(), [&] { return std::string(playStateText(p.window->playback().state())) == "Stopped"; }, 5000));
  EXPECT_EQ(p.playingName(), "engine-short.wav");
  EXPECT_TRUE(p.window->playback().hasLoadedTrack());
  p.window->playback().togglePause();
  EXPECT_EQ(std::string(playStateText(p.window->playback().state())), "Playing");

  // When nothing at all can play, nothing is loaded and the player says so.
  p.window->playback().clear(true);
  p.window->playback().addPaths({dead, noise}, 0);
  p.window->playback().togglePause();
  EXPECT_FALSE(p.window->playback().hasLoadedTrack());
  EXPECT_STREQ(p.window->getTitleLabel()->getText().text(), "No File Loaded");
}

TEST(PlaylistSafety, ALongRunOfMissingFilesIsPassedOverInOneGo) {
  // 5,000 entries: half deleted from a folder that still exists (removed),
  // half on a drive that is away (kept), then one that plays.
  const std::vector<std::string> tracks = copyFixtures({"tone-440.wav", "tone-523.flac"});
  const std::string folder = FXPath::directory(tracks[0].c_str()).text();
  std::string list = "#EXTM3U\n" + tracks[0] + "\n";
  for (int i = 0; i < 2500; ++i) list += folder + "/deleted-" + std::to_string(i) + ".mp3\n";
  for (int i = 0; i < 2500; ++i) list += "/media/away/Music/track-" + std::to_string(i) + ".mp3\n";
  list += tracks[1] + "\n";
  const std::string listPath = folder + "/long.m3u";
  ASSERT_TRUE(writeFile(listPath, list));
  // Real audio while the list is added (the measuring may reach them while
  // the add goes on), deleted before playing.
  for (int i = 0; i < 2500; ++i) {
    ASSERT_EQ(link(tracks[0].c_str(), (folder + "/deleted-" + std::to_string(i) + ".mp3").c_str()), 0);
  }

  Player p;
  p.window->playback().addPaths({listPath}, 0);
  // A list this long may take more than the add's first step.
  ASSERT_TRUE(runUntil(testApp(), [&] { return !p.window->playback().isAdding(); }));
  ASSERT_EQ(p.list().count(), 5002);
  for (int i = 0; i < 2500; ++i) std::remove((folder + "/deleted-" + std::to_string(i) + ".mp3").c_str());
  p.window->playback().togglePause();
  p.window->playback().next();
  EXPECT_EQ(p.playingName(), "tone-523.flac");
  EXPECT_EQ(std::string(playStateText(p.window->playback().state())), "Playing");
  EXPECT_EQ(p.list().count(), 2502) << "deleted files go, files on a missing drive stay";
  EXPECT_STREQ(p.window->getPlaylistWindow()->getTotalLabel()->getText().text(), "2502 Item(s) - 0:06");
}

TEST(PlaylistSafety, PlayNextAndPreviousWorkWhatEverTheRestoredPositionSaid) {
  const std::vector<std::string> tracks = copyFixtures({"tone-440.wav", "tone-523.flac", "tone-587.mp3"});
  // The saved position is beyond a saved list that is gone: the position is
  // dropped, and the files added later play from the first.
  {
    Player p("", "playpos=7\n");
    EXPECT_EQ(p.list().count(), 0);
    p.window->playback().addPaths(tracks, -1);
    p.window->playback().next();
    EXPECT_EQ(p.playingName(), "tone-440.wav");
    EXPECT_TRUE(p.window->playback().hasLoadedTrack());
  }
  // A list cleared with the playlist window's button and filled again with
  // its + button: Play starts the first entry.
  {
    Player p;
    p.window->playback().addPaths(tracks, 1);
    p.window->getPlaylistWindow()->handle(p.window, FXSEL(SEL_COMMAND, PlaylistDialog::ID_CLEAR_LIST), nullptr);
    p.window->playback().addPaths(tracks, -1);
    p.window->playback().togglePause();
    EXPECT_EQ(p.playingName(), "tone-440.wav");
    EXPECT_EQ(std::string(playStateText(p.window->playback().state())), "Playing");
    p.close();
    EXPECT_NE(readFile(userDataPath("player.ini")).find("playpos=0\n"), std::string::npos);
  }
}

TEST(PlaylistSafety, TheEntryThatPlaysAtOnceGetsItsLengthAndTitle) {
  const std::vector<std::string> tracks = copyFixtures({"tone-587.mp3", "tone-698.ogg"});
  Player p;
  p.window->playback().addPaths(tracks, 0);  // as Open and the library's play do
  ASSERT_TRUE(runUntil(testApp(), [&] { return !p.window->getPlaylistWindow()->isLengthCalcPending(); }));
  EXPECT_EQ(p.list().entry(0).length, 3);
  EXPECT_STREQ(p.list().entry(0).label.text(), "Fixture Artist - Tone 587 Hz");
  EXPECT_STREQ(p.window->getPlaylistWindow()->getTotalLabel()->getText().text(), "2 Item(s) - 0:06");
  const auto queued = p.window->getLibraryWindow()->getPendingUpdates().snapshot();
  EXPECT_EQ(queued.size(), 2u) << "both lengths are queued for the library";
}

TEST(PlaylistSafety, ABigFolderIsAddedInStepsWhileTheWindowAnswers) {
  const std::vector<std::string> tracks = copyFixtures({"tone-440.wav", "tone-523.flac"});
  const std::string folder = FXPath::directory(tracks[0].c_str()).text();
  const std::string big = folder + "/big";
  ASSERT_EQ(mkdir(big.c_str(), 0755), 0);
  for (int a = 0; a < 10; ++a) {
    const std::string album = big + "/album" + std::to_string(a);
    ASSERT_EQ(mkdir(album.c_str(), 0755), 0);
    for (int t = 0; t < 200; ++t) {
      ASSERT_EQ(symlink(tracks[1].c_str(), (album + "/" + std::to_string(t) + ".flac").c_str()), 0);
    }
  }
  const std::string listPath = folder + "/start.m3u";
  ASSERT_TRUE(writeFile(listPath, tracks[0] + "\n" + big + "\n"));

  Player p;
  dialog_harness::ModalWatcher watcher;
  // Steps with no time to spare: each does a small piece of the walk.
  p.window->playback().setAddStepTimes(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  p.window->playback().addPaths({listPath}, 0);
  ASSERT_TRUE(p.window->playback().isAdding());
  EXPECT_LT(p.list().count(), 2001);
  EXPECT_EQ(p.playingName(), "tone-440.wav") << "the start entry is loaded as soon as it is there";
  EXPECT_TRUE(p.window->playback().hasLoadedTrack());
  int roundsWhileAdding = 0;
  ASSERT_TRUE(runUntil(testApp(), [&] {
    if (p.window->playback().isAdding()) ++roundsWhileAdding;
    return !p.window->playback().isAdding();
  }));
  EXPECT_GT(roundsWhileAdding, 10) << "the event loop ran between the steps";
  ASSERT_EQ(p.list().count(), 2001);
  std::vector<int> order = p.list().order().entries();
  std::sort(order.begin(), order.end());
  std::vector<int> every(2001);
  std::iota(every.begin(), every.end(), 0);
  EXPECT_EQ(order, every) << "every entry is in the play order once";

  // Clearing the list stops an add in progress.
  p.window->playback().addPaths({big}, -1);
  ASSERT_TRUE(p.window->playback().isAdding());
  p.window->playback().clear(true);
  EXPECT_FALSE(p.window->playback().isAdding());
  int rounds = 0;
  runUntil(testApp(), [&] { return ++rounds > 50; });
  EXPECT_EQ(p.list().count(), 0);
}

TEST(PlaylistSafety, FileDialogsStartInTheFolderUsedLastElseTheHomeFolderNeverTheProgramsOwn) {
  const std::string home = std::string(getenv("HOME")) + "/";
  const std::string used = makeTempFolder("used") + "/";
  {
    Player fresh;
    EXPECT_STREQ(fresh.window->dialogPlace().folder.text(), home.c_str()) << "no folder used yet";
  }
  {
    Player p("", "defdir=" + used + "\n");
    EXPECT_STREQ(p.window->dialogPlace().folder.text(), used.c_str());
  }
  {
    // The folder used last is on a drive that is away: dialogs start at
    // home, and the setting is kept for when the drive is back.
    Player p("", "defdir=/media/away/Music/\n");
    EXPECT_STREQ(p.window->dialogPlace().folder.text(), home.c_str());
    p.close();
    EXPECT_NE(readFile(userDataPath("player.ini")).find("defdir=/media/away/Music/\n"), std::string::npos);
  }
}

// A session ending (or a close) while a long saved list is still being
// restored in steps, after a start without arguments or with one that adds
// nothing: the exit save writes the whole list it restored from, in its
// order, and the restored position with it.
TEST(PlaylistSafety, AnExitDuringTheRestoreSavesTheWholeList) {
  const std::vector<std::string> tracks = copyFixtures({"tone-440.wav"});
  const std::string folder = makeTempFolder("restore");
  constexpr int kEntries = 20000;
  std::vector<std::string> entries;
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back(folder + "/" + std::to_string(i) + ".wav");
    ASSERT_EQ(symlink(tracks[0].c_str(), entries.back().c_str()), 0);
  }
  for (const char* argument : {"", "/nonexistent/gone.mp3"}) {
    SCOPED_TRACE(argument);
    Player::writeOrRemove(userDataPath("player.ini"), "playpos=15000\n");
    Player::writeOrRemove(userDataPath("last.m3u"), m3u(entries));
    auto* window = new PlayerWindow(&testApp(), testServices(), argument);
    // Steps with no time to spare: the restore is far from done when the
    // window has appeared.
    window->playback().setAddStepTimes(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    window->create();
    ASSERT_TRUE(window->playback().isAdding());
    ASSERT_LT(window->playback().playlist().count(), kEntries);
    delete window;  // saves, as a close does
    settle(testApp());

    std::vector<std::string> saved;
    const std::string text = readFile(userDataPath("last.m3u"));
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      if (text[start] != '#') saved.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(saved.size(), entries.size());
    EXPECT_TRUE(saved == entries) << "the saved list is the restored one, in order";
    EXPECT_NE(readFile(userDataPath("player.ini")).find("playpos=15000\n"), std::string::npos);
  }
}
