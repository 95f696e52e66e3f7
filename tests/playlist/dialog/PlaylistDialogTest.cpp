// The playlist window itself: layout, totals, editing, removal, keys,
// closing, the minimum size and the file dialogs.

#include "DialogHarness.h"
#include "TestSupport.h"
#include "widgets/FileDialogs.h"
#include "playlistwindow/PlayListItem.h"
#include "playlist/PlaylistFiles.h"
#include "widgets/BriselButton.h"
#include "widgets/BriselFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace FX;
using namespace dialog_harness;

namespace {

// Appends entries "Entry i" with the given lengths, backed by empty files so
// that the calculation never drops them as vanished, and extends the play
// order as the player does.
void addPlainEntries(PlayerWithDialog& p, const std::vector<int>& lengths) {
  const std::string folder = testing_support::makeTempFolder("plain");
  for (size_t i = 0; i < lengths.size(); ++i) {
    const std::string path = folder + "/e" + std::to_string(i) + ".mp3";
    testing_support::writeFile(path, "");
    p.model->append(FXStringFormat("Entry %d", static_cast<int>(i)), lengths[i], path.c_str());
  }
  p.model->order().appendRange(static_cast<int>(lengths.size()), -1);
}

std::string text(const FXString& value) { return value.text(); }

std::vector<std::string> labels(const PlayList* list) {
  std::vector<std::string> result;
  for (FXint i = 0; i < list->getNumItems(); ++i) result.push_back(list->getItemText(i).text());
  return result;
}

FXint markedEntry(const PlayList* list) {
  for (FXint i = 0; i < list->getNumItems(); ++i) {
    if (list->getTrack(i)->isPlaying()) return i;
  }
  return -1;
}

void showDialog(PlayerWithDialog& p) {
  p.dialog->show(PLACEMENT_SCREEN);
  settle();
}

}  // namespace

TEST(PlaylistDialogWindow, IsBuiltHiddenWithListTotalAndFiveButtons) {
  PlayerWithDialog p;
  EXPECT_FALSE(p.dialog->shown());
  EXPECT_EQ(text(p.dialog->getTitle()), "Playlist");
  EXPECT_EQ(p.dialog->getWidth(), 250);
  EXPECT_EQ(p.dialog->getHeight(), 275);
  EXPECT_EQ(p.dialog->getDecorations() & (DECOR_TITLE | DECOR_BORDER | DECOR_CLOSE | DECOR_RESIZE),
            static_cast<FXuint>(DECOR_TITLE | DECOR_BORDER | DECOR_CLOSE | DECOR_RESIZE));
  EXPECT_EQ(text(p.dialog->getTotalLabel()->getText()), "Total...");
  EXPECT_EQ(p.dialog->getTotalLabel()->getTextColor(), skin().color1);
  EXPECT_EQ(p.dialog->getTotalLabel()->getBackColor(), skin().colorBack1);

  auto* bar = dynamic_cast<BriselHorizontalFrame*>(p.dialog->getTotalLabel()->getNext()->getNext());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getBackImage(), skin().gradient);
  const struct {
    const char* tip;
    FXSelector message;
  } expected[] = {
      {"\tMove item up (-)", PlaylistDialog::ID_ENTRY_UP},
      {"\tMove item down (+)", PlaylistDialog::ID_ENTRY_DOWN},
      {"\tRemove all items ('Del' removes single item)", PlaylistDialog::ID_CLEAR_LIST},
      {"\tAdd files to playlist", PlaylistDialog::ID_ADD_FILES},
      {"\tSave this playlist", PlaylistDialog::ID_SAVE_LIST},
  };
  FXWindow* child = bar->getFirst();
  for (const auto& button : expected) {
    auto* made = dynamic_cast<BriselButton*>(child);
    ASSERT_NE(made, nullptr) << button.tip;
    EXPECT_EQ("\t" + text(made->getTipText()), button.tip);
    EXPECT_EQ(made->getSelector(), button.message);
    EXPECT_EQ(made->getTarget(), p.dialog);
    child = child->getNext();
  }
  EXPECT_EQ(child, nullptr);
}

TEST(PlaylistDialogWindow, TotalCountsOnlyPositiveLengths) {
  const struct {
    std::vector<int> lengths;
    const char* text;
  } cases[] = {
      {{}, "0 Item(s) - 0:00"},
      {{100, -1, 65}, "3 Item(s) - 2:45"},
      {{3600, 60}, "2 Item(s) - 1:01:00"},
      {{3599, 60}, "2 Item(s) - 60:59"},
      {{0, 0}, "2 Item(s) - 0:00"},
  };
  for (const auto& c : cases) {
    PlayerWithDialog p;
    addPlainEntries(p, c.lengths);
    p.dialog->updateTotal();
    EXPECT_EQ(text(p.dialog->getTotalLabel()->getText()), c.text);
  }
}

TEST(PlaylistDialogWindow, MovesTheCurrentEntryButNotAtTheEnds) {
  using D = PlaylistDialog;
  const struct {
    FXint current;
    FXSelector command;
    std::vector<std::string> order;
    FXint newCurrent;
    FXint measuringAfter;  // from 3: back to the first row a move touched
  } cases[] = {
      {2, D::ID_ENTRY_UP, {"Entry 0", "Entry 2", "Entry 1", "Entry 3"}, 1, 1},
      {1, D::ID_ENTRY_DOWN, {"Entry 0", "Entry 2", "Entry 1", "Entry 3"}, 2, 1},
      {0, D::ID_ENTRY_UP, {"Entry 0", "Entry 1", "Entry 2", "Entry 3"}, 0, 3},
      {3, D::ID_ENTRY_DOWN, {"Entry 0", "Entry 1", "Entry 2", "Entry 3"}, 3, 3},
      {-1, D::ID_ENTRY_UP, {"Entry 0", "Entry 1", "Entry 2", "Entry 3"}, -1, 3},
      {-1, D::ID_ENTRY_DOWN, {"Entry 0", "Entry 1", "Entry 2", "Entry 3"}, -1, 3},
      {-1, D::ID_REMOVE_ENTRY, {"Entry 0", "Entry 1", "Entry 2", "Entry 3"}, -1, 3},
  };
  for (const auto& c : cases) {
    PlayerWithDialog p;
    addPlainEntries(p, {10, 20, 30, 40});
    p.model->setPlaying(2);
    p.list->setCurrentItem(c.current);
    p.model->setMeasuringPosition(3);
    const std::vector<int> orderBefore = p.model->order().entries();
    p.dialog->handle(p.list, FXSEL(SEL_COMMAND, c.command), nullptr);
    SCOPED_TRACE(testing::Message() << "current " << c.current << " command " << c.command);
    EXPECT_EQ(labels(p.list), c.order);
    EXPECT_EQ(p.list->getCurrentItem(), c.newCurrent);
    EXPECT_EQ(p.model->order().entries(), orderBefore);
    EXPECT_EQ(p.model->measuringPosition(), c.measuringAfter);
    // The playing mark and its cache travel with the entry.
    EXPECT_EQ(text(p.list->getItemText(p.model->cachedPlayingIndex())), "Entry 2");
    EXPECT_EQ(markedEntry(p.list), p.model->cachedPlayingIndex());
  }
}

TEST(PlaylistDialogWindow, RemovingKeepsPlayingIndexOrderAndTotalInStep) {
  const struct {
    FXint playing;
    FXint removed;
    FXint cachedAfter;
    const char* markedAfter;  // label of the marked entry, "" for none
  } cases[] = {
      {4, 4, 3, ""},         // the playing entry: the cache names the one before, nothing marked
      {2, 4, 2, "Entry 2"},  // after the playing one: unchanged
      {4, 1, 3, "Entry 4"},  // before it: the cache follows the entry
      {0, 0, -1, ""},        // the first and playing entry: none plays, so "next" starts at the new first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "playing " << c.playing << " removed " << c.removed);
    PlayerWithDialog p;
    addPlainEntries(p, {10, 20, 30, 40, 50, 60});
    p.model->setPlaying(c.playing);
    p.model->setMeasuringPosition(3);
    p.dialog->removeEntry(c.removed);
    EXPECT_EQ(p.model->count(), 5);
    EXPECT_EQ(p.model->measuringPosition(), 2);  // one step back: never past an entry left unmeasured
    EXPECT_EQ(p.model->cachedPlayingIndex(), c.cachedAfter);
    const FXint marked = markedEntry(p.list);
    EXPECT_EQ(marked < 0 ? std::string() : std::string(p.list->getItemText(marked).text()), c.markedAfter);
    std::vector<int> order = p.model->order().entries();
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    const int total = 210 - 10 * (c.removed + 1);
    EXPECT_EQ(text(p.dialog->getTotalLabel()->getText()),
              text(FXStringFormat("5 Item(s) - %d:%02d", total / 60, total % 60)));
  }
}

TEST(PlaylistDialogWindow, ClosingHidesAndShowingAgainShowsTheSameList) {
  PlayerWithDialog p;
  addPlainEntries(p, {10, 20});
  showDialog(p);
  ASSERT_TRUE(p.dialog->shown());
  p.dialog->handle(p.dialog, FXSEL(SEL_CLOSE, 0), nullptr);
  settle();
  EXPECT_FALSE(p.dialog->shown());
  EXPECT_EQ(labels(p.list), (std::vector<std::string>{"Entry 0", "Entry 1"}));
  showDialog(p);
  EXPECT_TRUE(p.dialog->shown());
  EXPECT_EQ(labels(p.list), (std::vector<std::string>{"Entry 0", "Entry 1"}));
}

TEST(PlaylistDialogWindow, SnapsBackToTheMinimumSizeOnRepaint) {
  PlayerWithDialog p;
  showDialog(p);
  const struct {
    FXint width, height, expectedWidth, expectedHeight;
  } cases[] = {{150, 80, 200, 100}, {300, 60, 300, 100}, {120, 240, 200, 240}, {260, 180, 260, 180}};
  for (const auto& c : cases) {
    p.dialog->resize(c.width, c.height);
    p.dialog->update();
    settle();
    EXPECT_EQ(p.dialog->getWidth(), c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(p.dialog->getHeight(), c.expectedHeight) << c.width << "x" << c.height;
  }
}

TEST(PlaylistDialogWindow, RemoveAllEmptiesListOrderAndTotalAndUnloadsTheTrack) {
  PlayerWithDialog p;
  addPlainEntries(p, {10, 20, 30});
  p.model->setPlaying(1);
  p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, PlaylistDialog::ID_CLEAR_LIST), nullptr);
  EXPECT_EQ(p.model->count(), 0);
  EXPECT_EQ(p.model->cachedPlayingIndex(), -1);
  EXPECT_EQ(p.model->order().size(), 0);
  EXPECT_EQ(text(p.dialog->getTotalLabel()->getText()), "0 Item(s) - 0:00");
  EXPECT_EQ(p.model->measuringPosition(), 0);
  EXPECT_FALSE(p.player->playback->loadedTrack().loaded);
}

TEST(PlaylistDialogWindow, RemoveAllUnloadsALoadedTrack) {
  PlayerWithDialog p;
  p.player->addFiles({testing_support::fixturePath("tone-440.wav")}, 0);
  ASSERT_TRUE(p.player->playback->hasLoadedTrack());
  p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, PlaylistDialog::ID_CLEAR_LIST), nullptr);
  EXPECT_FALSE(p.player->playback->hasLoadedTrack());
  EXPECT_EQ(p.model->count(), 0);
}

TEST(PlaylistDialogWindow, DoubleClickPlaysTheEntry) {
  PlayerWithDialog p;
  p.player->addFiles({testing_support::fixturePath("tone-440.wav"), testing_support::fixturePath("tone-587.mp3"),
                      testing_support::fixturePath("tone-698.ogg")},
                     -1);
  showDialog(p);
  const FXint x = 20;
  const FXint rowHeight = p.list->getTrack(0)->getHeight(p.list);
  const FXint y = rowHeight + rowHeight / 2;  // the second row
  ASSERT_EQ(p.list->getItemAt(x, y), 1);
  const std::vector<std::string> at = screenPoint(p.list, x, y);
  xdotool({"mousemove", at[0], at[1]});
  xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_EQ(p.player->playback->state(), PlayState::Playing);
  EXPECT_EQ(p.player->playback->loadedTrack().index, 1);
  EXPECT_EQ(p.model->cachedPlayingIndex(), 1);
  EXPECT_EQ(markedEntry(p.list), 1);
}

// Keys are released over the dialog through the X server, as a user types.
TEST(PlaylistDialogWindow, KeysEditTheList) {
  const struct {
    const char* key;
    std::vector<std::string> order;  // after the key, with "Entry 1" current beforehand
  } cases[] = {
      {"Delete", {"Entry 0", "Entry 2"}},
      {"equal", {"Entry 0", "Entry 2", "Entry 1"}},
      {"KP_Add", {"Entry 0", "Entry 2", "Entry 1"}},
      {"minus", {"Entry 1", "Entry 0", "Entry 2"}},
      {"KP_Subtract", {"Entry 1", "Entry 0", "Entry 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    PlayerWithDialog p;
    addPlainEntries(p, {10, 20, 30});
    showDialog(p);
    p.list->setCurrentItem(1);
    const std::vector<std::string> at = screenPoint(p.dialog, 100, 100);
    xdotool({"mousemove", at[0], at[1]});
    xdotool({"windowfocus", "--sync", std::to_string(p.dialog->id())});
    xdotool({"key", c.key});
    EXPECT_EQ(labels(p.list), c.order);
  }
}

// The transport keys drive playback, the rest reach the main window; entry
// 1 of three tones is loaded (and playing where the case says) beforehand.
TEST(PlaylistDialogWindow, KeysReachPlaybackAndTheMainWindow) {
  const struct {
    const char* key;
    bool playing;                        // started before the key
    int entry;                           // the loaded entry afterwards
    PlayState state;                     // afterwards
    std::vector<std::string> hostCalls;  // what the main window was asked
  } cases[] = {
      {"z", true, 0, PlayState::Playing, {}},
      {"x", true, 2, PlayState::Playing, {}},
      {"c", false, 1, PlayState::Playing, {}},
      {"c", true, 1, PlayState::Paused, {}},
      {"v", true, 1, PlayState::Stopped, {}},
      {"alt+l", false, 1, PlayState::Stopped, {"load files"}},
      {"alt+e", false, 1, PlayState::Stopped, {}},
      {"alt+F4", false, 1, PlayState::Stopped, {"close"}},
  };
  const std::vector<std::string> tones = {testing_support::fixturePath("tone-440.wav"),
                                          testing_support::fixturePath("tone-587.mp3"),
                                          testing_support::fixturePath("tone-698.ogg")};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.playing ? " while playing" : ""));
    PlayerWithDialog p;
    p.player->addFiles(tones, 1);
    if (c.playing) p.player->playback->togglePause();
    showDialog(p);
    const std::vector<std::string> at = screenPoint(p.dialog, 100, 100);
    xdotool({"mousemove", at[0], at[1]});
    xdotool({"windowfocus", "--sync", std::to_string(p.dialog->id())});
    xdotool({"key", c.key});
    EXPECT_EQ(p.player->playback->loadedTrack().index, c.entry);
    EXPECT_EQ(p.player->playback->state(), c.state);
    EXPECT_EQ(p.player->hostCalls, c.hostCalls);
    EXPECT_TRUE(p.dialog->shown());
  }
}

TEST(PlaylistDialogWindow, FileDialogsShareTheOneOpenFlag) {
  PlayerWithDialog p;
  ModalWatcher watcher(&p.player->dialogs.open);
  const std::vector<FXSelector> commands = {PlaylistDialog::ID_ADD_FILES, PlaylistDialog::ID_SAVE_LIST};

  // While the player's dialog is open, neither button opens another.
  p.player->dialogs.open = true;
  for (FXSelector command : commands) p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, command), nullptr);
  runUntil([] { return false; }, 200);
  EXPECT_TRUE(watcher.fileDialogTitles.empty());
  p.player->dialogs.open = false;

  // Otherwise each opens its dialog with the flag set; cancelling adds and
  // writes nothing and clears the flag.
  for (FXSelector command : commands) p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, command), nullptr);
  EXPECT_EQ(watcher.fileDialogTitles, (std::vector<std::string>{"Add Files to List", "Save List"}));
  EXPECT_EQ(watcher.flagWhileOpen, (std::vector<bool>{true, true}));
  EXPECT_FALSE(p.player->dialogs.open);
  EXPECT_EQ(p.model->count(), 0);
}

// "Save List" replaces a playlist as a whole or not at all: a save that
// cannot be written (no write permission, a full disk, stood in for by a
// file-size limit) shows why and leaves the old file as it was.
TEST(PlaylistDialogWindow, FailedSaveListShowsWhyAndKeepsTheOldFile) {
  const std::string oldList = "#EXTM3U\n/music/old.mp3\n";
  const struct {
    const char* name;
    bool needsNonRoot;  // permissions do not stop root
    bool lockFolder;    // else: the file-size limit
    const char* reason;
  } cases[] = {
      {"a full disk", false, false, "File too large"},
      {"a folder without write permission", true, true, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && getuid() == 0) continue;
    const std::string folder = testing_support::makeTempFolder("savelist");
    const std::string path = folder + "/list.m3u";
    testing_support::writeFile(path, oldList);
    PlayerWithDialog p;
    addPlainEntries(p, std::vector<int>(50, 100));  // far more text than the limit lets through
    ModalWatcher watcher;
    watcher.fileToChoose = path.c_str();
    if (c.lockFolder) chmod(folder.c_str(), 0555);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    if (!c.lockFolder) {
      const rlimit limit{64, saved.rlim_max};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, PlaylistDialog::ID_SAVE_LIST), nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    chmod(folder.c_str(), 0755);
    ASSERT_EQ(watcher.boxTexts.size(), 2u) << "the replace question, then the failure";
    EXPECT_EQ(watcher.boxTexts[1], "Error|Could not save the playlist to " + path + ": " + c.reason);
    EXPECT_EQ(testing_support::readFile(path), oldList);
    EXPECT_FALSE(p.player->dialogs.open);
  }
}

// The same dialog, writing: the whole list, replacing the old file.
TEST(PlaylistDialogWindow, SaveListReplacesTheFile) {
  const std::string path = testing_support::makeTempFolder("savelist") + "/list.m3u";
  testing_support::writeFile(path, "#EXTM3U\n/music/old.mp3\n");
  PlayerWithDialog p;
  addPlainEntries(p, {100, 200});
  ModalWatcher watcher;
  watcher.fileToChoose = path.c_str();
  p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, PlaylistDialog::ID_SAVE_LIST), nullptr);
  EXPECT_EQ(watcher.boxTexts.size(), 1u) << "only the replace question";
  EXPECT_EQ(testing_support::readFile(path), playlistFileText(*p.model));
  EXPECT_NE(playlistFileText(*p.model).find("#EXTINF:200,Entry 1\n"), std::string::npos);
}

// A path typed into the file dialog's name field and taken with Return: a
// file is added, and so is a folder (with what it holds), instead of the
// dialog only moving into it.
TEST(PlaylistDialogWindow, AddFilesTakesATypedFileOrFolder) {
  const std::string folder = testing_support::makeTempFolder("typed");
  const std::string album = folder + "/album";
  ASSERT_EQ(mkdir(album.c_str(), 0755), 0);
  ASSERT_TRUE(testing_support::writeFile(album + "/one.mp3", "x"));
  ASSERT_TRUE(testing_support::writeFile(album + "/two.ogg", "x"));
  ASSERT_TRUE(testing_support::writeFile(folder + "/single.flac", "x"));
  const struct {
    std::string typed;
    int added;
  } cases[] = {{album, 2}, {folder + "/single.flac", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    PlayerWithDialog p;
    ModalWatcher watcher;
    watcher.fileToChoose = c.typed.c_str();
    watcher.typeIntoNameField = true;
    p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, PlaylistDialog::ID_ADD_FILES), nullptr);
    EXPECT_EQ(p.model->count(), c.added);
    p.dialog->stopLengthCalc();
  }
}
