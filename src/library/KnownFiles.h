#pragma once
// The library scanner's view of the stored entries when a scan begins
// (DBHandler::knownFiles): what tells whether a file is unchanged, and each
// entry's scan mark. The texts live in blocks owned by the list, so reading
// 100,000 entries costs a few allocations instead of four per entry, and
// entries of one folder share one copy of its path.
//
// Threads: filled by one thread, then handed over (moved) whole; no locking.

#include <sqlite3.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

/// One stored entry. The texts are views into the KnownFiles holding it and
/// are valid while it lives (moving the list keeps them valid).
struct KnownFile {
  sqlite3_int64 rowid = 0;
  std::string_view md5;
  std::string_view path;      // folder, as stored
  std::string_view filename;  // file name, as stored; empty without a full-text partner
  std::string_view type;
  int changed = 0;
  int found = -1;       // the scan mark as stored; -1 for NULL
  bool paired = false;  // has its full-text partner (findTrack meets only such entries)
};

/// Every `trackInfo` row, in rowid order (the order in which findTrack meets
/// the entries sharing a fingerprint).
class KnownFiles {
 public:
  KnownFiles() = default;
  KnownFiles(KnownFiles&&) noexcept = default;
  KnownFiles& operator=(KnownFiles&&) noexcept = default;
  KnownFiles(const KnownFiles&) = delete;
  KnownFiles& operator=(const KnownFiles&) = delete;

  /// A new entry at the end; its texts are set with keep().
  KnownFile& add() { return entries.emplace_back(); }

  /// A copy of `text` that lives as long as the list.
  std::string_view keep(std::string_view text);

  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  const KnownFile& operator[](std::size_t index) const { return entries[index]; }
  const KnownFile& back() const { return entries.back(); }
  void reserve(std::size_t count) { entries.reserve(count); }
  void clear();

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  std::vector<KnownFile> entries;
  std::vector<std::unique_ptr<char[]>> blocks;     // the texts; never moved once written
  std::vector<std::unique_ptr<char[]>> longTexts;  // texts too long to share a block
  std::size_t blockUsed = kBlockSize;           // bytes used in the last block
};
