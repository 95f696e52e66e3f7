#pragma once
// The order in which playlist entries play while shuffle is on.
//
// The order holds playlist indices (0-based), a cursor into them and a
// one-shot flag for a removed current entry. It does not know what the
// indices stand for; its callers keep it a permutation of 0 .. N-1 where N is
// the number of playlist entries (appendRange after adding, clear after
// emptying, remove(n) with the new count n after removing one entry).
//
// Thread contract: GUI thread only; there is no locking.

#include <vector>

class PlayOrder {
public:
  PlayOrder();

  /// entries[position]; -1 when the position lies outside the order (no
  /// current entry, or the last entry was current and was removed).
  int current() const;

  /// The next entry, or -1 (changing nothing, not even the removed flag) at
  /// the end. After the current entry was removed, returns the entry that
  /// moved into its place without advancing, once.
  int next();

  /// The entry before the current one, or -1 (changing nothing) when the
  /// position is below 1. Clears the removed flag.
  int previous();

  /// Index of the first entry equal to `value`, or -1.
  int find(int value) const;

  /// Makes the first entry equal to `value` current (position -1 when absent).
  void moveTo(int value);

  /// Sets the position when 0 <= index < size(); otherwise does nothing.
  void setPosition(int index);

  /// True when no entry follows the current one.
  bool isAtEnd() const;

  /// Moves the current entry (if any) to the front and reorders the rest at
  /// random with rand(); with no current entry (position -1 or past the end)
  /// the whole order is reordered and the position is left as it was.
  void shuffle();

  /// Empties the order; position -1, removed flag cleared.
  void clear();

  /// Erases the first entry equal to `value`. The position stays where it
  /// is; erasing the current entry sets the removed flag.
  void remove(int value);

  /// Erases every value from `count` up, as remove() called for each of them
  /// from the highest down would (same order left, same position, same
  /// removed flag), in one pass: the play order after `size() - count`
  /// entries left a playlist at once.
  void removeFrom(int count);

  /// Appends the indices of `count` entries just added at the end of the
  /// playlist (old size .. old size + count - 1). When `first` (one of them)
  /// is not negative it is appended first and made current. Then shuffles.
  void appendRange(int count, int first);

  int position() const { return position_; }
  bool currentRemoved() const { return currentRemoved_; }
  const std::vector<int>& entries() const { return entries_; }
  int size() const { return static_cast<int>(entries_.size()); }

private:
  static constexpr int kReserved = 80;

  std::vector<int> entries_;
  int position_ = -1;
  bool currentRemoved_ = false;
};
