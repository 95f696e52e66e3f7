#include "TestApp.h"

#include <fx.h>

namespace testing_support {

FX::FXApp& testApp() {
  static FX::FXApp* app = [] {
    auto* made = new FX::FXApp("BriselPlayer", "FOX-TOOLKIT");
#ifdef TARNWICK_GUI_TEST
    static int argc = 1;
    static char name[] = "tarnwick-test";
    static char* argv[] = {name, nullptr};
    made->init(argc, argv);
    made->create();
#endif
    return made;
  }();
  return *app;
}

void createNewWindows(FX::FXApp& app) {
  // The application's own create() creates the root's children once only. A
  // window's create() may do more than create (the player's loads its files
  // and starts playing), so windows already created are left alone.
  for (FX::FXWindow* window = app.getRootWindow()->getFirst(); window; window = window->getNext()) {
    if (!window->id()) window->create();
  }
}

}  // namespace testing_support
