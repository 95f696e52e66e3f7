// The open-files dialog driven as a user drives it: real clicks and keys
// into the toolkit's dialog under the test's X server.

#include "widgets/FileDialogs.h"

#include "GuiHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace FX;
using gui_harness::app;
using gui_harness::screenPoint;
using gui_harness::xdotool;

namespace {

// Depth-first search: each child is tested before its own children are searched, and the first
// widget of the type that `wanted` accepts is returned.
template <typename Widget>
Widget* findChild(FXWindow* window, const std::function<bool(Widget*)>& wanted) {
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) {
    auto* widget = dynamic_cast<Widget*>(child);
    if (widget && wanted(widget)) return widget;
    if (Widget* found = findChild<Widget>(child, wanted)) return found;
  }
  return nullptr;
}

// Moves the real pointer to the widget's centre in screen coordinates and left-clicks there, so
// the widget gets the same events a user's click would.
void clickOn(FXWindow* widget) {
  std::vector<std::string> args{"mousemove"};
  for (const std::string& coordinate : screenPoint(widget, widget->getWidth() / 2, widget->getHeight() / 2))
    args.push_back(coordinate);
  xdotool(args);
  xdotool({"click", "1"});
}

// Plays a user's steps, one per tick, against the dialog once it is up:
// each step gets the dialog and says whether it is done with it.
class DialogUser : public FXObject {
  FXDECLARE(DialogUser)
  DialogUser() = default;

 public:
  using Step = std::function<void(FXFileDialog&)>;
  // The timer is armed here because openFilesDialog runs a modal loop and returns only when the
  // dialog closes. The destructor removes any pending timer so that no tick reaches a destroyed
  // object.
  explicit DialogUser(std::vector<Step> todo) : steps(std::move(todo)) { app().addTimeout(this, 1, 50); }
  ~DialogUser() override { app().removeTimeout(this, 1); }
  // Runs at most one step per 50 ms tick, and only while a shown file dialog is the modal window.
  // Ticks before the dialog comes up just re-arm.
  long onTimeout(FXObject*, FXSelector, void*) {
    auto* dialog = dynamic_cast<FXFileDialog*>(app().getModalWindow());
    if (dialog && dialog->shown() && next < steps.size()) {
      steps[next++](*dialog);
    } else if (dialog && dialog->shown() && ++idleTicks > 20) {
      // Every step done and the dialog still up: it ignored them. Cancel it
      // so that the test fails instead of waiting forever.
      leftOpen = true;
      // After 20 idle ticks, about a second, cancelling makes the modal loop return.
      dialog->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
    }
    // Re-arms while steps remain or any modal window is still up, so ticking stops once the dialog
    // has closed after the last step.
    if (next < steps.size() || app().getModalWindow()) app().addTimeout(this, 1, 50);
    return 1;
  }
  // Steps already run; the test compares it with the step count to see that none were skipped.
  size_t next = 0;
  int idleTicks = 0;
  bool leftOpen = false;  // the dialog stayed open after the last step

 private:
  std::vector<Step> steps;
};

FXDEFMAP(DialogUser) DialogUserMap[] = {FXMAPFUNC(SEL_TIMEOUT, 1, DialogUser::onTimeout)};
FXIMPLEMENT(DialogUser, FXObject, DialogUserMap, ARRAYNUMBER(DialogUserMap))

DialogUser::Step typeIntoName(const std::string& text) {
  // The first text field in the dialog is taken as the name field. Ctrl+A and BackSpace clear what
  // it held before the text is typed.
  return [text](FXFileDialog& dialog) {
    auto* field = findChild<FXTextField>(&dialog, [](FXTextField*) { return true; });
    // A failed ASSERT leaves only this step's lambda; the dialog keeps running.
    ASSERT_NE(field, nullptr);
    xdotool({"windowfocus", "--sync", std::to_string(dialog.id())});
    clickOn(field);
    xdotool({"key", "ctrl+a", "BackSpace"});
    xdotool({"type", "--delay", "0", text});
  };
}

DialogUser::Step press(const std::string& key) {
  return [key](FXFileDialog&) { xdotool({"key", key}); };
}

DialogUser::Step clickButton(const std::string& label) {
  return [label](FXFileDialog& dialog) {
    // Compares the button's FXString text with the label's characters.
    auto* button = findChild<FXButton>(&dialog, [&](FXButton* b) { return b->getText() == label.c_str(); });
    ASSERT_NE(button, nullptr) << label;
    clickOn(button);
  };
}

DialogUser::Step expectFolderShown(const std::string& folder) {
  return [folder](FXFileDialog& dialog) { EXPECT_EQ(std::string(dialog.getDirectory().text()), folder); };
}

}  // namespace

// Each case opens the dialog at an empty start folder, plays its steps, and checks which paths
// came back.
TEST(OpenFilesDialog, APathTypedIntoTheNameFieldIsTaken) {
  const std::string start = testing_support::makeTempFolder("start");
  const std::string music = testing_support::makeTempFolder("music");
  const std::string song = music + "/song.mp3";
  const std::string other = music + "/other.ogg";
  ASSERT_TRUE(testing_support::writeFile(song, "x"));
  ASSERT_TRUE(testing_support::writeFile(other, "x"));
  FXMainWindow owner(&app(), "owner", nullptr, nullptr, DECOR_ALL, 0, 0, 400, 300);
  owner.create();
  owner.show(PLACEMENT_DEFAULT);

  const struct {
    const char* name;
    std::vector<DialogUser::Step> steps;
    std::vector<std::string> chosen;  // empty: cancelled, nothing taken
  } cases[] = {
      {"a file's full path and Return", {typeIntoName(song), press("Return")}, {song}},
      {"a file's full path and OK", {typeIntoName(song), clickButton("OK")}, {song}},
      {"a folder and OK takes the folder", {typeIntoName(music), clickButton("OK")}, {music}},
      {"a folder and Return opens it, then a name in it",
       {typeIntoName(music), press("Return"), expectFolderShown(music), typeIntoName("other.ogg"),
        press("Return")},
       {other}},
      {"a name that does not exist is not taken",
       {typeIntoName(music + "/missing.mp3"), clickButton("OK"), clickButton("Cancel")},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentinel shows that a cancelled dialog leaves the vector untouched.
    std::vector<std::string> paths{"before"};
    FXString folder = (start + "/").c_str();
    DialogUser user(c.steps);
    openFilesDialog(paths, kAudioFileFilters, "Load Files", folder, &owner);
    // All steps must have run, and the dialog must have closed by itself instead of through the
    // idle cancel.
    EXPECT_EQ(user.next, c.steps.size());
    EXPECT_FALSE(user.leftOpen);
    if (c.chosen.empty()) {
      EXPECT_EQ(paths, std::vector<std::string>{"before"});
    } else {
      EXPECT_EQ(paths, c.chosen);
    }
  }
}
