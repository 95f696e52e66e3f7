#pragma once
// The playlist: its entries, which of them is playing, the order in which
// they play under shuffle, and how far the background measuring of lengths
// and titles has come. The one owner of "what is playing": the player window
// and the playlist window both change it through this class, the list widget
// only displays it (as a PlaylistObserver), and every change keeps the
// playing index, the play order and the measuring position in step.
//
// Thread contract: GUI thread only; there is no locking.

#include "playlist/PlayOrder.h"

#include <fx.h>

#include <cstdint>
#include <vector>

struct PlaylistEntry {
  FX::FXString path;      // the audio file's full path
  FX::FXString label;     // what the row shows
  FX::FXint length = -1;  // whole seconds; -1 unknown
  bool needsInfo = false; // the measuring still has to read length and title
  bool playing = false;   // the PLAYING mark (drawn in the selected-text colour)
  std::uint64_t id = 0;   // stays with the entry while it moves; never reused
};

/// Told of every change, right after it happened (the list widget, and the
/// playlist window for its measuring). Every notice does nothing unless
/// overridden.
class PlaylistObserver {
 public:
  virtual void entryAppended(int index) {}
  /// The entry at `index` is about to be removed (still in the list).
  virtual void entryLeaving(int index) {}
  virtual void entryRemoved(int index) {}
  virtual void entryMoved(int newIndex, int oldIndex) {}
  /// The label, length or PLAYING mark of the entry changed.
  virtual void entryChanged(int index) {}
  virtual void entriesCleared() {}

 protected:
  ~PlaylistObserver() = default;
};

class PlaylistModel {
 public:
  /// Observers are told in the order they were added; each must be removed
  /// before it goes away.
  void addObserver(PlaylistObserver* observer);
  void removeObserver(PlaylistObserver* observer);

  int count() const { return static_cast<int>(entries_.size()); }
  bool isIndex(int index) const { return index >= 0 && index < count(); }
  /// The entry at `index`, which must lie within the list.
  const PlaylistEntry& entry(int index) const { return entries_[index]; }
  /// The entry's path; empty for an index outside the list.
  FX::FXString path(int index) const;
  /// The entry's length in seconds; 0 for an index outside the list.
  FX::FXint length(int index) const;
  /// Index of the entry with this id, -1 when it left the list. Looks at
  /// the measuring position first, where the measured entry usually is.
  int indexOfId(std::uint64_t id) const;
  /// The sum of the positive lengths, at most INT_MAX.
  FX::FXint totalSeconds() const;

  /// Appends an entry and returns its index. An empty title or a length of
  /// -1 means the information is missing: the label becomes the file name
  /// without folder and extension and the entry needs info. The length is
  /// stored as given either way. The play order is not touched: see
  /// orderAppended.
  int append(const FX::FXString& title, FX::FXint length, const FX::FXString& path);
  /// Puts the last `added` entries into the play order (PlayOrder::appendRange
  /// with `first`, one of them or -1).
  void orderAppended(int added, int first);

  /// Setters for one entry; an index outside the list is ignored.
  void setLength(int index, FX::FXint seconds);
  void setLabel(int index, const FX::FXString& label);
  void setNeedsInfo(int index, bool needsInfo);

  /// Moves the entry at `oldIndex` to `newIndex` (the entries in between
  /// shift by one); the playing index follows the entry it named. The play
  /// order is not touched. The measuring position goes back to the first
  /// index the move touched when that lies before it, so that no entry still
  /// to be measured ends up behind it. False, changing nothing, when either
  /// index lies outside the list.
  bool move(int newIndex, int oldIndex);
  /// Removes one entry. The PLAYING mark leaves with its entry; the playing
  /// index drops by one when the entry lay at or before it, so that "next"
  /// after removing the playing entry plays the one that followed it (after
  /// removing the playing entry 0 there is no playing entry, and "next" plays
  /// entry 0). The measuring position drops by one when above 0; the play
  /// order loses the value equal to the new count.
  void remove(int index);
  /// Removes the entries at `indices` (ascending, no repeats, each within
  /// the list) as remove() called for each from the last to the first would,
  /// observers told the same, but in time linear in the list: for runs of
  /// thousands of entries.
  void removeMany(const std::vector<int>& indices);
  /// Empties the list and the play order; no playing entry, measuring from 0.
  void clear();

  /// The playing index: the cache when it names an entry, otherwise the
  /// first entry marked PLAYING (which then fills the cache); -1 when none is
  /// marked. A cache left beyond the list (a restored position the list no
  /// longer reaches) is dropped here.
  int playingIndex() const;
  /// The cache alone (the settings restore it before the entries exist).
  int cachedPlayingIndex() const { return playing_; }
  void setCachedPlayingIndex(int index) { playing_ = index; }
  /// Makes entry `index` the playing one (one mark at most); an index
  /// outside the list changes nothing.
  void setPlaying(int index);
  /// Clears the mark of the entry at the cached index and empties the cache.
  void clearPlaying();

  PlayOrder& order() { return order_; }
  const PlayOrder& order() const { return order_; }

  /// Where the measuring stands (0 .. count()).
  int measuringPosition() const { return measuring_; }
  void setMeasuringPosition(int position) { measuring_ = position; }

 private:
  void changed(int index);
  template <typename Notice>
  void tell(Notice notice) {
    for (PlaylistObserver* observer : observers_) notice(*observer);
  }

  std::vector<PlaylistEntry> entries_;
  PlayOrder order_;
  mutable int playing_ = -1;  // a cache: filled by the const playingIndex()
  int measuring_ = 0;
  std::uint64_t nextId_ = 1;
  std::vector<PlaylistObserver*> observers_;
};
