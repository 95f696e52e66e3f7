/*
 * Keeps the entries, the playing cache, the measuring position and the PlayOrder consistent
 * through every edit, and tells each observer afterwards through tell(). Appends hand out
 * increasing ids. Moves, removals and clear shift or reset playing_ and measuring_ in the same
 * call, and removals keep the play order a permutation of the new indices by dropping the values
 * that no longer exist. Removal notices come in pairs: entryLeaving before the vector changes and
 * entryRemoved after it.
 */
#include "playlist/PlaylistModel.h"

#include "playlist/PlaylistText.h"

#include <algorithm>
#include <climits>

using namespace FX;

void PlaylistModel::addObserver(PlaylistObserver* observer) { observers_.push_back(observer); }

void PlaylistModel::removeObserver(PlaylistObserver* observer) {
  // Erase-remove drops every copy of the pointer, so an observer added twice is gone after one
  // call.
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

FXString PlaylistModel::path(int index) const { return isIndex(index) ? entries_[index].path : FXString(); }

FXint PlaylistModel::length(int index) const { return isIndex(index) ? entries_[index].length : 0; }

int PlaylistModel::indexOfId(std::uint64_t id) const {
  // The entry being measured usually sits at measuring_, so a match there skips the linear scan.
  if (isIndex(measuring_) && entries_[measuring_].id == id) return measuring_;
  for (int i = 0; i < count(); ++i) {
    if (entries_[i].id == id) return i;
  }
  return -1;
}

FXint PlaylistModel::totalSeconds() const {
  // The sum is taken in long long so it cannot overflow; two lengths of 2,000,000,000 give 4e9,
  // which is clamped to INT_MAX.
  long long sum = 0;
  for (const PlaylistEntry& entry : entries_) {
    if (entry.length > 0) sum += entry.length;
  }
  return sum > INT_MAX ? INT_MAX : static_cast<FXint>(sum);
}

int PlaylistModel::append(const FXString& title, FXint length, const FXString& path) {
  const bool missing = title.empty() || length == -1;
  PlaylistEntry entry;
  entry.path = path;
  entry.label = missing ? fileTitle(path) : title;
  entry.length = length;
  entry.needsInfo = missing;
  // nextId_ only grows, so no id is handed to a second entry, even after removals.
  entry.id = nextId_++;
  entries_.push_back(entry);
  const int index = count() - 1;
  // Observers are told after the push, so entry(index) is valid inside entryAppended.
  tell([index](PlaylistObserver& o) { o.entryAppended(index); });
  return index;
}

void PlaylistModel::orderAppended(int added, int first) { order_.appendRange(added, first); }

void PlaylistModel::changed(int index) {
  tell([index](PlaylistObserver& o) { o.entryChanged(index); });
}

void PlaylistModel::setLength(int index, FXint seconds) {
  if (!isIndex(index)) return;
  entries_[index].length = seconds;
  changed(index);
}

void PlaylistModel::setLabel(int index, const FXString& label) {
  if (!isIndex(index)) return;
  entries_[index].label = label;
  changed(index);
}

void PlaylistModel::setNeedsInfo(int index, bool needsInfo) {
  // Unlike the other setters, this sends no notice.
  if (isIndex(index)) entries_[index].needsInfo = needsInfo;
}

bool PlaylistModel::move(int newIndex, int oldIndex) {
  if (!isIndex(newIndex) || !isIndex(oldIndex)) return false;
  // Erasing, then inserting at newIndex, gives the shift: moving 1 to 3 in A B C D gives A C D B.
  if (newIndex != oldIndex) {
    PlaylistEntry moving = entries_[oldIndex];
    entries_.erase(entries_.begin() + oldIndex);
    entries_.insert(entries_.begin() + newIndex, moving);
  }
  if (playing_ == oldIndex)
    playing_ = newIndex;
  else if (oldIndex < playing_ && playing_ <= newIndex)
    --playing_;
  else if (newIndex <= playing_ && playing_ < oldIndex)
    ++playing_;
  // With measuring at 5, moving 8 to 2 sets it to 2, so the entry now at 2 is not skipped; a move
  // wholly above 5 leaves it where it is.
  measuring_ = std::min(measuring_, std::min(newIndex, oldIndex));
  tell([newIndex, oldIndex](PlaylistObserver& o) { o.entryMoved(newIndex, oldIndex); });
  return true;
}

void PlaylistModel::remove(int index) {
  if (!isIndex(index)) return;
  // entryLeaving comes before the erase so that observers can still read the entry.
  tell([index](PlaylistObserver& o) { o.entryLeaving(index); });
  const int playing = playingIndex();
  // With playing 4, removing 2 or 4 both give 3, so "next" plays what followed it; removing 6
  // leaves 4.
  if (index <= playing) playing_ = playing - 1;  // -1 after the playing entry 0: none
  if (measuring_ > 0) --measuring_;
  entries_.erase(entries_.begin() + index);
  // The order held 0..count; after one removal the value equal to the new count names no entry, so
  // going from 10 entries to 9 drops 9.
  order_.remove(count());
  tell([index](PlaylistObserver& o) { o.entryRemoved(index); });
}

void PlaylistModel::removeMany(const std::vector<int>& indices) {
  if (indices.empty()) return;
  if (indices.size() == 1) return remove(indices.front());
  // Removing from the last to the first leaves every lower index in place,
  // so each observer sees the indices it would have seen one at a time.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    const int index = *it;
    tell([index](PlaylistObserver& o) { o.entryLeaving(index); });
  }
  const int playing = playingIndex();
  if (playing >= 0) {
    // upper_bound counts the removed indices at or before playing: with indices {1,3,7}, playing 5
    // loses 2 and becomes 3, and playing 3 also loses 2 and becomes 1.
    const auto atOrBefore = std::upper_bound(indices.begin(), indices.end(), playing) - indices.begin();
    playing_ = playing - static_cast<int>(atOrBefore);
  }
  const int removed = static_cast<int>(indices.size());
  // remove() would lower a positive position once per call, stopping at 0; this does the same in
  // one step.
  measuring_ = std::max(measuring_ - removed, 0);
  std::size_t next = 0;
  std::size_t kept = 0;
  // indices is ascending, so next walks it in step with i, and each kept entry moves down once in
  // a single pass.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (next < indices.size() && static_cast<std::size_t>(indices[next]) == i) {
      ++next;
      continue;
    }
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    ++kept;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
  // Every value dropped is at or above the new count, so removeFrom drops exactly those.
  order_.removeFrom(count());
  // entryRemoved also goes from last to first, now after the vector has shrunk.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    const int index = *it;
    tell([index](PlaylistObserver& o) { o.entryRemoved(index); });
  }
}

void PlaylistModel::clear() {
  entries_.clear();
  order_.clear();
  playing_ = -1;
  measuring_ = 0;
  tell([](PlaylistObserver& o) { o.entriesCleared(); });
}

int PlaylistModel::playingIndex() const {
  // playing_ is mutable, so this const getter can drop a cache beyond the list and fill it from
  // the scan.
  if (playing_ >= count()) playing_ = -1;
  if (playing_ >= 0) return playing_;
  for (int i = 0; i < count(); ++i) {
    if (entries_[i].playing) {
      playing_ = i;
      return i;
    }
  }
  return -1;
}

void PlaylistModel::setPlaying(int index) {
  if (!isIndex(index)) return;
  // The scan also finds a mark the cache lost track of, so that no second
  // mark can appear.
  const int playing = playingIndex();
  if (playing != -1 && playing != index) clearPlaying();
  playing_ = index;
  entries_[index].playing = true;
  changed(index);
}

void PlaylistModel::clearPlaying() {
  // Works from the cache alone; a mark the cache does not name stays, which is why setPlaying
  // scans first.
  if (!isIndex(playing_)) return;
  entries_[playing_].playing = false;
  changed(playing_);
  playing_ = -1;
}
