#pragma once
// A label that shows text of any script: it paints its text with the face its
// font (a ScriptFont) chooses for that text, whoever set the text. Its size
// follows the font itself, so a text in another script does not move the
// layout. Any other font paints as a plain label does.
//
// Thread contract: GUI thread only.

#include <fx.h>

class ScriptLabel : public FX::FXLabel {
  FXDECLARE(ScriptLabel)
protected:
  ScriptLabel() = default;

public:
  /// As FXLabel's constructor.
  ScriptLabel(FX::FXComposite* parent, const FX::FXString& text, FX::FXIcon* icon = nullptr,
              FX::FXuint options = FX::LABEL_NORMAL, FX::FXint x = 0, FX::FXint y = 0, FX::FXint width = 0,
              FX::FXint height = 0, FX::FXint padLeft = FX::DEFAULT_PAD, FX::FXint padRight = FX::DEFAULT_PAD,
              FX::FXint padTop = FX::DEFAULT_PAD, FX::FXint padBottom = FX::DEFAULT_PAD);

  long onPaint(FX::FXObject*, FX::FXSelector, void*);
};
