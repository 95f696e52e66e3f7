#pragma once
// Storage for the texts of table cells that have no item object: texts are
// appended to large blocks and never move, so a cell keeps a plain pointer
// and a length. Replaced or removed texts stay in their block as garbage
// until the owner rebuilds the arena (see wantsCompaction) or clears it.
// One arena per table; GUI thread only.

#include <fx.h>

#include <cstddef>
#include <memory>
#include <vector>

class CellTextArena {
public:
  /// A stable copy of `length` bytes; a shared empty text for length 0.
  const FXchar* store(const FXchar* text, FXint length);

  /// Tells the arena that a stored text of `length` bytes is no longer used.
  void release(FXint length) { liveBytes -= static_cast<size_t>(length); }

  /// Frees every block; all stored pointers become invalid.
  void clear();

  /// True when most of the stored bytes are garbage, so that copying the
  /// live texts into a fresh arena is worth it.
  bool wantsCompaction() const { return totalBytes > kMinimumGarbage && totalBytes > 4 * liveBytes; }

  size_t usedBytes() const { return totalBytes; }

  void swap(CellTextArena& other) noexcept;

private:
  static constexpr size_t kBlockSize = 1 << 20;
  static constexpr size_t kMinimumGarbage = 1 << 20;

  std::vector<std::unique_ptr<FXchar[]>> blocks;
  size_t blockUsed = 0;
  size_t blockCapacity = 0;
  size_t liveBytes = 0;   // bytes of texts still referenced
  size_t totalBytes = 0;  // bytes handed out since the last clear
};
