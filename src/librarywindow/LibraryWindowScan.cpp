// Rebuilding the library: the scan of the folders asked of the library
// service, its progress polled once a second, and the search that follows
// its end.

#include "LibraryWindow.h"

#include "base/Log.h"
#include "librarywindow/LibraryChoices.h"

using namespace FX;

namespace {

constexpr int kScanPollMs = 1000;

}  // namespace

void LibraryWindow::rescan() {
  // Unknown or absent folders are no reason to empty the library: only the
  // user's removing every folder does that (emptyLibrary).
  if (scanning || foldersUnknown || libraryDirs.empty()) return;
  scanning = true;
  disableControls();
  if (!library->requestScan(libraryDirs)) {
    // Nothing will scan, so the window must not wait for a scan.
    finishScan({});
    return;
  }
  getApp()->addTimeout(this, ID_SCAN_TIMER, kScanPollMs);
}

long LibraryWindow::onScanTimeout(FXObject*, FXSelector, void*) {
  const LibraryService::ScanProgress progress = library->scanProgress();
  if (progress.running) {
    showStatus(FXStringFormat("Processing: %d tracks done.", progress.processed));
    getApp()->addTimeout(this, ID_SCAN_TIMER, kScanPollMs);
    return 1;
  }
  finishScan(library->lastScan().skippedFolders);
  return 1;
}

void LibraryWindow::finishScan(const std::vector<FXString>& skippedFolders) {
  showStatus(FXString::null);
  scanning = false;  // before the search, which a running scan would defer
  handle(this, FXSEL(SEL_COMMAND, ID_SEARCH), nullptr);
  const FXString skipped = librarychoices::skippedText(skippedFolders);
  if (!skipped.empty()) showStatus(statusLabel->getText() + skipped);
  enableControls();
}

void LibraryWindow::emptyLibrary() {
  if (scanning) return;
  clearTable();
  resultTable->update();
  showStatus("No tracks listed.");
  std::string error;
  if (!library->clearLibrary(&error)) logMessage("LibraryWindow: cannot empty the library: %s\n", error.c_str());
  disableControls();
  directoriesButton->enable();
}

long LibraryWindow::onCmdRefresh(FXObject*, FXSelector, void*) {
  if (!scanning) rescan();
  return 1;
}
