#pragma once
// Helpers for the tests that need real windows: the one toolkit application
// of the test process (on the test's private X server), real pointer input
// through xdotool (XTest), reading back what a window shows, and a target
// that records the messages widgets send it.

#include "GuiDriving.h"
#include "TestApp.h"

#include <fx.h>

#include <string>
#include <vector>

namespace gui_harness {

/// The process's toolkit application, opened on $DISPLAY at the first call.
inline FX::FXApp& app() { return testing_support::testApp(); }

/// Lets the application handle every pending event and repaint, until the
/// X server has nothing more for it.
inline void settle() { testing_support::settle(app()); }

/// What a window shows right now, pixel by pixel.
struct Grab {
  FX::FXint width = 0;
  FX::FXint height = 0;
  std::vector<FX::FXColor> pixels;
  FX::FXColor at(FX::FXint x, FX::FXint y) const { return pixels[y * width + x]; }
};
Grab grabWindow(const FX::FXWindow* window);

/// Runs xdotool with `arguments` against the test's display and waits for it;
/// then settles the application.
inline void xdotool(const std::vector<std::string>& arguments) { testing_support::xdotool(app(), arguments); }

using testing_support::screenPoint;

/// A message target that records what it is sent (all but the idle-time
/// SEL_UPDATE polls). It reports handled only
/// the message types it was told to accept, so that the widget's own
/// behaviour runs for everything else.
class MessageLog : public FX::FXObject {
public:
  struct Entry {
    FX::FXuint type;
    FX::FXuint id;
    FX::FXObject* sender;
    FX::FXival value;      // the message data as an integer
    FX::FXint eventCode;   // FXEvent::code for event messages, else 0
  };

  explicit MessageLog(std::vector<FX::FXuint> acceptedTypes) : accepted(std::move(acceptedTypes)) {}

  long handle(FX::FXObject* sender, FX::FXSelector selector, void* data) override;

  /// The recorded entries of one message type.
  std::vector<Entry> ofType(FX::FXuint type) const;
  void clear() { entries.clear(); }

  std::vector<Entry> entries;

private:
  std::vector<FX::FXuint> accepted;
};

}  // namespace gui_harness
