#pragma once
// The playlist widget, which is also the store of the playlist: each row is
// a PlayListItem carrying path, length and label; at most one row carries
// the PLAYING mark, and `playingIndex` caches its position.
//
// Rows paint no background, so selection shows no highlight; the playing row
// is drawn in the selected-text colour. A double-click makes the current row
// the playing one and passes SEL_DOUBLECLICKED on to the target; dragging a
// row with the left button held moves it (the play order is not touched).
//
// Thread contract: GUI thread only.

#include "playlist/PlayListItem.h"

#include <fx.h>

class PlayList : public FX::FXList {
  FXDECLARE(PlayList)
protected:
  PlayList() = default;

public:
  PlayList(FX::FXComposite* parent, FX::FXObject* target = nullptr, FX::FXSelector selector = 0,
           FX::FXuint options = FX::LIST_NORMAL, FX::FXint x = 0, FX::FXint y = 0,
           FX::FXint width = 0, FX::FXint height = 0);

  long onPaint(FX::FXObject*, FX::FXSelector, void*);
  long onMotion(FX::FXObject*, FX::FXSelector, void*);
  long onDoubleClicked(FX::FXObject*, FX::FXSelector, void*);

  /// Appends an entry and returns its index. An empty title or a length of
  /// -1 means the information is missing: the label becomes the file name
  /// without folder and extension and the entry needs info. The length is
  /// stored as given either way.
  FX::FXint appendTrack(const FX::FXString& title, FX::FXint length, const FX::FXString& path,
                        FX::FXbool notify = FALSE);

  /// The typed entry at `index` (which must lie within the list).
  PlayListItem* getTrack(FX::FXint index) const;

  /// The playing index: the cache when it is set, otherwise the first entry
  /// marked PLAYING (which then fills the cache); -1 when none is marked.
  FX::FXint getPlayingIndex();
  /// The entry at the cached playing index; null when the cache is -1 (no
  /// scan) or names no entry.
  PlayListItem* getPlayingItem() const;
  /// Clears the mark of the entry getPlayingItem gives and empties the cache.
  void clearPlaying();
  /// Makes entry `index` the playing one (one mark at most) and repaints;
  /// an index outside the list changes nothing.
  void setPlaying(FX::FXint index);

  /// The cache alone, without moving any mark. The playlist window lowers it
  /// when it removes entries at or before the playing one, and empties it
  /// when it clears the list.
  FX::FXint getCachedPlayingIndex() const { return playingIndex; }
  void setCachedPlayingIndex(FX::FXint index) { playingIndex = index; }

  /// The entry's path; empty for an index outside the list (so also when
  /// the list is empty).
  FX::FXString getItemPath(FX::FXint index) const;
  /// The entry's length in seconds; 0 for an index outside the list.
  FX::FXint getItemLength(FX::FXint index) const;
  /// Stores the entry's length; an index outside the list is ignored.
  void setItemLength(FX::FXint index, FX::FXint seconds);

  /// Moves the entry at `oldIndex` to `newIndex` (the entries in between
  /// shift by one) and keeps the playing-index cache on the entry it named.
  /// False, changing nothing, when either index lies outside the list.
  FX::FXbool moveTrack(FX::FXint newIndex, FX::FXint oldIndex, FX::FXbool notify);

private:
  bool isIndex(FX::FXint index) const { return index >= 0 && index < getNumItems(); }

  FX::FXint playingIndex = -1;
};
