/*
 * Reads back what a window shows and records the messages a target is sent.
 */
#include "GuiHarness.h"

#include <algorithm>

using namespace FX;

namespace gui_harness {

// Settles first so pending paints are on screen, copies the window into a server image, then
// restores it to the client to read width × height pixels.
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

long MessageLog::handle(FXObject* sender, FXSelector selector, void* data) {
  const FXuint type = FXSELTYPE(selector);
  if (type == SEL_UPDATE) return 0;  // idle-time polling, not something sent
  FXint code = 0;
  // Only these message types are read as FXEvent data; all others record a code of 0.
  if (type == SEL_MOUSEWHEEL || type == SEL_LEFTBUTTONPRESS || type == SEL_MOTION) {
    code = static_cast<FXEvent*>(data)->code;
  }
  entries.push_back({type, FXSELID(selector), sender, reinterpret_cast<FXival>(data), code});
  // Every message is recorded, but only accepted types report handled.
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
