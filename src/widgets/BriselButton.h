#pragma once
// An image button without borders whose icon changes to `hoverIcon` while
// the pointer is over it. Pressed or engaged, icon and text shift one pixel
// right and down; an engaged button is filled with the highlight colour; a
// disabled one shows `normalIcon` sunken. No border, 3-D edge or focus
// rectangle is ever drawn, whatever the frame options say.
//
// The icons are lent, not owned: whoever made them keeps them alive for the
// life of the button. Create the button with BUTTON_TOOLBAR so that the
// toolkit repaints it when the pointer enters and leaves.
//
// Thread contract: GUI thread only.

#include <fx.h>

class BriselButton : public FX::FXButton {
  FXDECLARE(BriselButton)
protected:
  BriselButton() = default;

public:
  /// A toolkit button with `text` (e.g. "\tTool tip"), `normalIcon` as its
  /// icon, position and size 0 and all paddings 0.
  BriselButton(FX::FXComposite* parent, const FX::FXString& text, FX::FXIcon* normalIcon,
               FX::FXIcon* hoverIcon, FX::FXObject* target = nullptr, FX::FXSelector selector = 0,
               FX::FXuint options = FX::BUTTON_TOOLBAR | FX::LAYOUT_CENTER_Y);

  /// Creates the window, its font and both icons.
  void create() override;

  long onPaint(FX::FXObject*, FX::FXSelector, void*);

  FX::FXIcon* getNormalIcon() const { return normalIcon; }
  FX::FXIcon* getHoverIcon() const { return hoverIcon; }

private:
  /// Fills the background for the current state and picks the icon.
  void paintBackground(FX::FXDCWindow& dc);

  FX::FXIcon* normalIcon = nullptr;
  FX::FXIcon* hoverIcon = nullptr;
};
