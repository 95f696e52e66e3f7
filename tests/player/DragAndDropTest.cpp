// Files dragged from a file manager, made by a real XDND drag of a separate
// program (xdnd_source) under Xvfb: dropped on the playlist window's list
// they go before the row they land on; dropped on the main window they are
// appended and the first plays when nothing does. Folders and playlists add
// what they hold; other URI schemes are left out.

#include "DialogHarness.h"
#include "GuiDriving.h"
#include "TestApp.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "player/PlayerWindow.h"
#include "playlistwindow/PlayList.h"
#include "playlistwindow/PlaylistDialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace FX;
using namespace testing_support;

namespace {

std::string fileUri(const std::string& path) {
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
      uri += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      uri += escape;
    }
  }
  return uri;
}

// Lets the event loop run a while (settle() never ends while a modal
// watcher's timer runs).
void runRounds(int rounds) {
  int done = 0;
  runUntil(testApp(), [&] { return ++done > rounds; });
}

// Drags `uris` to the point (x, y) of `window` and drops them there; true
// when the drop was taken. The test's event loop runs meanwhile.
bool dropOn(const FXWindow* window, FXint x, FXint y, const std::vector<std::string>& uris) {
  FXint rootX = 0, rootY = 0;
  window->translateCoordinatesTo(rootX, rootY, window->getApp()->getRootWindow(), x, y);
  std::vector<std::string> argv = {buildFolder() + "/tests/xdnd_source", std::to_string(rootX), std::to_string(rootY)};
  argv.insert(argv.end(), uris.begin(), uris.end());
  BackgroundProcess source = startProcess(argv);
  int status = -1;
  const bool ended = runUntil(testApp(), [&] { return waitpid(source.pid, &status, WNOHANG) == source.pid; }, 30000);
  if (!ended) kill(source.pid, SIGKILL);
  runRounds(50);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> names(PlaylistModel& list) {
  std::vector<std::string> result;
  for (int i = 0; i < list.count(); ++i) result.push_back(FXPath::name(list.path(i)).text());
  return result;
}

}  // namespace

TEST(DragAndDrop, DropsGoBeforeTheRowInTheListAndToTheEndOnTheMainWindow) {
  const std::vector<std::string> tracks =
      dialog_harness::copyFixtures({"tone-440.wav", "tone-523.flac", "tone-587.mp3", "tone-698.ogg"});
  const std::string music = FXPath::directory(tracks[0].c_str()).text();
  const std::string album = music + "/Été album";  // a name that needs escaping
  ASSERT_EQ(mkdir(album.c_str(), 0755), 0);
  ASSERT_EQ(std::rename(tracks[3].c_str(), (album + "/tone-698.ogg").c_str()), 0);

  PlayerWindow* window = new PlayerWindow(&testApp(), testServices(), "");
  window->create();
  settle(testApp());
  dialog_harness::ModalWatcher watcher;
  PlaylistModel& list = window->playback().playlist();
  window->playback().addPaths({tracks[0], tracks[1]}, -1);
  PlaylistDialog* playlistWindow = window->getPlaylistWindow();
  playlistWindow->show(PLACEMENT_SCREEN);
  runRounds(50);

  // Onto the second row of the list: a file, a folder, a web address.
  PlayList* view = window->getPlayList();
  ASSERT_TRUE(dropOn(view, 20, view->getItemHeight(1) + view->getItemHeight(1) / 2,
                     {fileUri(tracks[2]), fileUri(album), "http://example.com/radio.mp3"}));
  ASSERT_TRUE(runUntil(testApp(), [&] { return !window->playback().isAdding(); }));
  EXPECT_EQ(names(list), (std::vector<std::string>{"tone-440.wav", "tone-587.mp3", "tone-698.ogg", "tone-523.flac"}));
  EXPECT_EQ(list.order().size(), list.count()) << "every entry is in the play order";
  EXPECT_FALSE(window->playback().hasLoadedTrack()) << "a drop on the list starts nothing";

  // Below the last row: at the end.
  ASSERT_TRUE(dropOn(view, 20, view->getHeight() - 4, {fileUri(tracks[0])}));
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(names(list).back(), "tone-440.wav");

  // Onto the main window while nothing plays: appended, and it plays.
  ASSERT_TRUE(dropOn(window, window->getWidth() / 2, window->getHeight() / 2, {fileUri(tracks[1])}));
  EXPECT_EQ(list.count(), 6);
  EXPECT_EQ(list.playingIndex(), 5);
  EXPECT_EQ(std::string(playStateText(window->playback().state())), "Playing");

  // While something plays, a drop is appended and what plays goes on.
  ASSERT_TRUE(dropOn(window, window->getWidth() / 2, window->getHeight() / 2, {fileUri(tracks[2])}));
  EXPECT_EQ(list.count(), 7);
  EXPECT_EQ(list.playingIndex(), 5);

  // Only web addresses: refused, nothing added.
  EXPECT_FALSE(dropOn(window, window->getWidth() / 2, window->getHeight() / 2, {"https://example.com/a.mp3"}) &&
               list.count() != 7);
  EXPECT_EQ(list.count(), 7);
  delete window;
}
