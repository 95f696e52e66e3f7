#include "playlist/PlayOrder.h"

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

void PlayOrder::appendRange(int count, int first) {
  const int oldSize = size();
  if (first >= 0) entries_.push_back(first);
  for (int value = oldSize; value < oldSize + count; ++value) {
    if (value != first) entries_.push_back(value);
  }
  if (first >= 0) setPosition(oldSize);
  shuffle();
}
