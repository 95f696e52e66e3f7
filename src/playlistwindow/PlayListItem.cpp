/*
 * Draws one playlist row and reports its size. The length text is measured in the list's font and
 * placed at the right edge. The label, in a font chosen by fontForText for its letters, is cut by
 * fitLabel to the room left of the length text.
 */
#include "playlistwindow/PlayListItem.h"

#include "playlist/PlaylistText.h"
#include "widgets/ScriptFont.h"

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
  // The focus rectangle is drawn before the empty-label check, so an empty row still shows focus.
  if (hasFocus()) dc.drawFocusRectangle(x + 1, y + 1, width - 2, height - 2);
  const FXint textX = x + kTextStart;
  if (label.empty()) return;

  // The label's letters choose the face; the length column and the row's
  // height keep the list's font.
  FXFont* font = list->getFont();
  FXFont* labelFont = fontForText(font, label);
  dc.setFont(font);
  // A disabled row takes the shadow colour even when it is playing.
  if (!isEnabled())
    dc.setForeground(makeShadowColor(list->getBackColor()));
  else if (isPlaying())
    dc.setForeground(list->getSelTextColor());
  else
    dc.setForeground(list->getTextColor());

  const FXString lengthLabel = lengthText(length);
  const FXint lengthWidth = widthOf(font, lengthLabel);
  // Centres the font box in the row: height 20 with font height 14 and ascent 11 puts the baseline
  // at y + 3 + 11.
  const FXint baseline = y + (height - font->getFontHeight()) / 2 + font->getFontAscent();
  dc.drawText(width - lengthWidth - kLengthRightGap, baseline, lengthLabel);

  // With x 0, width 200 and a 30-pixel length text, the label gets 200 - 30 - 8 - 3 = 159 pixels.
  const FXint room = width - lengthWidth - kLabelGap - textX;
  const FXString shown =
      fitLabel(label, room, [labelFont](const FXString& text) { return widthOf(labelFont, text); });
  dc.setFont(labelFont);
  dc.drawText(textX, baseline, shown);
}

FXint PlayListItem::getWidth(const FXList* list) const {
  if (label.empty()) return kSideSpacing;
  FXFont* font = list->getFont();
  // The label is measured in its own chosen font and the length text in the list's font, as draw
  // uses them.
  return widthOf(fontForText(font, label), label) + widthOf(font, lengthText(length)) + kSideSpacing;
}

FXint PlayListItem::getHeight(const FXList* list) const {
  if (label.empty()) return kLineSpacing;
  return list->getFont()->getFontHeight() + kLineSpacing;
}
