#pragma once
// The player window's message identifiers. The playlist window sends several
// of them to the player (its transport keys), so their order is shared and
// lives here rather than in the window's own header.

#include <fx.h>

namespace PlayerMessages {

enum : FX::FXSelector {
  ID_PLAYPAUSE = FX::FXMainWindow::ID_LAST,
  ID_LOADFILES,
  ID_STOP,
  ID_POSITION,
  ID_TICK,
  ID_FADE,
  ID_NEXT,
  ID_PREVIOUS,
  ID_UNUSED,  // reserved: no message carries it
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
  ID_LAST
};

}  // namespace PlayerMessages
