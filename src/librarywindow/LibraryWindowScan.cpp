// Rebuilding the library: the scanner thread started from the folders, its
// progress polled once a second, and the search that follows its end.

#include "LibraryWindow.h"

#include "library/DBHandler.h"
#include "library/DirectoryThread.h"
#include "librarywindow/LibraryChoices.h"

using namespace FX;

namespace {

constexpr int kScanPollMs = 1000;

}  // namespace

void LibraryWindow::rescan() {
  // Unknown folders are no reason to empty the library.
  if (scanning || foldersUnknown) return;
  scanning = true;
  disableControls();
  if (libraryDirs.empty()) {
    clearTable();
    resultTable->update();
    showStatus("No tracks listed.");
    database->clearLibrary();
    scanning = false;
    directoriesButton->enable();
    return;
  }
  for (const FXString& folder : libraryDirs) scanner->directories.push_back(folder);
  if (!scanner->start()) {
    // No thread: nothing will scan, so the window must not wait for one.
    scanner->directories.clear();
    finishScan();
    return;
  }
  getApp()->addTimeout(this, ID_SCAN_TIMER, kScanPollMs);
}

long LibraryWindow::onScanTimeout(FXObject*, FXSelector, void*) {
  if (scanner->running.load()) {
    showStatus(FXStringFormat("Processing: %d tracks done.", scanner->processed.load()));
    getApp()->addTimeout(this, ID_SCAN_TIMER, kScanPollMs);
    return 1;
  }
  scanner->join();
  finishScan();
  return 1;
}

void LibraryWindow::finishScan() {
  showStatus(FXString::null);
  scanning = false;  // before the search, which a running scan would defer
  handle(this, FXSEL(SEL_COMMAND, ID_SEARCH), nullptr);
  const FXString skipped = librarychoices::skippedText(scanner->skippedFolders);
  if (!skipped.empty()) showStatus(statusLabel->getText() + skipped);
  enableControls();
}

long LibraryWindow::onCmdRefresh(FXObject*, FXSelector, void*) {
  if (!scanning) rescan();
  return 1;
}
