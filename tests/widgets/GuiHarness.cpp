#include "GuiHarness.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace FX;

namespace gui_harness {

FXApp& app() {
  static FXApp* application = [] {
    auto* created = new FXApp("BriselPlayerTest", "FOX-TOOLKIT");
    static int argc = 1;
    static char name[] = "gui-test";
    static char* argv[] = {name, nullptr};
    created->init(argc, argv);
    created->create();
    return created;
  }();
  return *application;
}

void settle() {
  FXApp& application = app();
  // Input sent by another client can arrive a moment after it exits, so a
  // few quiet rounds in a row are needed before we call the display idle.
  for (int quietRounds = 0; quietRounds < 3;) {
    application.flush(true);
    if (application.peekEvent()) {
      application.runWhileEvents();
      quietRounds = 0;
    } else {
      application.repaint();
      ++quietRounds;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }
}

Grab grabWindow(const FXWindow* window) {
  settle();
  Grab grab;
  grab.width = window->getWidth();
  grab.height = window->getHeight();
  FXImage image(&app(), nullptr, IMAGE_KEEP, grab.width, grab.height);
  image.create();
  {
    FXDCWindow dc(&image);
    dc.drawArea(window, 0, 0, grab.width, grab.height, 0, 0);
  }
  image.restore();
  grab.pixels.assign(image.getData(), image.getData() + grab.width * grab.height);
  return grab;
}

void xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const testing_support::ProcessResult result = testing_support::runProcess(argv, {}, 20);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  settle();
}

std::vector<std::string> screenPoint(const FXWindow* window, FXint x, FXint y) {
  FXint rootX = 0, rootY = 0;
  window->translateCoordinatesTo(rootX, rootY, app().getRootWindow(), x, y);
  return {std::to_string(rootX), std::to_string(rootY)};
}

long MessageLog::handle(FXObject* sender, FXSelector selector, void* data) {
  const FXuint type = FXSELTYPE(selector);
  if (type == SEL_UPDATE) return 0;  // idle-time polling, not something sent
  FXint code = 0;
  if (type == SEL_MOUSEWHEEL || type == SEL_LEFTBUTTONPRESS || type == SEL_MOTION) {
    code = static_cast<FXEvent*>(data)->code;
  }
  entries.push_back({type, FXSELID(selector), sender, reinterpret_cast<FXival>(data), code});
  return std::find(accepted.begin(), accepted.end(), type) != accepted.end() ? 1 : 0;
}

std::vector<MessageLog::Entry> MessageLog::ofType(FXuint type) const {
  std::vector<Entry> result;
  for (const Entry& entry : entries) {
    if (entry.type == type) result.push_back(entry);
  }
  return result;
}

}  // namespace gui_harness
