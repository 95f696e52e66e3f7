/*
 * Paints a borderless image button by replacing the toolkit's paint handler entirely.
 * paintBackground fills the whole button and picks the icon from the enabled, hover and press
 * state. onPaint then places icon and label with the toolkit's justification and draws them
 * plainly when enabled, or sunken and etched when disabled.
 */
#include "widgets/BriselButton.h"

using namespace FX;

FXDEFMAP(BriselButton) BriselButtonMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, BriselButton::onPaint),
};

FXIMPLEMENT(BriselButton, FXButton, BriselButtonMap, ARRAYNUMBER(BriselButtonMap))

BriselButton::BriselButton(FXComposite* parent, const FXString& text, FXIcon* normalIcon,
                           FXIcon* hoverIcon, FXObject* target, FXSelector selector,
                           FXuint options)
    : FXButton(parent, text, normalIcon, target, selector, options, 0, 0, 0, 0, 0, 0, 0, 0),
      normalIcon(normalIcon),
      hoverIcon(hoverIcon) {}

void BriselButton::create() {
  FXButton::create();
  if (normalIcon) normalIcon->create();
  if (hoverIcon) hoverIcon->create();
}

void BriselButton::paintBackground(FXDCWindow& dc) {
  const bool enabled = isEnabled();
  const bool hovered = underCursor();
  FXColor fill = backColor;
  if (enabled && hovered && state == STATE_UP) {
    // With no hover icon, the button keeps showing normalIcon.
    setIcon(hoverIcon ? hoverIcon : normalIcon);
  } else if (enabled && hovered && state == STATE_DOWN) {
    // Pressed under the pointer: keep the hover icon.
  } else if (enabled && state == STATE_ENGAGED) {
    fill = hiliteColor;
  } else {
    // Disabled, pointer away, or pressed with the pointer moved off: the icon goes back to
    // normalIcon.
    setIcon(normalIcon);
  }
  dc.setForeground(fill);
  dc.fillRectangle(0, 0, width, height);
}

long BriselButton::onPaint(FXObject*, FXSelector, void* ptr) {
  FXDCWindow dc(this, static_cast<FXEvent*>(ptr));
  paintBackground(dc);

  FXint tw = 0, th = 0, iw = 0, ih = 0, tx, ty, ix, iy;
  if (!label.empty()) {
    tw = labelWidth(label);
    th = labelHeight(label);
  }
  if (icon) {
    iw = icon->getWidth();
    ih = icon->getHeight();
  }
  just_x(tx, ix, tw, iw);
  just_y(ty, iy, th, ih);
  // Pressed or engaged, both icon and label move one pixel right and down.
  if (state != STATE_UP) {
    ++tx, ++ty, ++ix, ++iy;
  }

  if (isEnabled()) {
    if (icon) dc.drawIcon(icon, ix, iy);
    if (!label.empty()) {
      dc.setFont(font);
      dc.setForeground(textColor);
      drawLabel(dc, label, hotoff, tx, ty, tw, th);
    }
  } else {
    if (icon) dc.drawIconSunken(icon, ix, iy);
    if (!label.empty()) {
      dc.setFont(font);
      dc.setForeground(hiliteColor);
      // The highlight copy one pixel down-right under the shadow copy gives the etched look.
      drawLabel(dc, label, hotoff, tx + 1, ty + 1, tw, th);
      dc.setForeground(shadowColor);
      drawLabel(dc, label, hotoff, tx, ty, tw, th);
    }
  }
  // Returning 1 marks the paint handled, so no base border is drawn.
  return 1;
}
