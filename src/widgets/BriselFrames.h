#pragma once
// Frames whose background is an image repeated across and down their whole
// area (the skin's gradient behind the button bars). The image is lent, not
// owned. Without an image, or with one that is not yet created on the
// display, the frame shows its back colour only.
//
// Thread contract: GUI thread only.

#include <fx.h>

class BriselHorizontalFrame : public FX::FXHorizontalFrame {
  FXDECLARE(BriselHorizontalFrame)
protected:
  BriselHorizontalFrame() = default;

public:
  BriselHorizontalFrame(FX::FXComposite* parent, FX::FXImage* backImage, FX::FXuint options = 0,
                        FX::FXint padLeft = FX::DEFAULT_SPACING,
                        FX::FXint padRight = FX::DEFAULT_SPACING,
                        FX::FXint padTop = FX::DEFAULT_SPACING,
                        FX::FXint padBottom = FX::DEFAULT_SPACING,
                        FX::FXint hSpacing = FX::DEFAULT_SPACING,
                        FX::FXint vSpacing = FX::DEFAULT_SPACING);

  long onPaint(FX::FXObject*, FX::FXSelector, void*);
  FX::FXImage* getBackImage() const { return backImage; }

private:
  FX::FXImage* backImage = nullptr;
};

class BriselVerticalFrame : public FX::FXVerticalFrame {
  FXDECLARE(BriselVerticalFrame)
protected:
  BriselVerticalFrame() = default;

public:
  BriselVerticalFrame(FX::FXComposite* parent, FX::FXImage* backImage, FX::FXuint options = 0,
                      FX::FXint padLeft = FX::DEFAULT_SPACING,
                      FX::FXint padRight = FX::DEFAULT_SPACING,
                      FX::FXint padTop = FX::DEFAULT_SPACING,
                      FX::FXint padBottom = FX::DEFAULT_SPACING,
                      FX::FXint hSpacing = FX::DEFAULT_SPACING,
                      FX::FXint vSpacing = FX::DEFAULT_SPACING);

  long onPaint(FX::FXObject*, FX::FXSelector, void*);
  FX::FXImage* getBackImage() const { return backImage; }

private:
  FX::FXImage* backImage = nullptr;
};
