// Searching: the query built from the search text and the option boxes, the
// table filled from its result, and the debounce of typed text.

#include "LibraryWindow.h"

#include "librarywindow/LibraryChoices.h"

using namespace FX;

namespace {

constexpr int kSearchDelayMs = 500;
const char* const kSearchingText = "Searching, bark bark...";

}  // namespace

void LibraryWindow::clearTable() {
  if (resultTable->getNumRows() > 0) resultTable->removeRows(0, resultTable->getNumRows(), FALSE);
  rowPaths.clear();
}

void LibraryWindow::runSearch() {
  getApp()->removeChore(this, ID_FIRST_SEARCH);  // any search lists afresh
  const FXString text = searchField->getText();
  clearTable();
  const SearchField field = librarychoices::searchField(searchInBox->getCurrentItem());
  const SearchOrder order = librarychoices::searchOrder(orderByBox->getCurrentItem());
  const ResultLimit limit = librarychoices::resultLimit(resultLimitBox->getCurrentItem(), resultLimitBox->getText());
  std::unique_ptr<LibraryTrackList> tracks =
      text.empty() ? reader->SelectAll(order, limit) : reader->DoSearch(text.text(), field, order, limit);
  if (!tracks) return;  // a failed query leaves the status as it was
  if (!tracks->empty()) fillTable(*tracks);
  tracks.reset();  // before the repaint below, so its memory is back before the table grows again
  showStatus(librarychoices::foundText(resultTable->getNumRows()));
}

void LibraryWindow::fillTable(const std::vector<LibraryTrack>& tracks) {
  FXint row = resultTable->getNumRows();
  resultTable->insertRows(row, static_cast<FXint>(tracks.size()), FALSE);
  rowPaths.clear();
  rowPaths.reserve(tracks.size());
  for (const LibraryTrack& track : tracks) {
    resultTable->setItemText(row, 0, track.title);
    resultTable->setItemText(row, 1, track.artist);
    resultTable->setItemText(row, 2, track.genre);
    resultTable->setItemText(row, 3, track.album);
    resultTable->setItemText(row, 4, FXStringFormat("%d", track.numPlayed));
    resultTable->setItemText(row, 5, track.filename);
    for (FXint c = 0; c < 6; ++c) resultTable->setItemJustify(row, c, FXCustomTableItem::LEFT);
    resultTable->setItemJustify(row, 4, 0);
    rowPaths.push_back(track.fullPath());
    ++row;
  }
  resultTable->update();
}

long LibraryWindow::onCmdSearch(FXObject*, FXSelector selector, void*) {
  // A typed search whose timer fires while a scan runs would list a library
  // that is about to change; the scan's end searches with the same text and
  // options anyway, so the search is left to it.
  if (scanning && FXSELTYPE(selector) == SEL_TIMEOUT) return 1;
  runSearch();
  return 1;
}

long LibraryWindow::onSearchKeyRelease(FXObject*, FXSelector, void*) {
  const FXString text = searchField->getText();
  if (text == lastSearchText) return 1;
  lastSearchText = text;
  getApp()->removeTimeout(this, ID_SEARCH_TIMER);
  getApp()->addTimeout(this, ID_SEARCH_TIMER, kSearchDelayMs);
  if (statusLabel->getText() != kSearchingText) showStatus(kSearchingText);
  return 1;
}

long LibraryWindow::onCmdOptions(FXObject*, FXSelector, void*) {
  if (!scanning) runSearch();
  return 1;
}
