// The playlist widget in a real window: rows as painted, and the row moves
// and double-clicks that real pointer input makes.

#include "playlistwindow/PlayList.h"

#include "GuiHarness.h"
#include "TestSkin.h"
#include "playlist/PlaylistText.h"
#include "widgets/ScriptFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FX;
using gui_harness::app;
using gui_harness::grabWindow;
using gui_harness::MessageLog;
using gui_harness::screenPoint;
using gui_harness::xdotool;

namespace {

// Selector the list is given with its target; the double-click test expects it back as the logged
// message's id.
constexpr FXSelector kTracks = 77;
// The window's width, also used to place the length column and the cut in the expected rows.
constexpr FXint kListWidth = 200;

class PlayListWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The pointer starts at the screen corner, away from the window about to appear, so no row is
    // under it when the test begins.
    xdotool({"mousemove", "0", "0"});
    window = new FXMainWindow(&app(), "playlist", nullptr, nullptr, DECOR_NONE, 100, 100,
                              kListWidth, 200, 0, 0, 0, 0, 0, 0);
    // The MessageLog is the list's target, so its notifications with kTracks are recorded for the
    // tests to inspect.
    list = new PlayList(window, model, &log, kTracks,
                        LIST_BROWSESELECT | HSCROLLING_OFF | LAYOUT_FILL_X | LAYOUT_FILL_Y);
  }
  void TearDown() override {
    // Releases button 1 in case a failed test left it held, so the next test's drag starts clean.
    xdotool({"mouseup", "1"});
    delete window;
    gui_harness::settle();
  }
  void show() {
    // The window is created before it is shown; settle lets it map and paint before any pointer
    // input or grab.
    window->create();
    window->show(PLACEMENT_DEFAULT);
    gui_harness::settle();
  }
  void addTracks(int count) {
    for (int i = 0; i < count; ++i) {
      FXString path;
      path.format("/m/Track %d.mp3", i);
      // Empty labels make the rows show names taken from the path, "Track 0" and so on; lengths
      // are 60 + i seconds.
      model.append("", 60 + i, path);
    }
  }
  // xdotool arguments that put the pointer on row `row`.
  std::vector<std::string> onRow(const char* command, FXint row) {
    // Every row is taken to have row 0's height; y = row * h + h / 2 is the row's middle, so with
    // h = 18 row 3 is at y = 63, and x = 20 falls inside the label.
    const FXint rowHeight = list->getItemHeight(0);
    std::vector<std::string> args{command};
    for (const std::string& c : screenPoint(list, 20, row * rowHeight + rowHeight / 2)) args.push_back(c);
    return args;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> result;
    for (FXint i = 0; i < list->getNumItems(); ++i) result.push_back(list->getItemText(i).text());
    return result;
  }
  int markCount() {
    int marks = 0;
    for (FXint i = 0; i < list->getNumItems(); ++i) marks += list->getTrack(i)->isPlaying();
    return marks;
  }

  // Only SEL_DOUBLECLICKED messages are recorded.
  MessageLog log{{SEL_DOUBLECLICKED}};
  PlaylistModel model;
  FXMainWindow* window = nullptr;
  PlayList* list = nullptr;
};

TEST_F(PlayListWindow, DraggingMovesTheEntryAndTheMarkStaysOnThePlayingEntry) {
  addTracks(5);
  model.setPlaying(1);
  show();

  xdotool(onRow("mousemove", 1));
  xdotool({"mousedown", "1"});
  xdotool(onRow("mousemove", 3));
  xdotool({"mouseup", "1"});
  // Row 1 dragged to row 3: Track 2 and Track 3 move up one place, and the playing mark follows
  // Track 1 to index 3.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Track 0", "Track 2", "Track 3", "Track 1", "Track 4"}));
  EXPECT_EQ(list->getCurrentItem(), 3);
  EXPECT_EQ(model.playingIndex(), 3);
  EXPECT_TRUE(list->getTrack(3)->isPlaying());

  // Another entry dragged from above the playing one to below it.
  xdotool(onRow("mousemove", 0));
  xdotool({"mousedown", "1"});
  xdotool(onRow("mousemove", 4));
  xdotool({"mouseup", "1"});
  EXPECT_EQ(labels(), (std::vector<std::string>{"Track 2", "Track 3", "Track 1", "Track 4", "Track 0"}));
  // Track 0 moved from 0 to 4 shifts every row above its new place up one, so the playing Track 1
  // goes from 3 to 2.
  EXPECT_EQ(model.playingIndex(), 2);
  EXPECT_TRUE(list->getTrack(2)->isPlaying());
  EXPECT_EQ(markCount(), 1);
  EXPECT_TRUE(log.ofType(SEL_DOUBLECLICKED).empty());
}

TEST_F(PlayListWindow, DoubleClickMarksTheEntryAndNotifiesTheTarget) {
  addTracks(4);
  model.setPlaying(0);
  show();

  xdotool(onRow("mousemove", 2));
  // Two clicks 60 ms apart count as one double-click on row 2.
  xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
  EXPECT_EQ(model.playingIndex(), 2);
  EXPECT_TRUE(list->getTrack(2)->isPlaying());
  EXPECT_EQ(markCount(), 1);
  auto notified = log.ofType(SEL_DOUBLECLICKED);
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].sender, list);
  EXPECT_EQ(notified[0].id, static_cast<FXuint>(kTracks));
  // The message's value is the row that was double-clicked.
  EXPECT_EQ(notified[0].value, 2);

  // Again on the playing entry: the mark stays, the target still hears of it.
  xdotool({"sleep", "0.6"});
  // After a 0.6 s pause, so this pair is not counted together with the earlier clicks.
  xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
  EXPECT_EQ(model.playingIndex(), 2);
  EXPECT_EQ(markCount(), 1);
  EXPECT_EQ(log.ofType(SEL_DOUBLECLICKED).size(), 2u);
}

// Draws one row the way a playlist row is meant to look, for comparison.
void drawExpectedRow(FXDC& dc, FXFont* font, FXint y, FXint height, FXColor colour,
                     const FXString& label, const FXString& length) {
  dc.setFont(font);
  dc.setForeground(colour);
  // The text is centred in the row: with height = font height + 4 the baseline comes to y + 2 +
  // ascent.
  const FXint baseline = y + (height - font->getFontHeight()) / 2 + font->getFontAscent();
  // The length is right-aligned 6 px from the right edge, and the label starts at x = 3.
  dc.drawText(kListWidth - font->getTextWidth(length) - 6, baseline, length);
  dc.drawText(3, baseline, label);
}

TEST_F(PlayListWindow, RowsShowLengthAtTheRightAndALabelCutToFit) {
  const FXString longLabel = "The quick brown fox jumps over the lazy dog, twice over";
  model.append(longLabel, 7260, "/m/long.mp3");
  model.append("", -1, "/m/Short.mp3");  // unknown length: label from the file name
  list->setBackColor(FXRGB(0, 0, 0));
  list->setTextColor(FXRGB(0, 238, 0));
  list->setSelTextColor(FXRGB(247, 148, 28));
  model.setPlaying(1);
  show();

  FXFont* font = list->getFont();
  const FXint height = list->getItemHeight(0);
  // Rows are the font height plus 4, which the baseline sum in drawExpectedRow assumes.
  ASSERT_EQ(height, font->getFontHeight() + 4);

  // The cut the row must show: n drops by 2 while the first n characters are
  // not narrower than the room; then n - 2 characters and "..".
  const FXint room = kListWidth - font->getTextWidth("121:00") - 8 - 3;
  FXint n = longLabel.length();
  while (n > 0 && font->getTextWidth(longLabel.text(), n) >= room) n = n > 2 ? n - 2 : 0;
  ASSERT_LT(n, longLabel.length()) << "the label must be too long for the row";
  const FXString cut = longLabel.left(n - 2) + "..";

  // IMAGE_KEEP keeps the pixels client-side, so restore() can read the drawing back for getPixel.
  FXImage expected(&app(), nullptr, IMAGE_KEEP, kListWidth, 2 * height);
  expected.create();
  {
    FXDCWindow dc(&expected);
    dc.setForeground(FXRGB(0, 0, 0));
    dc.fillRectangle(0, 0, kListWidth, 2 * height);
    drawExpectedRow(dc, font, 0, height, FXRGB(0, 238, 0), cut, "121:00");
    drawExpectedRow(dc, font, height, height, FXRGB(247, 148, 28), "Short", "???");
  }
  expected.restore();

  // Compared inside each row, clear of where a focus rectangle may run.
  const gui_harness::Grab shown = grabWindow(list);
  int differing = 0;
  // Two pixels are skipped at each row's top and bottom and at each side, where a focus rectangle
  // may be drawn.
  for (FXint row = 0; row < 2; ++row)
    for (FXint y = row * height + 2; y < (row + 1) * height - 2; ++y)
      for (FXint x = 2; x < kListWidth - 2; ++x) differing += shown.at(x, y) != expected.getPixel(x, y);
  EXPECT_EQ(differing, 0) << "expected \"" << cut.text() << "\"";
}

TEST_F(PlayListWindow, RowsInAnotherScriptAreMeasuredCutAndDrawnWithTheFaceChosenForThem) {
  const FXString label = "美空ひばり - 東京の夜 – カラオケ・ゴールデン・ベスト";
  model.append(label, 200, "/m/tokyo.mp3");
  // The skin's list font, which the assertion below expects to lack kana, so fontForText has to
  // pick another face.
  list->setFont(testing_support::testSkin().listFont);
  list->setBackColor(FXRGB(0, 0, 0));
  list->setTextColor(FXRGB(0, 238, 0));
  show();

  FXFont* font = list->getFont();
  FXFont* face = fontForText(font, label);
  ASSERT_NE(face, font) << "the list's own face has no kana";
  const FXint height = list->getItemHeight(0);
  // Rows keep the list font's height even when the label is drawn in a taller face.
  EXPECT_EQ(height, font->getFontHeight() + 4) << "rows keep the list's height";
  // Row width: the label measured in the chosen face, plus the length in the list's font, plus 6.
  EXPECT_EQ(list->getTrack(0)->getWidth(list), face->getTextWidth(label) + font->getTextWidth("3:20") + 6);

  const FXint room = kListWidth - font->getTextWidth("3:20") - 8 - 3;
  // The cut is measured with the chosen face, since that face draws the label.
  const FXString cut = fitLabel(label, room, [face](const FXString& text) { return face->getTextWidth(text); });
  ASSERT_LT(cut.length(), label.length()) << "the label must be too long for the row";

  FXImage expected(&app(), nullptr, IMAGE_KEEP, kListWidth, height);
  expected.create();
  {
    FXDCWindow dc(&expected);
    dc.setForeground(FXRGB(0, 0, 0));
    dc.fillRectangle(0, 0, kListWidth, height);
    dc.setFont(font);
    dc.setForeground(FXRGB(0, 238, 0));
    // One baseline, from the list's font, serves both texts.
    const FXint baseline = (height - font->getFontHeight()) / 2 + font->getFontAscent();
    dc.drawText(kListWidth - font->getTextWidth("3:20") - 6, baseline, "3:20");
    // Only the label switches to the chosen face; the length was drawn in the list's font.
    dc.setFont(face);
    dc.drawText(3, baseline, cut);
  }
  expected.restore();

  const gui_harness::Grab shown = grabWindow(list);
  int differing = 0;
  for (FXint y = 2; y < height - 2; ++y)
    for (FXint x = 2; x < kListWidth - 2; ++x) differing += shown.at(x, y) != expected.getPixel(x, y);
  EXPECT_EQ(differing, 0) << "expected \"" << cut.text() << "\"";
}

}  // namespace
