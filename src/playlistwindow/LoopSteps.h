#pragma once
// The toolkit's event loop as playback's StepScheduler: the windows that
// own a playback (and their test and benchmark stand-ins) run its add steps
// as a chore (when the loop is idle) or after a delay.
// GUI thread only.

#include <fx.h>

/// Asks for `target`'s `message` when the loop is idle (`delayMs` 0 or less)
/// or after `delayMs`; a request already pending is not doubled.
inline void scheduleLoopStep(FX::FXApp& app, FX::FXObject* target, FX::FXSelector message, int delayMs) {
  if (delayMs <= 0) {
    if (!app.hasChore(target, message)) app.addChore(target, message);
  } else if (!app.hasTimeout(target, message)) {
    app.addTimeout(target, message, delayMs);
  }
}
