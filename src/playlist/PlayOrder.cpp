#include "playlist/PlayOrder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

PlayOrder::PlayOrder() { entries_.reserve(kReserved); }

int PlayOrder::current() const {
  return position_ >= 0 && position_ < size() ? entries_[position_] : -1;
}

int PlayOrder::next() {
  if (position_ + 1 >= size()) return -1;
  if (currentRemoved_) {
    currentRemoved_ = false;
    return entries_[position_];
  }
  ++position_;
  return entries_[position_];
}

int PlayOrder::previous() {
  if (position_ < 1) return -1;
  currentRemoved_ = false;
  --position_;
  return entries_[position_];
}

int PlayOrder::find(int value) const {
  for (int i = 0; i < size(); ++i) {
    if (entries_[i] == value) return i;
  }
  return -1;
}

void PlayOrder::moveTo(int value) { position_ = find(value); }

void PlayOrder::setPosition(int index) {
  if (index >= 0 && index < size()) position_ = index;
}

bool PlayOrder::isAtEnd() const { return position_ + 1 >= size(); }

void PlayOrder::shuffle() {
  const int count = size();
  if (count < 2) return;
  // A position past the end (the last entry was current and was removed)
  // names no entry to keep in front, so the whole order is reshuffled.
  if (position_ < 0 || position_ >= count) {
    for (int i = 1; i < count; ++i) std::swap(entries_[i], entries_[std::rand() % (i + 1)]);
    return;
  }
  if (position_ > 0) {
    std::swap(entries_[0], entries_[position_]);
    position_ = 0;
  }
  // Entry 0 is the current one and stays in front.
  for (int i = 2; i < count; ++i) std::swap(entries_[i], entries_[1 + std::rand() % i]);
}

void PlayOrder::clear() {
  entries_.clear();
  position_ = -1;
  currentRemoved_ = false;
}

void PlayOrder::remove(int value) {
  const int index = find(value);
  if (index < 0) return;
  if (index == position_) currentRemoved_ = true;
  entries_.erase(entries_.begin() + index);
}

void PlayOrder::removeFrom(int count) {
  // remove() erases the highest value first, each at its index in what is
  // left then; the removed flag is set when that index is the position. The
  // indices are tracked with a Fenwick tree of the slots erased so far.
  const int total = size();
  std::vector<int> slotOf(static_cast<std::size_t>(std::max(total - count, 0)), -1);
  for (int i = 0; i < total; ++i) {
    const int value = entries_[i];
    if (value >= count && value < total && slotOf[value - count] < 0) slotOf[value - count] = i;
  }
  std::vector<int> erasedBefore(static_cast<std::size_t>(total) + 1, 0);  // Fenwick tree over slots
  const auto countErased = [&erasedBefore](int slot) {  // erased slots below `slot`
    int sum = 0;
    for (int i = slot; i > 0; i -= i & -i) sum += erasedBefore[i];
    return sum;
  };
  std::vector<bool> erased(static_cast<std::size_t>(total), false);
  for (int value = total - 1; value >= count; --value) {
    const int slot = slotOf[value - count];
    if (slot < 0) continue;
    if (slot - countErased(slot) == position_) currentRemoved_ = true;
    erased[slot] = true;
    for (int i = slot + 1; i <= total; i += i & -i) ++erasedBefore[i];
  }
  int kept = 0;
  for (int i = 0; i < total; ++i) {
    if (!erased[i]) entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

void PlayOrder::appendRange(int count, int first) {
  const int oldSize = size();
  if (first >= 0) entries_.push_back(first);
  for (int value = oldSize; value < oldSize + count; ++value) {
    if (value != first) entries_.push_back(value);
  }
  if (first >= 0) setPosition(oldSize);
  shuffle();
}
