#pragma once
// The skin: the fonts, button images, gradient and window icon that the
// player's windows share, and their colours. The player window owns one for
// its whole life and lends it to the playlist and library windows, which are
// deleted before it. The colours are set from the settings before any window
// is created on the display.
//
// Thread contract: GUI thread only.

#include "widgets/ScriptFont.h"

#include <fx.h>

class Skin {
public:
  Skin() = default;
  /// Frees what load() made; the application must still be open.
  ~Skin();
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

  /// Makes the fonts, images, gradient and icon on `app`, not yet created on
  /// the display. Call once, before anything is lent out.
  void load(FX::FXApp* app);
  /// Creates every resource on the display, for windows built after the
  /// application was created (the player's own windows create what they show).
  void create();

  // Made by load() and owned by the skin: borrowers never delete or replace them.
  FX::FXIcon* images[26] = {};        // button images, see images/SkinImages.h
  FX::FXImage* gradient = nullptr;    // 100 x 40 vertical gradient of the button bars
  FX::FXIcon* appIcon = nullptr;      // 32 x 32 window icon
  // The fonts draw text of any script: their own face where it has the
  // letters, another face of the same style where not (see ScriptFont).
  ScriptFont* normalFont = nullptr;   // "serif" 10 pt
  ScriptFont* titleFont = nullptr;    // "serif" 10 pt bold italic, the player's title line
  ScriptFont* infoFont = nullptr;     // "serif" 11 pt, the player's status line
  ScriptFont* listFont = nullptr;     // the toolkit's normal font, the playlist's rows

  FX::FXColor colorBack1 = FXRGB(0, 0, 0);
  FX::FXColor colorBack2 = FXRGB(50, 50, 50);
  FX::FXColor color1 = FXRGB(0, 238, 0);
  FX::FXColor color2 = FXRGB(247, 148, 28);
  FX::FXColor colorGrad1 = FXRGB(0, 64, 64);
  FX::FXColor colorGrad2 = FXRGB(0, 255, 255);
};
