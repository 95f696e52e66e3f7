#pragma once
// A slider whose head jumps to the pointer on a left click (the left button
// does what the toolkit slider's middle button does: the head's centre goes
// under the pointer at once, SEL_CHANGED follows, and the release sends
// SEL_COMMAND when the value changed) and which never moves on the mouse
// wheel: the wheel message goes to its target untouched.
//
// Thread contract: GUI thread only.

#include <fx.h>

class MySlider : public FX::FXSlider {
  FXDECLARE(MySlider)
protected:
  MySlider() = default;

public:
  /// A toolkit slider with all paddings 0.
  MySlider(FX::FXComposite* parent, FX::FXObject* target = nullptr, FX::FXSelector selector = 0,
           FX::FXuint options = FX::SLIDER_NORMAL, FX::FXint x = 0, FX::FXint y = 0,
           FX::FXint width = 0, FX::FXint height = 0);

  /// Hands the wheel message, as received, to the target; handled always,
  /// whether the slider is enabled or not.
  long onMouseWheel(FX::FXObject*, FX::FXSelector, void*);

  void create() override;
  void disable() override;

private:
  /// A disabled toolkit window stops taking button events from the X
  /// server, which then passes a wheel turn over it on to the windows
  /// behind, and the target never hears of it. A disabled slider keeps
  /// taking them: the wheel still goes to the target, while the slider
  /// itself ignores clicks as long as it is disabled.
  void keepTakingButtons();
};
