/*
 * Copies cell texts into blocks the arena owns and hands back pointers into them. It keeps the
 * live and total byte counts that the header's compaction test reads, and clear and swap act on
 * every field together.
 */
#include "FXCustomTable/CellTextArena.h"

#include <cstring>
#include <utility>

const FXchar* CellTextArena::store(const FXchar* text, FXint length) {
  static const FXchar empty[1] = {'\0'};
  if (length <= 0) return empty;
  const size_t size = static_cast<size_t>(length);
  // A text longer than kBlockSize gets a block of exactly its size, and the old block's unused
  // tail is abandoned; copies carry no terminating NUL, so callers must keep the length.
  if (blocks.empty() || blockUsed + size > blockCapacity) {
    blockCapacity = size > kBlockSize ? size : kBlockSize;
    blocks.emplace_back(new FXchar[blockCapacity]);
    blockUsed = 0;
  }
  FXchar* copy = blocks.back().get() + blockUsed;
  std::memcpy(copy, text, size);
  blockUsed += size;
  liveBytes += size;
  totalBytes += size;
  return copy;
}

void CellTextArena::clear() {
  blocks.clear();
  blockUsed = blockCapacity = 0;
  liveBytes = totalBytes = 0;
}

void CellTextArena::swap(CellTextArena& other) noexcept {
  std::swap(blocks, other.blocks);
  std::swap(blockUsed, other.blockUsed);
  std::swap(blockCapacity, other.blockCapacity);
  std::swap(liveBytes, other.liveBytes);
  std::swap(totalBytes, other.totalBytes);
}
