// Files dragged onto the player window from a file manager.

#include "PlayerWindow.h"

#include "platform/UriList.h"

using namespace FX;

void PlayerWindow::acceptDropsEverywhere(FXWindow* window) {
  // The toolkit names the URI list type but leaves registering it to us.
  if (!urilistType) urilistType = getApp()->registerDragType(urilistTypeName);
  window->dropEnable();
  // A part with no target of its own (a frame, a label) sends its drop
  // messages here; the buttons and sliders already do.
  if (window != this && !window->getTarget()) {
    window->setTarget(this);
    window->setSelector(ID_DROP);
  }
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) acceptDropsEverywhere(child);
}

long PlayerWindow::onDNDMotion(FXObject* sender, FXSelector selector, void* data) {
  acceptDrop(offeredDNDType(FROM_DRAGNDROP, urilistType) ? DRAG_COPY : DRAG_REJECT);
  return 1;
}

long PlayerWindow::onDNDDrop(FXObject* sender, FXSelector selector, void* data) {
  FXString text;
  if (!getDNDData(FROM_DRAGNDROP, urilistType, text)) return 1;
  const std::vector<std::string> paths = localPathsFromUriList(text.text());
  if (paths.empty()) return 1;
  playback_->addDropped(paths);
  return 1;
}
