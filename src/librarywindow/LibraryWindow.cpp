/*
 * Builds and runs the media library window: a search field and status line on top, a column of
 * option boxes with the directory and refresh buttons beside a six-column result table. The
 * constructor builds the layout with its controls disabled and starts a repeating timer that reaps
 * the folder opener's ended processes. create() then either starts a rescan or queues the first
 * listing as a chore and enables the controls. The destructor removes its three timeouts and the
 * chore, stops a running scan and writes pending track updates.
 */
#include "LibraryWindow.h"

#include "base/TextUtils.h"
#include "librarywindow/LibraryChoices.h"
#include "widgets/ScriptFont.h"

#include <initializer_list>

using namespace FX;

namespace {

// How often the folder opener's ended processes are reaped.
constexpr int kUpdatePeriodMs = 4000;

// Item texts of the option boxes; their indices are what librarychoices::searchField, searchOrder
// and resultLimit translate, so reordering an array changes what the database is asked for.
const char* const kSearchInItems[] = {"All Fields", "Title", "Artist", "Genre", "Album"};
const char* const kOrderByItems[] = {"Title", "Date", "Most Played", "Recently Played"};
// resultLimit reads the shown text of every item but the first as the row count, so each entry
// after "All" must be a number the database accepts.
const char* const kResultLimitItems[] = {"All", "50", "100", "250", "500", "1000"};

struct Column {
  const char* title;
  FXint width;
};
// Header titles and starting pixel widths of the result columns, in the order buildTable sets
// them; buildTable reads exactly six entries.
const Column kColumns[] = {{"Title", 259}, {"Artist", 205}, {"Genre", 120},
                           {"Album", 205}, {"#Played", 64}, {"Filename", 180}};

}  // namespace

// clang-format off
FXDEFMAP(LibraryWindow) LibraryWindowMap[] = {
  FXMAPFUNC(SEL_TIMEOUT, LibraryWindow::ID_SCAN_TIMER, LibraryWindow::onScanTimeout),
  FXMAPFUNC(SEL_CHORE, LibraryWindow::ID_FIRST_SEARCH, LibraryWindow::onFirstSearch),
  FXMAPFUNC(SEL_TIMEOUT, LibraryWindow::ID_UPDATE_TIMER, LibraryWindow::onUpdateTimeout),
  FXMAPFUNC(SEL_TIMEOUT, LibraryWindow::ID_SEARCH_TIMER, LibraryWindow::onCmdSearch),
  FXMAPFUNC(SEL_KEYRELEASE, LibraryWindow::ID_SEARCH_FIELD, LibraryWindow::onSearchKeyRelease),
  FXMAPFUNC(SEL_DOUBLECLICKED, LibraryWindow::ID_TABLE, LibraryWindow::onCmdPlayTracks),
  FXMAPFUNC(SEL_RIGHTBUTTONPRESS, LibraryWindow::ID_TABLE, LibraryWindow::onTableRightPress),
  FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, LibraryWindow::ID_TABLE, LibraryWindow::onTableRightRelease),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_SEARCH, LibraryWindow::onCmdSearch),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_TABLE_RETURN, LibraryWindow::onCmdPlayTracks),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_FOCUS_SEARCH, LibraryWindow::onCmdFocusSearch),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_TYPE_AHEAD, LibraryWindow::onCmdTypeAhead),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_ADD_DIRECTORY, LibraryWindow::onCmdAddDirectory),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_REMOVE_DIRECTORY, LibraryWindow::onCmdRemoveDirectory),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_REFRESH, LibraryWindow::onCmdRefresh),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_PLAY_TRACKS, LibraryWindow::onCmdPlayTracks),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_ADD_TO_PLAYLIST, LibraryWindow::onCmdAddToPlaylist),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_OPEN_FOLDER, LibraryWindow::onCmdOpenFolder),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_OPTIONS, LibraryWindow::onCmdOptions),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_DIRECTORIES, LibraryWindow::onCmdDirectories),
  FXMAPFUNC(SEL_COMMAND, LibraryWindow::ID_ACCEPT_DIRECTORIES, LibraryWindow::onCmdAcceptDirectories),
};
// clang-format on

FXIMPLEMENT(LibraryWindow, FXDialogBox, LibraryWindowMap, ARRAYNUMBER(LibraryWindowMap))

LibraryWindow::LibraryWindow(FXWindow* owner, Playback& playerPlayback, LibraryService& libraryService,
                             std::time_t libraryModified, const Skin& lentSkin, FXint width, FXint height)
    : FXDialogBox(owner, "Media Library", DECOR_TITLE | DECOR_MAXIMIZE | DECOR_CLOSE | DECOR_BORDER | DECOR_RESIZE, 0,
                  0, width, height, 5, 5, 8, 10, 4, 4),
      playback(&playerPlayback),
      library(&libraryService),
      reader(&libraryService.reader()),
      skin(&lentSkin),
      libraryModifiedAtStart(libraryModified) {
  setIcon(skin->appIcon);
  setMiniIcon(skin->appIcon);
  // buildLayout gives tableFont to the status label and the table, so the fonts are made first;
  // the window deletes both in its destructor.
  tableFont = new ScriptFont(getApp(), "arial", 8, FXFont::Normal, FXFont::Straight);
  listFont = new FXFont(getApp(), "serif", 8, FXFont::Normal, FXFont::Straight);
  buildLayout();
  // The controls stay disabled until create() has chosen between a rescan and a listing.
  disableControls();
  // onUpdateTimeout adds this timeout again each time it fires, so it recurs every four seconds
  // until the destructor removes it.
  getApp()->addTimeout(this, ID_UPDATE_TIMER, kUpdatePeriodMs);
}

LibraryWindow::~LibraryWindow() {
  // Removing the timeouts and the chore first keeps any of them from being delivered to a window
  // that is being destroyed.
  getApp()->removeTimeout(this, ID_UPDATE_TIMER);
  getApp()->removeTimeout(this, ID_SCAN_TIMER);
  getApp()->removeTimeout(this, ID_SEARCH_TIMER);
  getApp()->removeChore(this, ID_FIRST_SEARCH);
  if (scanning) library->stopScan();  // what it stored so far is committed
  // The last seconds' plays and lengths (the player's exit) are on disk when
  // the window has gone; a failure is logged by the write-back.
  library->writePendingNow();
  delete contextMenu;
  // The dialog is built on first use only, so it may still be null here; deleting null does
  // nothing.
  delete directoriesDialog;
  delete tableFont;
  delete listFont;
}

void LibraryWindow::buildLayout() {
  auto* outer = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  auto* topBar = new FXHorizontalFrame(outer, LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  // The field's key releases reach onSearchKeyRelease as ID_SEARCH_FIELD through the message map.
  searchField = new FXTextField(topBar, 36, this, ID_SEARCH_FIELD, FRAME_SUNKEN | FRAME_THICK | JUSTIFY_LEFT, 0, 0, 0,
                                0, 2, 2, 2, 2);
  searchField->setTipText("Enter text here to perform a search.");
  statusLabel = new FXLabel(topBar, "Initializing Library...", nullptr, JUSTIFY_LEFT | ICON_BEFORE_TEXT | LAYOUT_FILL_X);
  statusLabel->setFont(tableFont);
  new FXHorizontalSeparator(outer, SEPARATOR_LINE | LAYOUT_FILL_X);

  auto* content = new FXHorizontalFrame(outer, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  auto* options = new FXVerticalFrame(content, LAYOUT_FILL_Y | LAYOUT_FIX_WIDTH, 0, 0, 125, 0, 0, 0, 0, 10, 4, 4);
  auto* group = new FXGroupBox(options, "Options", LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  group->setFrameStyle(FRAME_GROOVE);
  // Each count must equal its item array's size (5, 4 and 6), since addOptionBox reads that many
  // texts.
  searchInBox = addOptionBox(group, "Search In:", kSearchInItems, 5);
  orderByBox = addOptionBox(group, "Order By:", kOrderByItems, 4);
  resultLimitBox = addOptionBox(group, "Result Limit:", kResultLimitItems, 6);

  auto* buttons = new FXHorizontalFrame(options, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 5, 5, 4, 4);
  directoriesButton = new FXButton(buttons, "Directories", nullptr, this, ID_DIRECTORIES,
                                   BUTTON_NORMAL | LAYOUT_FIX_WIDTH, 0, 0, 90, 0, 2, 2, 2, 2);
  directoriesButton->setTipText("Add and remove library directories");
  refreshButton =
      new FXButton(buttons, "R", nullptr, this, ID_REFRESH, BUTTON_NORMAL | LAYOUT_FIX_WIDTH, 0, 0, 30, 0, 2, 2, 2, 2);
  refreshButton->setTipText("Manually refresh library structure");
  buildTable(content);
}

FXComboBox* LibraryWindow::addOptionBox(FXComposite* group, const char* caption, const char* const* items,
                                        FXint count) {
  new FXLabel(group, caption);
  // All three boxes send ID_OPTIONS, so the one handler onCmdOptions serves them; COMBOBOX_STATIC
  // keeps the listed items as the only choices.
  auto* box = new FXComboBox(group, 1, this, ID_OPTIONS, COMBOBOX_STATIC | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
  box->setFrameStyle(FRAME_LINE);
  for (FXint i = 0; i < count; ++i) box->appendItem(items[i]);
  box->setNumVisible(count);
  // Item 0 is each box's default: all fields, title order and no row limit.
  box->setCurrentItem(0);
  return box;
}

void LibraryWindow::buildTable(FXComposite* parent) {
  resultTable = new FXCustomTable(parent, this, ID_TABLE,
                                  TABLE_COL_SIZABLE | TABLE_NO_COLSELECT | TABLE_READONLY | LAYOUT_FILL_X |
                                      LAYOUT_FILL_Y,
                                  0, 0, 0, 0, 2, 2, 2, 2);
  resultTable->setEditable(FALSE);
  resultTable->setFont(tableFont);
  // The table starts with no rows and the six columns of kColumns; the row header is hidden by its
  // zero width.
  resultTable->setTableSize(0, 6);
  resultTable->setVisibleColumns(6);
  resultTable->setColumnHeaderMode(LAYOUT_FIX_HEIGHT);
  resultTable->setRowHeaderMode(LAYOUT_FIX_WIDTH);
  resultTable->setRowHeaderWidth(0);
  resultTable->setColumnHeaderHeight(24);
  for (FXint c = 0; c < 6; ++c) {
    resultTable->setColumnText(c, kColumns[c].title);
    resultTable->setColumnWidth(c, kColumns[c].width);
  }
}

void LibraryWindow::create() {
  if (id()) return;  // made already: the player makes its owned windows itself
  FXDialogBox::create();
  // needsRescan returns true when there are no folders, but canScan then keeps the rescan from
  // running.
  const bool stale = librarychoices::needsRescan(!libraryDirs.empty(), std::time(nullptr), libraryModifiedAtStart);
  // Without folders there is nothing to scan: the library is listed as it is.
  const bool canScan = !foldersUnknown && !libraryDirs.empty();
  // Example: folders set and a database 18000 seconds old (more than 14400) starts a rescan; one
  // 3600 seconds old, with no unfinished scan, queues the first listing instead.
  if (canScan && (stale || library->scanUnfinished())) {
    rescan();
  } else {
    // Listing a library of 100,000 tracks takes a few hundred milliseconds;
    // the window is hidden at start, so the listing waits until the player's
    // window is up.
    getApp()->addChore(this, ID_FIRST_SEARCH);
    enableControls();
    if (!canScan) refreshButton->disable();  // a rescan waits for folders the user sets
  }
}

void LibraryWindow::setDirectories(const FXString& text) {
  // Each line is one folder; the pieces are appended, so the folders already in libraryDirs stay
  // and a second call adds its folders again.
  std::vector<std::string> pieces = splitString(text.text(), '\n');
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();  // a final line end adds nothing
  for (const std::string& piece : pieces) libraryDirs.push_back(piece.c_str());
}

void LibraryWindow::recordTrackUpdate(const FXString& md5, int playedAt, int length) {
  // The track is named by its md5; updates still pending are written by writePendingNow in the
  // destructor.
  library->recordTrackUpdate(md5, playedAt, length);
}

long LibraryWindow::onUpdateTimeout(FXObject*, FXSelector, void*) {
  // The timeout fires once per add, so it is added again after each reap.
  folderOpener.reap();
  getApp()->addTimeout(this, ID_UPDATE_TIMER, kUpdatePeriodMs);
  return 1;
}

void LibraryWindow::enableControls() { setControlsEnabled(true); }

void LibraryWindow::disableControls() { setControlsEnabled(false); }

void LibraryWindow::setControlsEnabled(bool enabled) {
  // All six controls switch together; create() may disable the refresh button again right after
  // enabling them.
  for (FXWindow* control : std::initializer_list<FXWindow*>{searchField, searchInBox, orderByBox, resultLimitBox,
                                                            directoriesButton, refreshButton}) {
    if (enabled) control->enable();
    else control->disable();
  }
}

void LibraryWindow::showStatus(const FXString& text) { statusLabel->setText(text); }

long LibraryWindow::onFirstSearch(FXObject*, FXSelector, void*) {
  // Runs from the chore create() queues, so the first listing happens once the event loop is idle.
  runSearch();
  return 1;
}
