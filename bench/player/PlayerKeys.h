#pragma once
// Key presses for the player's main window as a keyboard gives them: the
// XTEST extension makes the X server generate them, and the server sends
// them to the window with the input focus, which is the player's. The
// player then takes them by its own way (its key handlers and
// accelerators). Main thread only; a connection of its own to the display.

#include <X11/Xlib.h>

namespace bench {

class PlayerKeys {
 public:
  /// Connects to $DISPLAY; see ok().
  PlayerKeys();
  ~PlayerKeys();
  PlayerKeys(const PlayerKeys&) = delete;
  PlayerKeys& operator=(const PlayerKeys&) = delete;

  /// A display with the XTEST extension.
  bool ok() const { return display_ != nullptr && xtest_; }
  /// Waits up to `seconds` for the player's main window ("Tarnwick Audio
  /// Player", mapped) and gives it the input focus; false when it did not
  /// appear or would not take the focus.
  bool focusPlayer(double seconds);
  /// Presses and releases `key`: the monotonicSeconds() right after the X
  /// server confirmed it generated both (the command's delivery); -1 when
  /// the key has no key code.
  double tap(KeySym key);

 private:
  /// The mapped top-level window named as the player's; None when none.
  Window findPlayer() const;

  Display* display_ = nullptr;
  bool xtest_ = false;
  Window player_ = None;
};

}  // namespace bench
