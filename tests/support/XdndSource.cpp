// A drag source for tests, standing in for a file manager: drags a URI list
// out of a window of its own to a point of the screen over XDND and drops it
// there. Run it while the test's own window waits for the drop.
// Usage: xdnd_source X Y URI...  (X, Y in root coordinates)
// Exits 0 when the window at that point took the drop, 1 when it refused it,
// 2 on a usage or set-up error.

#include <fx.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace FX;

namespace {

class Source : public FXMainWindow {
  FXDECLARE(Source)
 protected:
  Source() = default;

 public:
  Source(FXApp* app, const FXString& uriList)
      : FXMainWindow(app, "xdnd source", nullptr, nullptr, DECOR_NONE, 0, 0, 10, 10), list(uriList) {}

  // The target asks for the data of the drop.
  long onDNDRequest(FXObject* sender, FXSelector selector, void* data) {
    const FXEvent* event = static_cast<const FXEvent*>(data);
    if (event->target == urilistType) {
      setDNDData(FROM_DRAGNDROP, urilistType, list);
      return 1;
    }
    return FXMainWindow::onDNDRequest(sender, selector, data);
  }

 private:
  FXString list;
};

FXDEFMAP(Source) SourceMap[] = {FXMAPFUNC(SEL_DND_REQUEST, 0, Source::onDNDRequest)};
FXIMPLEMENT(Source, FXMainWindow, SourceMap, ARRAYNUMBER(SourceMap))

// Runs the event loop for a while, so that the target's answers arrive.
void pump(FXApp& app, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (!app.runOneEvent(false)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  FXString uriList;
  for (int i = 3; i < argc; ++i) uriList += FXString(argv[i]) + "\r\n";
  int fxArgc = 1;
  FXApp app("xdnd-source", "tests");
  app.init(fxArgc, argv);
  Source* source = new Source(&app, uriList);
  app.create();
  source->show();
  FXWindow::urilistType = app.registerDragType(FXWindow::urilistTypeName);
  if (!source->beginDrag(&FXWindow::urilistType, 1)) return 2;
  // A few positions, as a moving pointer gives, until the target answers.
  FXDragAction answer = DRAG_REJECT;
  for (int step = 0; step < 100 && answer == DRAG_REJECT; ++step) {
    source->handleDrag(x, y, DRAG_COPY);
    pump(app, 50);
    answer = source->didAccept();
  }
  const FXDragAction done = source->endDrag(answer != DRAG_REJECT);
  pump(app, 200);
  return answer != DRAG_REJECT && done != DRAG_REJECT ? 0 : 1;
}
