// The skinned widgets in real windows: what they paint (read back from the
// X server) and what they send their target for real pointer input.

#include "widgets/BriselButton.h"
#include "widgets/BriselFrames.h"
#include "widgets/MySlider.h"

#include "GuiHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace FX;
using gui_harness::app;
using gui_harness::grabWindow;
using gui_harness::MessageLog;
using gui_harness::screenPoint;
using gui_harness::xdotool;

namespace {

// Four pure colours, each far from the others, so a pixel read back from a grab shows which colour
// was painted there.
constexpr FXColor kRed = FXRGB(255, 0, 0);
constexpr FXColor kGreen = FXRGB(0, 255, 0);
constexpr FXColor kBlue = FXRGB(0, 0, 255);
constexpr FXColor kYellow = FXRGB(255, 255, 0);

// A top-level window at a fixed place, away from the pointer's park spot.
class WidgetWindow : public ::testing::Test {
protected:
  // Parking the pointer at the screen origin, outside the window placed at (100, 100), means no
  // widget starts out hovered.
  void SetUp() override {
    xdotool({"mousemove", "0", "0"});
    window = new FXMainWindow(&app(), "widgets", nullptr, nullptr, DECOR_NONE, 100, 100, 0, 0,
                              0, 0, 0, 0, 0, 0);
  }
  // Deleting the main window also deletes every widget a test created inside it, so tests keep raw
  // pointers to their widgets and never delete them.
  void TearDown() override {
    delete window;
    gui_harness::settle();
  }
  // Tests call this only after adding their widgets, so create() makes those widgets' server-side
  // windows too, before show().
  void showWindow() {
    window->create();
    window->show(PLACEMENT_DEFAULT);
    gui_harness::settle();
  }
  // Turns widget-local coordinates into screen coordinates and moves the real pointer there. For
  // example, (15, 15) is the centre of the 30 x 30 button.
  void moveOnto(const FXWindow* widget, FXint x, FXint y) {
    std::vector<std::string> args{"mousemove"};
    for (const std::string& coordinate : screenPoint(widget, x, y)) args.push_back(coordinate);
    xdotool(args);
  }

  FXMainWindow* window = nullptr;
};

// The icon is built without IMAGE_OWNED, so it reads the caller's buffer instead of taking it. The
// vector must outlive the icon, which is why the fixture keeps the vectors as members.
std::unique_ptr<FXIcon> solidIcon(std::vector<FXColor>& pixels, FXColor colour) {
  pixels.assign(24 * 24, colour);
  return std::make_unique<FXIcon>(&app(), pixels.data(), 0, IMAGE_OPAQUE, 24, 24);
}

class BriselButtonTest : public WidgetWindow {
protected:
  void SetUp() override {
    WidgetWindow::SetUp();
    normal = solidIcon(normalPixels, kRed);
    hover = solidIcon(hoverPixels, kGreen);
    // Frame options that would draw a raised border on a toolkit button.
    button = new BriselButton(window, "\tTip", normal.get(), hover.get(), nullptr, 0,
                              BUTTON_TOOLBAR | FRAME_RAISED | FRAME_THICK | LAYOUT_FIX_WIDTH |
                                  LAYOUT_FIX_HEIGHT);
    // A 30-pixel face around the 24-pixel icon leaves (30 - 24) / 2 = 3 pixels on each side.
    button->setWidth(30);
    button->setHeight(30);
    // Blue fill and yellow highlight let a grab tell the plain face from the engaged one.
    button->setBackColor(kBlue);
    button->setHiliteColor(kYellow);
    showWindow();
  }
  // Releases button 1 in case a test left it held, so the next test does not start with the button
  // down.
  void TearDown() override {
    xdotool({"mouseup", "1"});
    WidgetWindow::TearDown();
  }

  // The icon is centred: its top-left corner is at (3, 3), or (4, 4) when
  // shifted by a press.
  void expectIconAt(FXint offset, FXColor colour) {
    const gui_harness::Grab grab = grabWindow(button);
    // The pixel just above and left of the icon shows the fill: yellow when engaged, blue
    // otherwise.
    EXPECT_EQ(grab.at(offset - 1, offset - 1), button->getState() == STATE_ENGAGED ? kYellow : kBlue);
    EXPECT_EQ(grab.at(offset, offset), colour);
    // The icon's last pixel is at offset + 23, and offset + 24 lies past it. With offset 4, the
    // icon covers pixels 4 to 27.
    EXPECT_EQ(grab.at(offset + 23, offset + 23), colour);
    EXPECT_NE(grab.at(offset + 24, offset + 24), colour);
  }

  // Declared before the icons, so these buffers are destroyed after the icons that read them.
  std::vector<FXColor> normalPixels, hoverPixels;
  std::unique_ptr<FXIcon> normal, hover;
  BriselButton* button = nullptr;
};

TEST_F(BriselButtonTest, NoBorderAndNormalIconAwayFromThePointer) {
  const gui_harness::Grab grab = grabWindow(button);
  // (1, 1) and (28, 28) sit where the inner line of a thick raised border would be drawn.
  for (const auto& corner : {std::pair{0, 0}, {29, 0}, {0, 29}, {29, 29}, {1, 1}, {28, 28}}) {
    EXPECT_EQ(grab.at(corner.first, corner.second), kBlue) << corner.first << "," << corner.second;
  }
  expectIconAt(3, kRed);
}

TEST_F(BriselButtonTest, HoverPressAndLeaveWhileDown) {
  moveOnto(button, 15, 15);
  EXPECT_EQ(button->getIcon(), hover.get());
  expectIconAt(3, kGreen);

  xdotool({"mousedown", "1"});
  expectIconAt(4, kGreen);

  // (60, 60) is outside the 30-pixel button. The normal icon comes back unshifted even though the
  // button is still held.
  moveOnto(button, 60, 60);  // off the button, button still held
  EXPECT_EQ(button->getIcon(), normal.get());
  expectIconAt(3, kRed);
}

TEST_F(BriselButtonTest, DisabledShowsNormalIconSunkenEvenWhenHovered) {
  button->disable();
  moveOnto(button, 15, 15);
  EXPECT_EQ(button->getIcon(), normal.get());
  const gui_harness::Grab grab = grabWindow(button);
  // Samples the diagonal at 3, 7, … 23, all inside the icon. None may be the plain red or green,
  // because a disabled icon is drawn altered.
  for (FXint i = 3; i < 27; i += 4) {
    EXPECT_NE(grab.at(i, i), kRed);
    EXPECT_NE(grab.at(i, i), kGreen);
  }
}

TEST_F(BriselButtonTest, EngagedFillsWithHighlightAndShiftsTheIcon) {
  button->setState(STATE_ENGAGED);
  expectIconAt(4, kRed);
  EXPECT_EQ(grabWindow(button).at(0, 0), kYellow);
}

// Gives the test the head's place, which the slider keeps to itself.
class ProbedSlider : public MySlider {
public:
  using MySlider::MySlider;
  // headpos and headsize are the slider's protected members, in the slider's own coordinates.
  FXint headCentre() const { return headpos + headsize / 2; }
};

class MySliderTest : public WidgetWindow {
protected:
  void SetUp() override {
    WidgetWindow::SetUp();
    // The log is the target and 42 is the id, so each message the slider sends is recorded with
    // that id.
    slider = new ProbedSlider(window, &log, 42,
                              SLIDER_HORIZONTAL | SLIDER_INSIDE_BAR | LAYOUT_FIX_WIDTH |
                                  LAYOUT_FIX_HEIGHT,
                              0, 0, 220, 20);
    slider->setRange(0, 100);
    slider->setHeadSize(15);
    slider->setValue(0);
    showWindow();
    // Clearing the log drops any messages sent while the window was set up and shown.
    log.clear();
  }

  // Only these three message types are recorded.
  MessageLog log{{SEL_CHANGED, SEL_COMMAND, SEL_MOUSEWHEEL}};
  ProbedSlider* slider = nullptr;
};

TEST_F(MySliderTest, LeftClickJumpsToThePointer) {
  // x = 110 is halfway along the 220-pixel slider, where the test expects the value 50 of the
  // range 0 to 100.
  moveOnto(slider, 110, 10);
  xdotool({"click", "1"});
  EXPECT_EQ(slider->getValue(), 50);
  const auto changed = log.ofType(SEL_CHANGED);
  const auto command = log.ofType(SEL_COMMAND);
  ASSERT_EQ(changed.size(), 1u);
  ASSERT_EQ(command.size(), 1u);
  EXPECT_EQ(changed[0].value, 50);
  EXPECT_EQ(changed[0].id, 42u);
  EXPECT_EQ(command[0].value, 50);
  // The change is reported before the command.
  const auto firstOf = [this](FXuint type) {
    for (size_t i = 0; i < log.entries.size(); ++i)
      if (log.entries[i].type == type) return i;
    // An absent type sorts after every entry. The asserts above already require both types to be
    // present.
    return log.entries.size();
  };
  EXPECT_LT(firstOf(SEL_CHANGED), firstOf(SEL_COMMAND));
}

TEST_F(MySliderTest, ClickOnTheHeadCentreChangesNothing) {
  slider->setValue(50);
  // Lets the head be repositioned for the new value before its centre is read.
  gui_harness::settle();
  moveOnto(slider, slider->headCentre(), 10);
  xdotool({"click", "1"});
  EXPECT_EQ(slider->getValue(), 50);
  EXPECT_TRUE(log.ofType(SEL_CHANGED).empty());
  EXPECT_TRUE(log.ofType(SEL_COMMAND).empty());
}

TEST_F(MySliderTest, WheelGoesToTheTargetAndLeavesTheValue) {
  slider->setValue(30);
  moveOnto(slider, 60, 10);
  // In X, button 4 is the wheel turned up.
  xdotool({"click", "4"});
  EXPECT_EQ(slider->getValue(), 30);
  const auto wheel = log.ofType(SEL_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(wheel[0].sender, slider);
  // Zero is not the slider's id 42, so this shows the slider forwarded the selector it was given.
  EXPECT_EQ(wheel[0].id, 0u);  // the selector as the slider received it
  EXPECT_GT(wheel[0].eventCode, 0);
  EXPECT_TRUE(log.ofType(SEL_CHANGED).empty());
  EXPECT_TRUE(log.ofType(SEL_COMMAND).empty());
}

using BriselFrameTest = WidgetWindow;

TEST_F(BriselFrameTest, TilesTheImageFromTheTopLeftCutAtTheEdges) {
  // Every pixel of the 100 x 40 tile has its own colour, so any misplaced
  // tile shows.
  auto tileColour = [](FXint x, FXint y) { return FXRGB(x * 2, y * 6, 255 - x); };
  std::vector<FXColor> pixels(100 * 40);
  for (FXint y = 0; y < 40; ++y)
    for (FXint x = 0; x < 100; ++x) pixels[y * 100 + x] = tileColour(x, y);
  FXImage tile(&app(), pixels.data(), 0, 100, 40);
  // The server-side image must exist before the frame can paint with it.
  tile.create();

  auto* frame = new BriselHorizontalFrame(window, &tile, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT, 0,
                                          0, 0, 0, 0, 0);
  frame->setWidth(250);
  frame->setHeight(30);
  showWindow();

  const gui_harness::Grab grab = grabWindow(frame);
  ASSERT_EQ(grab.width, 250);
  ASSERT_EQ(grab.height, 30);
  int wrong = 0;
  for (FXint y = 0; y < 30; ++y)
    for (FXint x = 0; x < 250; ++x) wrong += grab.at(x, y) != tileColour(x % 100, y);
  EXPECT_EQ(wrong, 0);
}

TEST_F(BriselFrameTest, WithoutADrawableImageOnlyTheBackColour) {
  // Never created, so this image has no server-side id to draw from.
  FXImage notCreated(&app(), nullptr, 0, 10, 10);
  auto* noImage = new BriselVerticalFrame(window, nullptr, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
  auto* uncreated =
      new BriselVerticalFrame(window, &notCreated, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
  const std::vector<FXWindow*> frames{noImage, uncreated};
  for (FXWindow* frame : frames) {
    frame->setWidth(40);
    frame->setHeight(20);
    frame->setBackColor(kBlue);
  }
  showWindow();
  for (const FXWindow* frame : frames) {
    const gui_harness::Grab grab = grabWindow(frame);
    int other = 0;
    // Counts pixels that are not the back colour. Any tiling shows up as a nonzero count.
    for (FXColor pixel : grab.pixels) other += pixel != kBlue;
    EXPECT_EQ(other, 0);
  }
}

}  // namespace
