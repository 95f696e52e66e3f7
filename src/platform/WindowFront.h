#pragma once
// Bringing a top-level window to the user on the X display. GUI thread only.

/// Maps `window` again when something unmapped it (the toolkit still takes
/// it for shown then), raises it, and asks the window manager to make it the
/// active window (_NET_ACTIVE_WINDOW), which is how a desktop brings back a
/// minimised window. `display` is the application's Display*.
void bringToFront(void* display, unsigned long window);
