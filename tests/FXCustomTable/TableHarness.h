#pragma once
// A real table in a real main window (under the test's Xvfb), set up the way
// the library window sets up its result table, with a target that records
// every message the table sends it. Input is driven through handle() with
// filled FXEvent structures, as the event loop would deliver them.

#include "FXCustomTable/FXCustomTable.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <fx.h>

#include <vector>

/// One message the table sent its target, with its data decoded.
struct RecordedMessage {
  FXuint type = 0;
  FXuint id = 0;
  FXTablePos pos{-1, -1};  // SEL_CHANGED, SEL_(DE)SELECTED, SEL_CLICKED, ... with a position
  FXString eventText;      // commands and input messages that carry an FXEvent
  bool hasData = false;
};

class MessageRecorder : public FXObject {
  FXDECLARE(MessageRecorder)

public:
  static const FXuint TABLE_ID = 7;

  std::vector<RecordedMessage> messages;
  /// Message types the recorder claims (returns 1 for); all others it lets pass.
  std::vector<FXuint> takenTypes;

  long onMessage(FXObject*, FXSelector sel, void* ptr);

  void clear() { messages.clear(); }
  int count(FXuint type, FXuint id = TABLE_ID) const;
  /// The last message of that type and id; fails the test when there is none.
  RecordedMessage last(FXuint type, FXuint id = TABLE_ID) const;
};

/// The process's one application (see TestApp.h) and main window, made on first use.
using testing_support::testApp;
FXMainWindow* testWindow();

/// Lets the toolkit lay out and repaint, and handles pending X events.
void settle();

class TableTest : public testing::Test {
protected:
  MessageRecorder recorder;
  FXCustomTable* table = nullptr;

  static const FXint HEADER_HEIGHT = 24;
  static const FXint ROW_HEIGHT = 20;

  void SetUp() override;
  void TearDown() override;

  /// Replaces the rows with `rows` rows of text "r<row>c<col>" in six columns.
  void fill(FXint rows);
  /// Window y coordinate of the middle of a row (row may be past the last).
  FXint rowMiddle(FXint row) const;
  FXint columnMiddle(FXint col) const;

  long press(FXSelector type, FXint x, FXint y, FXuint state = 0, FXint clicks = 1);
  long leftClick(FXint row, FXint col = 0, FXuint state = 0, FXint clicks = 1);
  long key(FXuint code, FXuint state = 0, const char* text = "");

  /// Rows whose every cell is in the selection, in order.
  std::vector<FXint> selectedRows() const;
  /// Rows whose items carry the SELECTED mark in every column.
  std::vector<FXint> rowsDrawnSelected() const;
};
