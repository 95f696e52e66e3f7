/*
 * Drives windows from a GUI test, either the test's own toolkit windows through the given
 * application's event loop or the windows of a started program through xdotool. settle and
 * runUntil both pump events: settle until the display has been quiet for three rounds in a row,
 * runUntil until a condition holds or a deadline passes. xdotool() runs the tool through
 * runProcess and then settles, so the input it sent has been handled before it returns.
 * findWindow, waitForWindow and pressKeys take no application and only run xdotool.
 */
#include "GuiDriving.h"

#include "TestSupport.h"

#include <fx.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace FX;

namespace testing_support {

void settle(FXApp& app) {
  // Input sent by another client can arrive a moment after it exits, so a
  // few quiet rounds in a row are needed before we call the display idle.
  for (int quietRounds = 0; quietRounds < 3;) {
    app.flush(true);
    if (app.peekEvent()) {
      app.runWhileEvents();
      quietRounds = 0;
    } else {
      app.repaint();
      ++quietRounds;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }
}

bool runUntil(FXApp& app, const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // Checked once more at the deadline, so a condition that became true during the last wait
    // still counts as met.
    if (std::chrono::steady_clock::now() > deadline) return done();
    // The call does not block; when it handles no event, a short sleep keeps the loop from
    // spinning.
    if (!app.runOneEvent(false)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void xdotool(FXApp& app, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Gives the tool 20 seconds; its stdout and stderr are captured and shown if the exit code is
  // not 0.
  const ProcessResult result = runProcess(argv, {}, 20);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  settle(app);
}

std::vector<std::string> screenPoint(const FXWindow* window, int x, int y) {
  FXint rootX = 0, rootY = 0;
  window->translateCoordinatesTo(rootX, rootY, window->getApp()->getRootWindow(), x, y);
  return {std::to_string(rootX), std::to_string(rootY)};
}

namespace {

// Walks the tree depth-first. FXButton derives from FXLabel, so the second cast is what keeps
// button captions out of the text.
void collectLabels(const FXWindow* window, std::string& text) {
  for (const FXWindow* child = window->getFirst(); child; child = child->getNext()) {
    const auto* label = dynamic_cast<const FXLabel*>(child);
    if (label && !dynamic_cast<const FXButton*>(child)) text += label->getText().text();
    collectLabels(child, text);
  }
}

}  // namespace

std::string messageBoxText(FXMessageBox* box) {
  std::string text = std::string(box->getTitle().text()) + "|";
  collectLabels(box, text);
  return text;
}

std::string findWindow(const std::string& name) {
  const ProcessResult r = runProcess({"xdotool", "search", "--onlyvisible", "--name", name});
  if (r.exitCode != 0) return {};
  // Keeps only the first line, the first matching id; a search that finds nothing exits non-zero
  // and gives "".
  return r.output.substr(0, r.output.find('\n'));
}

std::string waitForWindow(const std::string& name, double timeoutSeconds) {
  std::string id;
  // Each search result is stored in id, so after a timeout the empty result of the last search is
  // returned.
  waitUntil([&] { return !(id = findWindow(name)).empty(); }, timeoutSeconds);
  return id;
}

void pressKeys(const std::string& window, const std::string& keys) {
  // Exit codes are not checked here, unlike in xdotool().
  runProcess({"xdotool", "windowfocus", "--sync", window});
  runProcess({"xdotool", "key", "--clearmodifiers", keys});
}

}  // namespace testing_support
