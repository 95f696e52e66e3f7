// What the user does with listed tracks: play, append, open the folder, the
// context menu's selection rules, and the keys the table hands to the window.

#include "LibraryHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace FX;
using namespace library_harness;

namespace {

class LibraryActionsTest : public ::testing::Test {
 protected:
  // Six real tracks, each in a folder of its own under `music`, listed by
  // title ("Song 0" .. "Song 5").
  void SetUp() override {
    freshLibrary();
    music = testing_support::makeTempFolder("music");
    std::vector<LibraryTrack> tracks;
    for (int i = 0; i < 6; ++i) {
      const std::string folder = music + "/f" + std::to_string(i);
      const std::string name = "song" + std::to_string(i) + ".mp3";
      EXPECT_EQ(testing_support::runProcess({"mkdir", "-p", folder}).exitCode, 0);
      EXPECT_TRUE(testing_support::writeFile(
          folder + "/" + name, testing_support::readFile(testing_support::fixturePath("tone-587.mp3"))));
      tracks.push_back(makeTrack(folder, name, "Song " + std::to_string(i), "Artist"));
    }
    insertTracks(tracks);
  }
  std::string song(int i) const { return music + "/f" + std::to_string(i) + "/song" + std::to_string(i) + ".mp3"; }

  std::string music;

  static FXEvent pointerAt(FXCustomTable* table, FXint row, bool moved = false) {
    FXEvent event{};
    event.win_x = table->getColumnX(1) + 5;
    const FXint last = table->getNumRows() - 1;
    event.win_y = row > last ? table->getRowY(last) + 60 : table->getRowY(row) + 5;
    table->translateCoordinatesTo(event.root_x, event.root_y, table->getRoot(), event.win_x, event.win_y);
    event.moved = moved;
    return event;
  }

  // A right press and release on `row` through the table, as the X server delivers them.
  static void rightClick(FXCustomTable* table, FXint row, bool moved = false) {
    FXEvent event = pointerAt(table, row, moved);
    event.type = SEL_RIGHTBUTTONPRESS;
    table->handle(table, FXSEL(SEL_RIGHTBUTTONPRESS, 0), &event);
    event.type = SEL_RIGHTBUTTONRELEASE;
    table->handle(table, FXSEL(SEL_RIGHTBUTTONRELEASE, 0), &event);
    settle();
  }

  static bool openFolderShown(LibraryWindow* w) {
    FXWindow* entry = w->getContextMenu()->getFirst();
    while (entry && dynamic_cast<FXMenuCommand*>(entry)->getText() != "Open Folder") entry = entry->getNext();
    return entry && entry->shown();
  }

  static void closeMenu(LibraryWindow* w) {
    if (w->getContextMenu() && w->getContextMenu()->shown()) w->getContextMenu()->popdown();
    settle();
  }
};

}  // namespace

TEST_F(LibraryActionsTest, PlayTracksReplacesThePlaylistAndHides) {
  WindowFixture f({music});
  LibraryWindow* w = f.window;
  Playback& playback = *f.player.playback;
  playback.addPaths({song(0)}, 0);
  w->show(PLACEMENT_SCREEN);
  w->getResultTable()->selectRange(1, 3, 0, 5);
  w->handle(w, FXSEL(SEL_COMMAND, LibraryWindow::ID_PLAY_TRACKS), nullptr);
  EXPECT_EQ(f.player.paths(), (std::vector<std::string>{song(1), song(2), song(3)}));
  EXPECT_EQ(playback.playlist().playingIndex(), 0);
  EXPECT_EQ(playback.state(), PlayState::Playing);
  EXPECT_EQ(playback.loadedTrack().path, FX::FXString(song(1).c_str()));
  EXPECT_FALSE(w->getResultTable()->isAnythingSelected());
  EXPECT_FALSE(w->shown());

  // A double-click plays its row. Nothing selected (Return in the table): only hides.
  w->show(PLACEMENT_SCREEN);
  w->getResultTable()->selectRow(5);
  w->handle(w, FXSEL(SEL_DOUBLECLICKED, LibraryWindow::ID_TABLE), nullptr);
  EXPECT_EQ(f.player.paths(), (std::vector<std::string>{song(5)}));
  EXPECT_EQ(playback.state(), PlayState::Playing);
  w->show(PLACEMENT_SCREEN);
  w->handle(w->getResultTable(), FXSEL(SEL_COMMAND, LibraryWindow::ID_TABLE_RETURN), nullptr);
  EXPECT_EQ(f.player.paths(), (std::vector<std::string>{song(5)}));
  EXPECT_FALSE(w->shown());
}

TEST_F(LibraryActionsTest, AddToPlaylistAppendsAndStaysOpen) {
  WindowFixture f({music});
  LibraryWindow* w = f.window;
  Playback& playback = *f.player.playback;
  playback.addPaths({song(0)}, 0);
  playback.togglePause();
  w->show(PLACEMENT_SCREEN);
  w->getResultTable()->selectRange(4, 5, 0, 5);
  w->handle(w, FXSEL(SEL_COMMAND, LibraryWindow::ID_ADD_TO_PLAYLIST), nullptr);
  EXPECT_EQ(f.player.paths(), (std::vector<std::string>{song(0), song(4), song(5)}));
  EXPECT_EQ(playback.loadedTrack().index, 0) << "what plays goes on";
  EXPECT_EQ(playback.state(), PlayState::Playing);
  EXPECT_FALSE(w->getResultTable()->isAnythingSelected());
  EXPECT_TRUE(w->shown());
  w->handle(w, FXSEL(SEL_COMMAND, LibraryWindow::ID_ADD_TO_PLAYLIST), nullptr);
  EXPECT_EQ(f.player.paths().size(), 3u) << "nothing selected: nothing added";
}

TEST_F(LibraryActionsTest, OpenFolderStartsXdgOpenWithoutAShell) {
  // A stand-in xdg-open first on PATH records its arguments.
  const std::string bin = testing_support::makeTempFolder("bin");
  const std::string record = bin + "/args.txt";
  testing_support::writeFile(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " + record + "\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  const std::string oldPath = std::getenv("PATH");
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

  freshLibrary();
  insertTracks({makeTrack("/music/it's $(odd); name", "a.mp3", "Odd", "X")});
  WindowFixture f({"/music"});
  f.window->getResultTable()->selectRow(0);
  f.window->handle(f.window, FXSEL(SEL_COMMAND, LibraryWindow::ID_OPEN_FOLDER), nullptr);
  EXPECT_TRUE(runUntil([&] { return !testing_support::readFile(record).empty(); }, 5000));
  EXPECT_EQ(testing_support::readFile(record), "[/music/it's $(odd); name]\n");
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(LibraryActionsTest, RightClickSelectionRules) {
  WindowFixture f({music});
  LibraryWindow* w = f.window;
  w->show(PLACEMENT_SCREEN);
  settle();
  FXCustomTable* table = w->getResultTable();

  // Outside the selection: just that row, and "Open Folder" is offered.
  table->selectRange(0, 2, 0, 5);
  rightClick(table, 4);
  EXPECT_EQ(table->getSelStartRow(), 4);
  EXPECT_EQ(table->getSelEndRow(), 4);
  ASSERT_NE(w->getContextMenu(), nullptr);
  EXPECT_TRUE(w->getContextMenu()->shown());
  EXPECT_TRUE(openFolderShown(w));
  closeMenu(w);

  // Inside a multi-row selection: kept, and no "Open Folder".
  table->selectRange(1, 3, 0, 5);
  rightClick(table, 2);
  EXPECT_EQ(table->getSelStartRow(), 1);
  EXPECT_EQ(table->getSelEndRow(), 3);
  EXPECT_TRUE(w->getContextMenu()->shown());
  EXPECT_FALSE(openFolderShown(w));
  closeMenu(w);

  // Below the last row: selection unchanged, the menu for the rows selected.
  rightClick(table, 99);
  EXPECT_EQ(table->getSelStartRow(), 1);
  EXPECT_TRUE(w->getContextMenu()->shown());
  closeMenu(w);

  // Dragging instead of clicking opens no menu; nothing selected, no menu.
  rightClick(table, 99, true);
  EXPECT_FALSE(w->getContextMenu()->shown());
  table->killSelection();
  rightClick(table, 99);
  EXPECT_FALSE(w->getContextMenu()->shown());
  EXPECT_FALSE(table->isAnythingSelected());
}

TEST_F(LibraryActionsTest, KeysInTheTableReachTheSearchField) {
  WindowFixture f({music});
  LibraryWindow* w = f.window;
  w->show(PLACEMENT_SCREEN);
  settle();
  FXCustomTable* table = w->getResultTable();
  const std::string id = std::to_string(w->id());
  xdotool({"windowfocus", "--sync", id});

  // A printable key: selection cleared, the letter becomes the search text,
  // and the search runs after the delay.
  table->setFocus();
  table->selectRow(2);
  settle();
  xdotool({"key", "--clearmodifiers", "s"});
  EXPECT_FALSE(table->isAnythingSelected());
  EXPECT_TRUE(w->getSearchField()->hasFocus());
  EXPECT_STREQ(w->getSearchField()->getText().text(), "s");
  EXPECT_EQ(w->getSearchField()->getCursorPos(), 1);
  EXPECT_TRUE(runUntil([&] { return f.status() == "Found 6 tracks."; }, 3000)) << f.status();
  xdotool({"type", "ong 4"});
  EXPECT_TRUE(runUntil([&] { return f.status() == "Found one track."; }, 3000)) << f.status();

  // Ctrl+F and Tab give the field the focus with its text selected.
  for (const char* key : {"ctrl+f", "Tab"}) {
    table->setFocus();
    settle();
    xdotool({"key", "--clearmodifiers", key});
    EXPECT_TRUE(w->getSearchField()->hasFocus()) << key;
    EXPECT_TRUE(w->getSearchField()->isPosSelected(0)) << key;
  }

  // Return in the table plays the selected rows.
  table->setFocus();
  table->selectRow(0);
  settle();
  xdotool({"key", "--clearmodifiers", "Return"});
  EXPECT_EQ(f.player.paths().size(), 1u);
  EXPECT_EQ(f.player.playback->state(), PlayState::Playing);
  EXPECT_FALSE(w->shown());
}
