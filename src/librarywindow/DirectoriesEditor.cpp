// The "Edit Directories" dialog: the library folders in a list, added with
// the folder picker and removed one at a time; an accepted change replaces
// the library folders and rebuilds the library.

#include "LibraryWindow.h"

#include "base/Settings.h"
#include "platform/DataPaths.h"

using namespace FX;

void LibraryWindow::buildDirectoriesDialog() {
  directoriesDialog = new FXDialogBox(this, "Edit Directories", DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  auto* outer = new FXVerticalFrame(directoriesDialog, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 10, 10, 5, 5, 0, 0);
  auto* inner = new FXVerticalFrame(outer, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 10, 10, 2, 5, 0, 0);
  auto* listFrame =
      new FXVerticalFrame(inner, FRAME_GROOVE | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4);
  directoriesList = new FXList(listFrame, nullptr, 0, LIST_SINGLESELECT | LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0, 0,
                               480, 200);
  directoriesList->setFont(listFont);
  auto* listButtons = new FXHorizontalFrame(inner, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 5, 5, 4, 4);
  auto* add = new FXButton(listButtons, "Add new", nullptr, this, ID_ADD_DIRECTORY, BUTTON_NORMAL, 0, 0, 0, 0, 8, 8,
                           2, 2);
  add->setTipText("Add a new Directory");
  auto* remove = new FXButton(listButtons, "Remove selected", nullptr, this, ID_REMOVE_DIRECTORY, BUTTON_NORMAL, 0, 0,
                              0, 0, 8, 8, 2, 2);
  remove->setTipText("Remove selected Directories");
  new FXHorizontalSeparator(outer, SEPARATOR_GROOVE | LAYOUT_FILL_X);
  auto* bottom = new FXHorizontalFrame(outer, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 5, 5, 4, 4);
  new FXButton(bottom, "&Accept", nullptr, this, ID_ACCEPT_DIRECTORIES,
               BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0, 32, 32, 2, 2);
  new FXButton(bottom, "&Cancel", nullptr, directoriesDialog, FXDialogBox::ID_CANCEL,
               FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0, 32, 32, 2, 2);
  directoriesDialog->create();
}

long LibraryWindow::onCmdDirectories(FXObject*, FXSelector, void*) {
  if (!directoriesDialog) buildDirectoriesDialog();
  directoriesList->clearItems(FALSE);
  for (const FXString& folder : libraryDirs) directoriesList->appendItem(folder, nullptr, nullptr, FALSE);
  directoriesChanged = false;
  directoriesDialog->execute(PLACEMENT_SCREEN);
  return 1;
}

// The editor's three buttons act only while the editor exists.
long LibraryWindow::onCmdAddDirectory(FXObject*, FXSelector, void*) {
  if (!directoriesDialog) return 1;
  FXDirDialog picker(directoriesDialog, "Select folder");
  // Where the other dialogs start: the folder picked last, else the user's
  // music folder, else home (never the program's folder).
  picker.setDirectory(lastPickedDirectory.empty() ? FXString(musicFolder().c_str()) : lastPickedDirectory);
  if (!picker.execute(PLACEMENT_OWNER)) return 1;  // cancelled: nothing added
  const FXString folder = picker.getDirectory();
  lastPickedDirectory = folder;
  if (folder.empty() || !FXStat::isDirectory(folder)) {
    FXMessageBox::error(this, MBOX_OK, "Error", "Windows says something is wrong with the directory you picked, sorry.");
    return 1;
  }
  // The settings file keeps each folder on one line of limited length.
  if (!fitsSettingsFile(std::string(folder.text(), folder.length()))) {
    FXMessageBox::error(this, MBOX_OK, "Error",
                        "This folder cannot be kept in the library's list: its name holds a tab or a line break, "
                        "or is longer than %d bytes.",
                        kMaxSettingsFolderLength);
    return 1;
  }
  directoriesList->appendItem(folder, nullptr, nullptr, FALSE);
  directoriesChanged = true;
  return 1;
}

long LibraryWindow::onCmdRemoveDirectory(FXObject*, FXSelector, void*) {
  if (!directoriesDialog) return 1;
  const FXint current = directoriesList->getCurrentItem();
  if (current < 0) return 1;
  directoriesList->removeItem(current, FALSE);
  directoriesChanged = true;
  return 1;
}

long LibraryWindow::onCmdAcceptDirectories(FXObject*, FXSelector, void*) {
  if (!directoriesDialog) return 1;
  directoriesDialog->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
  if (!directoriesChanged) return 1;
  libraryDirs.clear();
  for (FXint i = 0; i < directoriesList->getNumItems(); ++i) libraryDirs.push_back(directoriesList->getItemText(i));
  foldersUnknown = false;  // the user has set them
  if (libraryDirs.empty()) emptyLibrary();
  else rescan();
  return 1;
}
