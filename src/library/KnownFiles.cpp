/*
 * Copies texts into shared 64 KiB blocks, or own buffers past 16 KiB; written bytes never move.
 */
#include "library/KnownFiles.h"

#include <cstring>

std::string_view KnownFiles::keep(std::string_view text) {
  if (text.empty()) return {};
  char* copy = nullptr;
  if (text.size() > kBlockSize / 4) {
    copy = longTexts.emplace_back(std::make_unique<char[]>(text.size())).get();
  } else {
    // A text not fitting the block's rest starts a new block.
    if (kBlockSize - blockUsed < text.size()) {
      blocks.push_back(std::make_unique<char[]>(kBlockSize));
      blockUsed = 0;
    }
    copy = blocks.back().get() + blockUsed;
    blockUsed += text.size();
  }
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

void KnownFiles::clear() {
  entries.clear();
  blocks.clear();
  longTexts.clear();
  // Reads as full, so the next keep() starts a block.
  blockUsed = kBlockSize;
}
