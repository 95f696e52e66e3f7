#pragma once
// The skin's shared resources: made and owned by the player window, lent to
// the playlist and library windows for their whole life. The colours are set
// from the settings before any window is created on screen.

#include <fx.h>

struct Skin {
  FX::FXIcon* images[26] = {};        // button images, see images/SkinImages.h
  FX::FXImage* gradient = nullptr;    // 100 x 40 vertical gradient of the button bars
  FX::FXIcon* appIcon = nullptr;      // 32 x 32 window icon
  FX::FXFont* normalFont = nullptr;   // "serif" 10 pt
  FX::FXColor colorBack1 = FXRGB(0, 0, 0);
  FX::FXColor colorBack2 = FXRGB(50, 50, 50);
  FX::FXColor color1 = FXRGB(0, 238, 0);
  FX::FXColor color2 = FXRGB(247, 148, 28);
  FX::FXColor colorGrad1 = FXRGB(0, 64, 64);
  FX::FXColor colorGrad2 = FXRGB(0, 255, 255);
};
