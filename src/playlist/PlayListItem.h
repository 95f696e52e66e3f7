#pragma once
// One playlist entry: the label shown, the track length in whole seconds
// (-1 unknown), the full path of the audio file, the flag that asks the
// playlist window to work out its length and title, and the PLAYING mark.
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

  PlayListItem(const FX::FXString& label, FX::FXint length, const FX::FXString& path,
               FX::FXint needsInfo);

  /// Sets or clears the PLAYING bit; nothing else (no repaint).
  void markPlaying(FX::FXbool on);
  FX::FXbool isPlaying() const { return (state & PLAYING) != 0; }

  FX::FXint getLength() const { return length; }
  void setLength(FX::FXint seconds) { length = seconds; }
  const FX::FXString& getPath() const { return path; }
  FX::FXint getNeedsInfo() const { return needsInfo; }
  void setNeedsInfo(FX::FXint flag) { needsInfo = flag; }

  /// Draws the row: focus rectangle, the length text at the right and the
  /// label, cut with ".." when it does not fit. Paints no background.
  void draw(const FX::FXList* list, FX::FXDC& dc, FX::FXint x, FX::FXint y, FX::FXint width,
            FX::FXint height) override;
  /// 6 for an empty label, else label width + length text width + 6.
  FX::FXint getWidth(const FX::FXList* list) const override;
  /// Font height + 4 when there is a label (or a file name to show), else 4.
  FX::FXint getHeight(const FX::FXList* list) const override;

private:
  FX::FXint length = -1;
  FX::FXString path;
  FX::FXint needsInfo = 0;
};
