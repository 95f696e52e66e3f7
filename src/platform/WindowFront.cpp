/*
 * Maps and raises the window, then sends a _NET_ACTIVE_WINDOW client message to the root window
 * for the window manager.
 */
#include "platform/WindowFront.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

void bringToFront(void* display, unsigned long window) {
  Display* x = static_cast<Display*>(display);
  if (!x || !window) return;
  XMapRaised(x, window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // the request comes from an application
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Flushes so the requests go out now instead of at the next pass of the event loop.
  XFlush(x);
}
