#pragma once
// Key repetition on the X display.

/// Asks the X server to repeat a held key as further presses followed by a
/// single release (detectable auto-repeat) for this client. `display` is the
/// application's Display*. False when the server cannot.
bool askDetectableAutoRepeat(void* display);
