/*
 * Test fixture for FXCustomTable. One shared main window hosts a fresh table per test, whose
 * messages go to a MessageRecorder. The recorder logs each message's type and id, plus the table
 * position or key text when it carries one, and answers handled only for types in takenTypes.
 * Helpers build an FXEvent and pass presses, clicks and keys straight to the table's handle().
 * settle() lays out and drains pending events so that state is read after the table has updated.
 */
#include "TableHarness.h"

#include <algorithm>

namespace {

// The message types whose data, for the table's own id, is read as an FXTablePos.
bool carriesPosition(FXuint type) {
  switch (type) {
    case SEL_CHANGED:
    case SEL_SELECTED:
    case SEL_DESELECTED:
    case SEL_CLICKED:
    case SEL_DOUBLECLICKED:
    case SEL_TRIPLECLICKED:
      return true;
    default:
      return false;
  }
}

bool carriesEvent(FXuint type, FXuint id) {
  // Of the commands, only the two ids just past FXCustomTable::ID_LAST are read as carrying an
  // FXEvent.
  if (type == SEL_COMMAND) return id == FXCustomTable::ID_LAST + 1 || id == FXCustomTable::ID_LAST + 2;
  return type == SEL_KEYPRESS || type == SEL_KEYRELEASE || type == SEL_LEFTBUTTONPRESS ||
         type == SEL_LEFTBUTTONRELEASE || type == SEL_RIGHTBUTTONPRESS || type == SEL_RIGHTBUTTONRELEASE;
}

}  // namespace

FXDEFMAP(MessageRecorder) MessageRecorderMap[] = {
    FXMAPTYPES(SEL_KEYPRESS, SEL_LAST - 1, MessageRecorder::onMessage),
};

FXIMPLEMENT(MessageRecorder, FXObject, MessageRecorderMap, ARRAYNUMBER(MessageRecorderMap))

long MessageRecorder::onMessage(FXObject*, FXSelector sel, void* ptr) {
  const FXuint type = FXSELTYPE(sel);
  // Update messages are neither recorded nor handled, which keeps the log to what the table sends.
  if (type == SEL_UPDATE) return 0;
  RecordedMessage message;
  message.type = type;
  message.id = FXSELID(sel);
  message.hasData = ptr != nullptr;
  // The table's own selector with a position; the key commands with an event.
  if (ptr && message.id == TABLE_ID && (carriesPosition(type) || type == SEL_COMMAND)) {
    message.pos = *static_cast<FXTablePos*>(ptr);
  } else if (ptr && carriesEvent(type, message.id)) {
    message.eventText = static_cast<FXEvent*>(ptr)->text;
  }
  messages.push_back(message);
  // Returning 0 for a type not in takenTypes lets the table go on with its own handling.
  return std::find(takenTypes.begin(), takenTypes.end(), type) != takenTypes.end() ? 1 : 0;
}

int MessageRecorder::count(FXuint type, FXuint id) const {
  return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                        [&](const RecordedMessage& m) { return m.type == type && m.id == id; }));
}

RecordedMessage MessageRecorder::last(FXuint type, FXuint id) const {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->type == type && it->id == id) return *it;
  }
  // A missing message fails the test but lets it continue with a default-built message.
  ADD_FAILURE() << "no message of type " << type << " with id " << id;
  return {};
}

FXMainWindow* testWindow() {
  // Built once on first call and never deleted, so every test shares this created and shown
  // window.
  static FXMainWindow* window = [] {
    auto* made = new FXMainWindow(&testApp(), "table test", nullptr, nullptr, DECOR_ALL, 0, 0, 700, 300);
    made->create();
    made->show(PLACEMENT_DEFAULT);
    return made;
  }();
  return window;
}

void settle() {
  testWindow()->layout();
  testApp().flush(true);
  // runOneEvent(false) returns at once when nothing is pending; the cap of 1000 ends the loop even
  // if events keep coming.
  for (int i = 0; i < 1000 && testApp().runOneEvent(false); i++) {
  }
}

void TableTest::SetUp() {
  // Options, size and column set-up as the library window uses them.
  table = new FXCustomTable(testWindow(), &recorder, MessageRecorder::TABLE_ID,
                            TABLE_COL_SIZABLE | TABLE_NO_COLSELECT | TABLE_READONLY | LAYOUT_FILL_X | LAYOUT_FILL_Y,
                            0, 0, 0, 0, 2, 2, 2, 2);
  table->setEditable(FALSE);
  table->setTableSize(0, 6);
  table->setVisibleColumns(6);
  table->setColumnHeaderMode(LAYOUT_FIX_HEIGHT);
  table->setRowHeaderMode(LAYOUT_FIX_WIDTH);
  // A zero-width row header puts column 0 at the table's left edge, which columnMiddle's use of
  // getColumnX relies on.
  table->setRowHeaderWidth(0);
  table->setColumnHeaderHeight(HEADER_HEIGHT);
  const char* titles[] = {"Title", "Artist", "Genre", "Album", "#Played", "Filename"};
  const FXint widths[] = {259, 205, 120, 205, 64, 180};
  for (FXint c = 0; c < 6; c++) {
    table->setColumnText(c, titles[c]);
    table->setColumnWidth(c, widths[c]);
  }
  table->create();
  testWindow()->recalc();
  settle();
}

void TableTest::TearDown() {
  // Settling after the delete lets pending events run before the next test builds its table.
  delete table;
  table = nullptr;
  settle();
}

void TableTest::fill(FXint rows) {
  // Every cell gets "r<row>c<col>", e.g. row 1 column 3 holds "r1c3".
  table->removeRows(0, table->getNumRows());
  table->insertRows(0, rows);
  for (FXint r = 0; r < rows; r++) {
    for (FXint c = 0; c < 6; c++) table->setItemText(r, c, FXStringFormat("r%dc%d", r, c));
  }
  settle();
  // The recorder is cleared after settling, so messages caused by filling are not counted by the
  // test.
  recorder.clear();
}

// Assumes an unscrolled table of rows of ROW_HEIGHT: row 2's middle lies at HEADER_HEIGHT + 2.5 ×
// ROW_HEIGHT.
FXint TableTest::rowMiddle(FXint row) const { return HEADER_HEIGHT + row * ROW_HEIGHT + ROW_HEIGHT / 2; }

FXint TableTest::columnMiddle(FXint col) const { return table->getColumnX(col) + table->getColumnWidth(col) / 2; }

long TableTest::press(FXSelector type, FXint x, FXint y, FXuint state, FXint clicks) {
  FXEvent event{};
  event.type = type;
  event.win_x = x;
  event.win_y = y;
  event.state = state;
  // Right-button types carry RIGHTBUTTON; every other type, keys included, carries LEFTBUTTON.
  event.code = (type == SEL_RIGHTBUTTONPRESS || type == SEL_RIGHTBUTTONRELEASE) ? RIGHTBUTTON : LEFTBUTTON;
  event.click_count = clicks;
  // Sent straight to the table with the table as sender, without going through the X server.
  return table->handle(table, FXSEL(type, 0), &event);
}

long TableTest::leftClick(FXint row, FXint col, FXuint state, FXint clicks) {
  const long pressed = press(SEL_LEFTBUTTONPRESS, columnMiddle(col), rowMiddle(row), state, clicks);
  // The release's result is not returned; the caller gets whether the press was handled.
  press(SEL_LEFTBUTTONRELEASE, columnMiddle(col), rowMiddle(row), state, clicks);
  return pressed;
}

long TableTest::key(FXuint code, FXuint state, const char* text) {
  FXEvent event{};
  event.type = SEL_KEYPRESS;
  event.code = code;
  event.state = state;
  event.text = text;
  const long handled = table->handle(table, FXSEL(SEL_KEYPRESS, 0), &event);
  // The same event, with only its type changed, so the release has the press's code, state and
  // text.
  event.type = SEL_KEYRELEASE;
  table->handle(table, FXSEL(SEL_KEYRELEASE, 0), &event);
  return handled;
}

std::vector<FXint> TableTest::selectedRows() const {
  std::vector<FXint> rows;
  for (FXint r = 0; r < table->getNumRows(); r++) {
    if (table->isRowSelected(r)) rows.push_back(r);
  }
  return rows;
}

std::vector<FXint> TableTest::rowsDrawnSelected() const {
  std::vector<FXint> rows;
  for (FXint r = 0; r < table->getNumRows(); r++) {
    bool all = true;
    for (FXint c = 0; c < table->getNumColumns(); c++) {
      const FXCustomTableItem* item = table->getItem(r, c);
      // A row counts only when every column has an item and each is selected; a missing item
      // leaves the row out.
      all = all && item && item->isSelected();
    }
    if (all) rows.push_back(r);
  }
  return rows;
}
