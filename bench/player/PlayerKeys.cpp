#include "PlayerKeys.h"

#include "Recorder.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace bench {

namespace {

// An error (the window went away between finding and focusing it) must not
// end the benchmark, as Xlib's own handler would.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

PlayerKeys::PlayerKeys() : display_(XOpenDisplay(nullptr)) {
  int event = 0, error = 0, major = 0, minor = 0;
  xtest_ = display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
}

PlayerKeys::~PlayerKeys() {
  if (display_) XCloseDisplay(display_);
}

Window PlayerKeys::findPlayer() const {
  Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(display_, children[i], &name) && name) {
      if (std::strcmp(name, "Tarnwick Audio Player") == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

bool PlayerKeys::focusPlayer(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while ((player_ = findPlayer()) == None) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // No window manager on the benchmark's display: the focus is set here.
  const auto previous = XSetErrorHandler(ignoreError);
  XSetInputFocus(display_, player_, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  XSetErrorHandler(previous);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus == player_;
}

double PlayerKeys::tap(KeySym key) {
  const KeyCode code = XKeysymToKeycode(display_, key);
  if (code == 0) return -1;
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
  return monotonicSeconds();
}

}  // namespace bench
