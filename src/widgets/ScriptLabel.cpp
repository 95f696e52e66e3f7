#include "widgets/ScriptLabel.h"

#include "widgets/ScriptFont.h"

using namespace FX;

FXDEFMAP(ScriptLabel) ScriptLabelMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, ScriptLabel::onPaint),
};

FXIMPLEMENT(ScriptLabel, FXLabel, ScriptLabelMap, ARRAYNUMBER(ScriptLabelMap))

ScriptLabel::ScriptLabel(FXComposite* parent, const FXString& text, FXIcon* icon, FXuint options, FXint x, FXint y,
                         FXint width, FXint height, FXint padLeft, FXint padRight, FXint padTop, FXint padBottom)
    : FXLabel(parent, text, icon, options, x, y, width, height, padLeft, padRight, padTop, padBottom) {}

long ScriptLabel::onPaint(FXObject* sender, FXSelector selector, void* ptr) {
  // The toolkit's painting measures and draws through `font`; it holds the
  // chosen face for this one paint only, so getFont() and the layout keep
  // the label's own font.
  FXFont* own = font;
  font = fontForText(own, label);
  const long handled = FXLabel::onPaint(sender, selector, ptr);
  font = own;
  return handled;
}
