// What the user does with the listed tracks: play them, append them, open
// their folder (the context menu and the table's keys), and the keys that
// take the focus to the search field.

#include "LibraryWindow.h"

#include "playback/Playback.h"
#include "librarywindow/LibraryChoices.h"

using namespace FX;

std::vector<std::string> LibraryWindow::selectedPaths() const {
  std::vector<std::string> paths;
  const FXint rowCount = static_cast<FXint>(rowPaths.size());
  for (FXint row : librarychoices::selectedRows(resultTable->getSelStartRow(), resultTable->getSelEndRow(), rowCount)) {
    paths.emplace_back(rowPaths[row].text());
  }
  return paths;
}

void LibraryWindow::deselectAll() {
  resultTable->handle(this, FXSEL(SEL_COMMAND, FXCustomTable::ID_DESELECT_ALL), nullptr);
}

long LibraryWindow::onCmdPlayTracks(FXObject*, FXSelector, void*) {
  const std::vector<std::string> paths = selectedPaths();
  if (!paths.empty()) playback->playPaths(paths);
  deselectAll();
  hide();
  return 1;
}

long LibraryWindow::onCmdAddToPlaylist(FXObject*, FXSelector, void*) {
  const std::vector<std::string> paths = selectedPaths();
  if (!paths.empty()) playback->addPaths(paths, -1);
  deselectAll();
  return 1;
}

long LibraryWindow::onCmdOpenFolder(FXObject*, FXSelector, void*) {
  const std::vector<std::string> paths = selectedPaths();
  if (paths.empty()) return 1;
  folderOpener.open(FXPath::directory(paths.front().c_str()).text());  // the launcher's result is not reported
  return 1;
}

long LibraryWindow::onTableRightPress(FXObject*, FXSelector, void* data) {
  const auto* event = static_cast<const FXEvent*>(data);
  rightPressed = true;
  const FXint row = resultTable->rowAtY(event->win_y);
  const FXint column = resultTable->colAtX(event->win_x);
  if (row < 0 || row >= resultTable->getNumRows() || column < 0 || column >= resultTable->getNumColumns()) {
    return 0;  // below the rows: the table scrolls by dragging
  }
  resultTable->setCurrentItem(row, column, TRUE);
  if (row < resultTable->getSelStartRow() || row > resultTable->getSelEndRow()) {
    resultTable->killSelection(TRUE);
    resultTable->setAnchorItem(row, column);
    resultTable->selectRow(row, FALSE);
  }
  return 1;
}

void LibraryWindow::buildContextMenu() {
  contextMenu = new FXMenuPane(this);
  auto* play = new FXMenuCommand(contextMenu, "Play tracks", nullptr, this, ID_PLAY_TRACKS);
  auto* add = new FXMenuCommand(contextMenu, "Add to playlist", nullptr, this, ID_ADD_TO_PLAYLIST);
  openFolderEntry = new FXMenuCommand(contextMenu, "Open Folder", nullptr, this, ID_OPEN_FOLDER);
  for (FXMenuCommand* entry : {play, add, openFolderEntry}) entry->setBackColor(FXRGB(255, 255, 255));
  contextMenu->create();
}

long LibraryWindow::onTableRightRelease(FXObject*, FXSelector, void* data) {
  const auto* event = static_cast<const FXEvent*>(data);
  if (!rightPressed) return 0;
  rightPressed = false;
  if (!contextMenu) buildContextMenu();
  if (event->moved) return 0;
  const FXint first = resultTable->getSelStartRow();
  if (first < 0) return 1;
  if (first == resultTable->getSelEndRow()) {
    openFolderEntry->show();
  } else {
    openFolderEntry->hide();
  }
  contextMenu->popup(nullptr, event->root_x, event->root_y);
  return 1;
}

// While a scan runs the search field is disabled: the keys then leave it alone.
long LibraryWindow::onCmdFocusSearch(FXObject*, FXSelector, void*) {
  if (!searchField->isEnabled()) return 1;
  searchField->setFocus();
  searchField->selectAll();
  return 1;
}

long LibraryWindow::onCmdTypeAhead(FXObject*, FXSelector, void* data) {
  const auto* event = static_cast<const FXEvent*>(data);
  if (!searchField->isEnabled()) return 1;
  searchField->setFocus();
  searchField->setText(event ? event->text : FXString::null);
  // After the typed character: one byte for ASCII, more for any other letter.
  searchField->setCursorPos(searchField->getText().length());
  return 1;
}
