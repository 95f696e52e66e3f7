// The "Edit Directories" dialog, run modally as the user meets it; a script
// answers the dialog and the folder picker from inside the modal loops.

#include "LibraryHarness.h"
#include "TestSupport.h"
#include "library/DBHandler.h"
#include "platform/DataPaths.h"

#include <gtest/gtest.h>

using namespace FX;
using namespace library_harness;
using Step = ModalScript::Step;

namespace {

// Each test starts from freshLibrary() and drives the editor through ModalScript steps. Every
// helper below builds a step that returns false without acting when the current modal window is
// not the one it expects.
class DirectoriesEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { freshLibrary(); }

  // Copies the editor list's item texts in display order; an empty list gives an empty vector.
  static std::vector<std::string> listed(LibraryWindow* w) {
    std::vector<std::string> items;
    for (FXint i = 0; i < w->getDirectoriesList()->getNumItems(); ++i) {
      items.emplace_back(w->getDirectoriesList()->getItemText(i).text());
    }
    return items;
  }

  // Steps that act once the editor is the modal window.
  static Step inEditor(LibraryWindow* w, std::function<void()> action) {
    // The step captures w and action by value, so it stays valid after the helper returns.
    // Comparing with getDirectoriesDialog() keeps an editor step from firing while the folder
    // picker is the modal window.
    return [w, action](FXWindow* modal) {
      if (!modal || modal != w->getDirectoriesDialog()) return false;
      action();
      return true;
    };
  }
  static Step send(LibraryWindow* w, FXSelector id) {
    // The command goes to the library window itself, not to the dialog, so the window's own
    // handler for id does the work.
    return inEditor(w, [w, id] { w->handle(w, FXSEL(SEL_COMMAND, id), nullptr); });
  }
  static Step cancel(LibraryWindow* w) {
    // ID_CANCEL goes to the dialog, which in FOX hides it and ends its modal loop; the edits made
    // in it are dropped, as CancelKeepsTheList checks.
    return inEditor(w, [w] { w->getDirectoriesDialog()->handle(w, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr); });
  }
  // Chooses `folder` in the folder picker once it is up.
  static Step pick(const std::string& folder) {
    return [folder](FXWindow* modal) {
      // Any modal window that is not an FXDirDialog, the editor included, leaves this step unused.
      auto* picker = dynamic_cast<FXDirDialog*>(modal);
      if (!picker) return false;
      EXPECT_STREQ(picker->getTitle().text(), "Select folder");
      // The folder is set straight into the picker and accepted, with no browsing; a folder that
      // does not exist is passed through the same way.
      picker->setDirectory(folder.c_str());
      picker->handle(picker, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
      return true;
    };
  }

  // Opens the editor and runs the script inside its modal loop.
  static ModalScript* runEditor(WindowFixture& f, std::vector<Step> steps) {
    // The script is created before the command because ID_DIRECTORIES runs the editor modally and
    // returns only after it closes. finished() then tells whether every step was used. The caller
    // owns the returned script.
    auto* script = new ModalScript(std::move(steps));
    f.window->handle(f.window, FXSEL(SEL_COMMAND, LibraryWindow::ID_DIRECTORIES), nullptr);
    EXPECT_TRUE(script->finished());
    return script;
  }
};

}  // namespace

TEST_F(DirectoriesEditorTest, AddTwiceRemoveFirstAndAccept) {
  const std::string music = fixtureFolder();
  WindowFixture f({"/music/old1", "/music/old2"});
  ASSERT_TRUE(f.waitForScan());
  LibraryWindow* w = f.window;
  std::vector<std::string> seen;
  // Remove with no item chosen takes the first folder. The same folder added twice appears twice
  // in the accepted list, as the expected directories below show.
  std::unique_ptr<ModalScript> script(runEditor(f, {
      inEditor(w, [&] { seen = listed(w); }),
      send(w, LibraryWindow::ID_REMOVE_DIRECTORY),  // nothing clicked: the first goes
      send(w, LibraryWindow::ID_ADD_DIRECTORY), pick(music),
      send(w, LibraryWindow::ID_ADD_DIRECTORY), pick(music),
      send(w, LibraryWindow::ID_ACCEPT_DIRECTORIES),
  }));
  // The list was read before any edit, so the editor opens with the saved folders in their order.
  EXPECT_EQ(seen, (std::vector<std::string>{"/music/old1", "/music/old2"}));
  EXPECT_FALSE(w->getDirectoriesDialog()->shown());
  EXPECT_EQ(w->getDirectories(), (std::vector<FXString>{"/music/old2", music.c_str(), music.c_str()}));
  EXPECT_TRUE(w->isScanning()) << "an accepted change rescans";
  ASSERT_TRUE(f.waitForScan());
  // /music/old2 is not available, so the rescan names it as skipped with its tracks kept, after
  // the 5 tracks found in the fixture folder.
  EXPECT_EQ(f.status(), "Found 5 tracks. Folder not available, its tracks were kept: /music/old2");
}

TEST_F(DirectoriesEditorTest, AcceptWithoutChangeDoesNotRescan) {
  WindowFixture f({"/music/a"});
  ASSERT_TRUE(f.waitForScan());
  // Accepting an unchanged list leaves the window idle and the folders as they were.
  std::unique_ptr<ModalScript> script(runEditor(f, {send(f.window, LibraryWindow::ID_ACCEPT_DIRECTORIES)}));
  EXPECT_FALSE(f.window->isScanning());
  EXPECT_EQ(f.window->getDirectories(), (std::vector<FXString>{"/music/a"}));

  // Adding and removing the same folder still counts as a change.
  const std::string music = fixtureFolder();
  script.reset(runEditor(f, {
      send(f.window, LibraryWindow::ID_ADD_DIRECTORY), pick(music),
      inEditor(f.window, [&] { f.window->getDirectoriesList()->setCurrentItem(1); }),
      send(f.window, LibraryWindow::ID_REMOVE_DIRECTORY),
      send(f.window, LibraryWindow::ID_ACCEPT_DIRECTORIES),
  }));
  // The list matches the saved one again, yet the accepted edit still starts a scan.
  EXPECT_TRUE(f.window->isScanning());
  ASSERT_TRUE(f.waitForScan());
}

TEST_F(DirectoriesEditorTest, CancelKeepsTheList) {
  WindowFixture f({"/music/a", "/music/b"});
  ASSERT_TRUE(f.waitForScan());
  LibraryWindow* w = f.window;
  const std::string music = fixtureFolder();
  // A remove, an add and a pick all happen before the cancel, so every kind of edit is shown to be
  // dropped.
  std::unique_ptr<ModalScript> script(runEditor(f, {
      send(w, LibraryWindow::ID_REMOVE_DIRECTORY), send(w, LibraryWindow::ID_ADD_DIRECTORY), pick(music), cancel(w)}));
  EXPECT_FALSE(w->isScanning());
  EXPECT_EQ(w->getDirectories(), (std::vector<FXString>{"/music/a", "/music/b"}));
  std::vector<std::string> reopened;
  // Reopening shows that the editor fills its list from the saved folders, not from the edits
  // cancelled before.
  script.reset(runEditor(f, {inEditor(w, [&] { reopened = listed(w); }), cancel(w)}));
  EXPECT_EQ(reopened, (std::vector<std::string>{"/music/a", "/music/b"}));
}

TEST_F(DirectoriesEditorTest, PickerCancelledOrNotAFolder) {
  WindowFixture f({"/music/a"});
  ASSERT_TRUE(f.waitForScan());
  LibraryWindow* w = f.window;
  // Cancels the folder picker; like pick, it returns false for any other modal window.
  const Step cancelPicker = [](FXWindow* modal) {
    auto* picker = dynamic_cast<FXDirDialog*>(modal);
    if (!picker) return false;
    picker->handle(picker, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
    return true;
  };
  std::vector<std::string> after;
  // A cancelled picker adds nothing. A picked folder that does not exist raises exactly one error
  // box and adds nothing either, so the list and the accept see no change.
  std::unique_ptr<ModalScript> script(runEditor(f, {
      send(w, LibraryWindow::ID_ADD_DIRECTORY), cancelPicker,
      send(w, LibraryWindow::ID_ADD_DIRECTORY), pick("/no/such/folder"),
      inEditor(w, [&] { after = listed(w); }),
      send(w, LibraryWindow::ID_ACCEPT_DIRECTORIES)}));
  EXPECT_EQ(after, (std::vector<std::string>{"/music/a"}));
  EXPECT_EQ(script->messageBoxes,
            (std::vector<std::string>{"Error|Windows says something is wrong with the directory you picked, sorry."}));
  EXPECT_FALSE(w->isScanning()) << "nothing changed";
}

TEST_F(DirectoriesEditorTest, RemovingEveryFolderEmptiesTheLibrary) {
  const std::string music = fixtureFolder();
  WindowFixture f({music});
  // rescan() and waitForScan() fill the library from the fixture folder, 5 tracks, before that
  // folder is removed.
  f.window->rescan();
  ASSERT_TRUE(f.waitForScan());
  ASSERT_EQ(f.status(), "Found 5 tracks.");
  LibraryWindow* w = f.window;
  std::unique_ptr<ModalScript> script(runEditor(f, {
      send(w, LibraryWindow::ID_REMOVE_DIRECTORY), send(w, LibraryWindow::ID_REMOVE_DIRECTORY),
      send(w, LibraryWindow::ID_ACCEPT_DIRECTORIES)}));
  EXPECT_TRUE(w->getDirectories().empty());
  EXPECT_EQ(w->getResultTable()->getNumRows(), 0);
  EXPECT_EQ(f.status(), "No tracks listed.");
  // Only the fifth of the six controls stays enabled once nothing is listed.
  EXPECT_EQ(f.enabledControls(), "000010");
  // Removing the last folder clears the database as well, not just the table.
  EXPECT_EQ(database().SelectAll(SearchOrder::Title, ResultLimit{})->size(), 0u);
}

// The settings could not be read, so the player knows no folders: the
// library is listed as it is, neither a stale database, an unfinished scan
// nor "R" empties it, until the user accepts folders in the editor.
TEST_F(DirectoriesEditorTest, UnknownFoldersWaitForTheEditor) {
  // Two tracks and an unfinished-scan mark are stored before the window exists.
  insertTracks({makeTrack("/music/a", "1.mp3", "Kept One", "A"), makeTrack("/music/a", "2.mp3", "Kept Two", "B")});
  ASSERT_TRUE(database().markScanUnfinished());
  WindowFixture f(std::vector<std::string>{}, false);
  LibraryWindow* w = f.window;
  // setFoldersUnknown() comes before f.create(), so the window is created already treating its
  // folders as unknown.
  w->setFoldersUnknown();
  f.create();
  EXPECT_FALSE(w->isScanning());
  EXPECT_EQ(f.status(), "Found 2 tracks.");
  EXPECT_EQ(f.enabledControls(), "111110") << "no \"R\" without folders";
  // ID_REFRESH is sent directly, bypassing the disabled "R" control, and still starts no scan and
  // removes no tracks.
  w->handle(w, FXSEL(SEL_COMMAND, LibraryWindow::ID_REFRESH), nullptr);
  EXPECT_FALSE(w->isScanning());
  EXPECT_EQ(database().SelectAll(SearchOrder::Title, ResultLimit{})->size(), 2u);
  EXPECT_TRUE(w->foldersAreUnknown());

  const std::string music = fixtureFolder();
  std::unique_ptr<ModalScript> script(
      runEditor(f, {send(w, LibraryWindow::ID_ADD_DIRECTORY), pick(music), send(w, LibraryWindow::ID_ACCEPT_DIRECTORIES)}));
  // Accepting folders in the editor is what clears the unknown state and lets the scan start.
  EXPECT_FALSE(w->foldersAreUnknown());
  EXPECT_TRUE(w->isScanning()) << "folders the user set are known";
  ASSERT_TRUE(f.waitForScan());
  EXPECT_EQ(f.status(), "Found 5 tracks.");
  EXPECT_EQ(f.enabledControls(), "111111");
}

// The folder picker starts in the user's music folder (home without one),
// never the program's folder, and then where the folder before was picked.
TEST_F(DirectoriesEditorTest, ThePickerStartsInTheMusicFolderThenWhereTheLastWasPicked) {
  const std::string music = fixtureFolder();
  WindowFixture f({"/music/old1"});
  ASSERT_TRUE(f.waitForScan());
  LibraryWindow* w = f.window;
  std::vector<std::string> starts;
  // The step records where the picker opened, then picks. The inner lambda holds starts by
  // reference, and starts outlives the script run.
  auto startThenPick = [&](const std::string& folder) -> Step {
    return [&starts, folder](FXWindow* modal) {
      auto* picker = dynamic_cast<FXDirDialog*>(modal);
      if (!picker) return false;
      std::string start = picker->getDirectory().text();
      while (start.size() > 1 && start.back() == '/') start.pop_back();
      starts.push_back(start);
      picker->setDirectory(folder.c_str());
      picker->handle(picker, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
      return true;
    };
  };
  std::unique_ptr<ModalScript> script(runEditor(f, {
      send(w, LibraryWindow::ID_ADD_DIRECTORY), startThenPick(music),
      send(w, LibraryWindow::ID_ADD_DIRECTORY), startThenPick(music),
      cancel(w),
  }));
  // The expected start is normalized the same way as the recorded ones.
  std::string expected = musicFolder();
  while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], expected) << "the music folder, else home";
  EXPECT_EQ(starts[1], music) << "where the folder before was picked";
}
