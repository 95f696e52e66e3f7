#pragma once
// The player window's message identifiers.

#include <fx.h>

namespace PlayerMessages {

enum : FX::FXSelector {
  ID_PLAYPAUSE = FX::FXMainWindow::ID_LAST,
  ID_LOADFILES,
  ID_STOP,
  ID_POSITION,
  ID_TICK,
  ID_ENGINE_EVENTS,  // the engine's event descriptor is readable
  ID_NEXT,
  ID_PREVIOUS,
  ID_HAND_OFF,  // the hand-off folder changed
  ID_SHOWPLAYLIST,
  ID_VOLUME,
  ID_ABOUT,
  ID_REPEAT,
  ID_SHUFFLE,
  ID_CROSSFADE,
  ID_LIBRARY,
  ID_PLAYLIST,
  ID_ADD_STEP,  // the player's own: the next step of an add in progress
  ID_DROP,      // the player's own: files dragged onto a part of the main window
  ID_CLOSE_LATER,  // the player's own: a close that came while another part's box was up
  ID_LAST
};

}  // namespace PlayerMessages
