/*
 * Draws and measures one playlist row. The length text is drawn at the right, and the label starts
 * at a small left margin and is shortened by fitLabel to the room left between them. The PLAYING
 * state bit picks the text colour, and width and height come from the list's font.
 */
#include "playlist/PlayListItem.h"

#include "playlist/PlaylistText.h"

using namespace FX;

FXIMPLEMENT(PlayListItem, FXListItem, nullptr, 0)

namespace {

// Left margin of the text, and the gaps that keep the length column clear
// of the right edge and of the label.
constexpr FXint kTextStart = 3;
constexpr FXint kLengthRightGap = 6;
constexpr FXint kLabelGap = 8;
constexpr FXint kSideSpacing = 6;
constexpr FXint kLineSpacing = 4;

FXint widthOf(const FXFont* font, const FXString& text) {
  return font->getTextWidth(text.text(), text.length());
}

}  // namespace

PlayListItem::PlayListItem(const FXString& label, FXint length) : FXListItem(label), length(length) {}

void PlayListItem::markPlaying(FXbool on) {
  if (on)
    state |= PLAYING;
  else
    state &= ~PLAYING;
}

void PlayListItem::draw(const FXList* list, FXDC& dc, FXint x, FXint y, FXint width,
                        FXint height) {
  // The focus rectangle is drawn one pixel inside the row, even for an empty label.
  if (hasFocus()) dc.drawFocusRectangle(x + 1, y + 1, width - 2, height - 2);
  const FXint textX = x + kTextStart;
  if (label.empty()) return;

  FXFont* font = list->getFont();
  dc.setFont(font);
  if (!isEnabled())
    dc.setForeground(makeShadowColor(list->getBackColor()));
  else if (isPlaying())
    dc.setForeground(list->getSelTextColor());
  else
    dc.setForeground(list->getTextColor());

  const FXString lengthLabel = lengthText(length);
  const FXint lengthWidth = widthOf(font, lengthLabel);
  // Centres the text vertically: with height 20, font height 14 and ascent 11, the baseline is y +
  // 3 + 11.
  const FXint baseline = y + (height - font->getFontHeight()) / 2 + font->getFontAscent();
  dc.drawText(width - lengthWidth - kLengthRightGap, baseline, lengthLabel);

  // With x 0, width 300 and a length text 40 wide, the label gets 300 - 40 - 8 - 3 = 249 pixels.
  const FXint room = width - lengthWidth - kLabelGap - textX;
  const FXString shown =
      fitLabel(label, room, [font](const FXString& text) { return widthOf(font, text); });
  dc.drawText(textX, baseline, shown);
}

FXint PlayListItem::getWidth(const FXList* list) const {
  if (label.empty()) return kSideSpacing;
  const FXFont* font = list->getFont();
  // The width covers both texts so that the horizontal scroll range reaches the length column.
  return widthOf(font, label) + widthOf(font, lengthText(length)) + kSideSpacing;
}

FXint PlayListItem::getHeight(const FXList* list) const {
  if (label.empty()) return kLineSpacing;
  return list->getFont()->getFontHeight() + kLineSpacing;
}
