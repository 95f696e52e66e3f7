#include "library/ScanLedger.h"

#include <algorithm>
#include <cstring>

ScanLedger::ScanLedger(KnownFiles known)
    : entries(std::move(known)), marks(entries.size(), Mark::Unseen), sharedFingerprint(entries.size(), kNone) {
  // A folder's entries mostly follow each other: the last folder is reused.
  Folder* last = nullptr;
  std::string_view lastPath;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].paired) continue;
    const std::string_view path = entries[i].path;
    if (!last || path != lastPath) {
      last = &folders[path];
      lastPath = path;
    }
    last->byName.emplace_back(entries[i].filename, i);
  }
  for (auto& [path, folder] : folders) {
    // By name, then rowid: the first of a name is the one findTrack gives.
    std::vector<std::pair<std::string_view, std::size_t>>& names = folder.byName;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                names.end());
  }
  // Fingerprints shared by several entries, found by sorting their hashes:
  // rare, and a sort of numbers is cheaper than a table of every fingerprint.
  std::vector<std::pair<std::size_t, std::size_t>> hashes(entries.size());  // (hash, entry)
  for (std::size_t i = 0; i < entries.size(); ++i) hashes[i] = {std::hash<std::string_view>()(entries[i].md5), i};
  std::sort(hashes.begin(), hashes.end());
  for (std::size_t first = 0; first < hashes.size();) {
    std::size_t end = first + 1;
    while (end < hashes.size() && hashes[end].first == hashes[first].first) ++end;
    for (std::size_t i = first; i < end; ++i) {
      if (end - first > 1) groupEqualFingerprints(hashes[i].second, hashes.data() + i + 1, hashes.data() + end);
    }
    first = end;
  }
}

// Joins `entry` with the later entries of its hash run whose fingerprint is
// the same text (a hash run is nearly always one fingerprint).
void ScanLedger::groupEqualFingerprints(std::size_t entry, const std::pair<std::size_t, std::size_t>* from,
                                        const std::pair<std::size_t, std::size_t>* to) {
  for (; from != to; ++from) {
    const std::size_t other = from->second;
    if (sharedFingerprint[other] != kNone || entries[other].md5 != entries[entry].md5) continue;
    if (sharedFingerprint[entry] == kNone) {
      sharedFingerprint[entry] = groups.size();
      groups.push_back({entry});
    }
    sharedFingerprint[other] = sharedFingerprint[entry];
    groups[sharedFingerprint[entry]].push_back(other);
  }
}

const ScanLedger::Folder* ScanLedger::folder(std::string_view storedFolder) const {
  const auto found = folders.find(storedFolder);
  return found == folders.end() ? nullptr : &found->second;
}

std::size_t ScanLedger::Folder::find(std::string_view name) const {
  const auto first = std::lower_bound(byName.begin(), byName.end(), name,
                                      [](const auto& entry, std::string_view wanted) { return entry.first < wanted; });
  return first != byName.end() && first->first == name ? first->second : kNone;
}

void ScanLedger::markSeen(std::size_t index) {
  if (sharedFingerprint[index] == kNone) return markOne(index);
  for (std::size_t member : groups[sharedFingerprint[index]]) markOne(member);
}

void ScanLedger::markOne(std::size_t index) {
  if (marks[index] != Mark::Unseen) return;
  marks[index] = Mark::Open;
  openMarks.push_back(index);
}

void ScanLedger::batchCommitted() {
  for (std::size_t index : openMarks) marks[index] = Mark::Committed;
  openMarks.clear();
}

void ScanLedger::batchRolledBack() {
  for (std::size_t index : openMarks) marks[index] = Mark::Unseen;
  openMarks.clear();
}

bool ScanLedger::storeMarks(const std::function<bool(sqlite3_int64, bool)>& store, std::size_t& unseen) const {
  unseen = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool seen = marks[i] != Mark::Unseen;
    if (!seen) ++unseen;
    if (entries[i].found != (seen ? 1 : 0) && !store(entries[i].rowid, seen)) return false;
  }
  return true;
}
