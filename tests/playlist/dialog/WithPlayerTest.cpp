// The playlist window inside the real player: what reaches the player from
// the window (transport keys, double-click, remove all) and what the player
// relies on (measured entries, lengths queued for the library, the removed
// playing entry followed by the next one).

#include "DialogHarness.h"
#include "TestSupport.h"
#include "library/Fingerprint.h"
#include "librarywindow/LibraryWindow.h"
#include "platform/DataPaths.h"
#include "player/PlayerWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace FX;
using namespace dialog_harness;

namespace {

// The player as the program starts it, with no playlist or settings left
// over from an earlier test.
struct RealPlayer {
  RealPlayer() {
    std::remove(userDataPath("last.m3u").c_str());
    std::remove(userDataPath("player.ini").c_str());
    window = new PlayerWindow(&app(), testing_support::testServices(), "");
    // As the entry point does: the player makes its owned windows itself.
    window->create();
    dialog = window->getPlaylistWindow();
    list = window->getPlayList();
    model = &window->playback().playlist();
    settle();
  }
  ~RealPlayer() {
    delete window;
    settle();
  }
  RealPlayer(const RealPlayer&) = delete;
  RealPlayer& operator=(const RealPlayer&) = delete;

  bool measured() const {
    if (dialog->isLengthCalcPending()) return false;
    for (int i = 0; i < model->count(); ++i) {
      if (model->entry(i).needsInfo) return false;
    }
    return true;
  }

  // Shows the playlist window, gives it the keyboard, and types `key`.
  void typeInDialog(const char* key) {
    if (!dialog->shown()) dialog->show(PLACEMENT_SCREEN);
    settle();
    xdotool({"windowfocus", "--sync", std::to_string(dialog->id())});
    xdotool({"key", key});
  }

  PlayerWindow* window;
  PlaylistDialog* dialog;
  PlayList* list;
  PlaylistModel* model;
};

const std::vector<std::string> kFixtures = {"tone-587.mp3", "tone-698.ogg", "tone-523.flac",
                                            "tone-659-vbr.mp3"};

}  // namespace

TEST(PlaylistWindowInPlayer, MeasuresThePlayersNewEntriesAndQueuesTheirLengthsForTheLibrary) {
  RealPlayer p;
  const std::vector<std::string> paths = copyFixtures(kFixtures);
  p.window->playback().addPaths(paths, -1);
  ASSERT_TRUE(runUntil([&] { return p.measured(); }));

  ASSERT_EQ(p.model->count(), 4);
  EXPECT_EQ(std::string(p.list->getItemText(1).text()), "Fixture Artist - Tone 698 Hz");
  const auto queued = p.window->getLibraryWindow()->getPendingUpdates().snapshot();
  for (const std::string& path : paths) {
    const auto found = queued.find(fingerprint(path.c_str()).text());
    ASSERT_NE(found, queued.end()) << path;
    EXPECT_EQ(found->second.length, 3) << path;
  }
  EXPECT_EQ(std::string(p.dialog->getTotalLabel()->getText().text()), "4 Item(s) - 0:12");
}

TEST(PlaylistWindowInPlayer, TransportKeysInTheWindowMoveThePlayer) {
  RealPlayer p;
  p.window->playback().addPaths(copyFixtures(kFixtures), 0);
  ASSERT_EQ(p.model->playingIndex(), 0);
  p.typeInDialog("x");
  EXPECT_EQ(p.model->playingIndex(), 1);
  p.typeInDialog("x");
  EXPECT_EQ(p.model->playingIndex(), 2);
  p.typeInDialog("z");
  EXPECT_EQ(p.model->playingIndex(), 1);
  EXPECT_TRUE(p.window->playback().hasLoadedTrack());
}

TEST(PlaylistWindowInPlayer, AfterRemovingThePlayingEntryNextPlaysTheOneThatFollowedIt) {
  RealPlayer p;
  p.window->playback().addPaths(copyFixtures(kFixtures), 1);
  ASSERT_EQ(p.model->playingIndex(), 1);
  p.list->setCurrentItem(1);
  p.typeInDialog("Delete");
  ASSERT_EQ(p.model->count(), 3);
  p.typeInDialog("x");
  EXPECT_EQ(p.model->playingIndex(), 1);
  EXPECT_EQ(std::string(FXPath::name(p.model->path(1)).text()), "tone-523.flac");
}

TEST(PlaylistWindowInPlayer, DoubleClickPlaysAndRemoveAllUnloads) {
  RealPlayer p;
  p.window->playback().addPaths(copyFixtures(kFixtures), -1);
  ASSERT_TRUE(runUntil([&] { return p.measured(); }));
  p.dialog->show(PLACEMENT_SCREEN);
  settle();
  const FXint rowHeight = p.list->getTrack(0)->getHeight(p.list);
  const std::vector<std::string> at = screenPoint(p.list, 20, 2 * rowHeight + rowHeight / 2);
  xdotool({"mousemove", at[0], at[1]});
  xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_EQ(p.model->playingIndex(), 2);
  EXPECT_TRUE(p.window->playback().hasLoadedTrack());

  p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, PlaylistDialog::ID_CLEAR_LIST), nullptr);
  EXPECT_EQ(p.model->count(), 0);
  EXPECT_FALSE(p.window->playback().hasLoadedTrack());
  EXPECT_EQ(std::string(p.dialog->getTotalLabel()->getText().text()), "0 Item(s) - 0:00");
}
