/*
 * Turns on the X keyboard extension's detectable auto-repeat and reports whether the server
 * supports it.
 */
#include "platform/KeyRepeat.h"

#include <X11/XKBlib.h>

bool askDetectableAutoRepeat(void* display) {
  if (!display) return false;
  Bool supported = False;
  XkbSetDetectableAutoRepeat(static_cast<Display*>(display), True, &supported);
  return supported == True;
}
