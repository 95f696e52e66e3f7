#pragma once
// One row of the playlist widget: the label shown, the track length in
// whole seconds (-1 unknown) and the PLAYING mark, copied from the entry of
// the PlaylistModel that the row shows.
//
// Thread contract: GUI thread only, like the list that owns it.

#include <fx.h>

class PlayListItem : public FX::FXListItem {
  FXDECLARE(PlayListItem)
protected:
  PlayListItem() = default;

public:
  /// Item state bit of the entry that is playing (next to the toolkit's
  /// SELECTED, FOCUS, DISABLED, DRAGGABLE and ICONOWNED).
  enum { PLAYING = 32 };

  PlayListItem(const FX::FXString& label, FX::FXint length);

  /// Sets or clears the PLAYING bit; nothing else (no repaint).
  void markPlaying(FX::FXbool on);
  FX::FXbool isPlaying() const { return (state & PLAYING) != 0; }

  FX::FXint getLength() const { return length; }
  void setLength(FX::FXint seconds) { length = seconds; }

  /// Draws the row: focus rectangle, the length text at the right and the
  /// label, cut with ".." when it does not fit. Paints no background.
  void draw(const FX::FXList* list, FX::FXDC& dc, FX::FXint x, FX::FXint y, FX::FXint width,
            FX::FXint height) override;
  /// 6 for an empty label, else label width + length text width + 6.
  FX::FXint getWidth(const FX::FXList* list) const override;
  /// Font height + 4 when there is a label, else 4.
  FX::FXint getHeight(const FX::FXList* list) const override;

private:
  FX::FXint length = -1;
};
