#pragma once
// What one library scan knows of the stored entries and what it has seen of
// them: the entries read when the scan began (DBHandler::knownFiles), looked
// up by folder and file name, and each entry's scan mark as the scan would
// have stored it by now. The scan stores the marks once, at its end, and
// only those that differ from what the file holds: an unchanged rescan of a
// library whose entries are all marked seen writes no mark at all.
//
// An entry is recognised by its folder and name: its fingerprint is made
// from them, so the scan needs no fingerprint for a file it knows.
//
// Marks follow the scan's batches: an entry seen in a batch that is rolled
// back is unseen again, as the stored mark would be. Seeing an entry marks
// every entry sharing its fingerprint, as DBHandler::setFound does.
//
// Threads: belongs to the scan thread alone.

#include "library/DBHandler.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class ScanLedger {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  /// Takes the entries as DBHandler::knownFiles lists them (rowid order).
  explicit ScanLedger(KnownFiles entries = {});

  ScanLedger(const ScanLedger&) = delete;
  ScanLedger& operator=(const ScanLedger&) = delete;

  /// The entries stored in one folder (with their full-text partners), by
  /// file name: what a walk of that folder looks its files up in.
  class Folder {
   public:
    /// The first entry stored with this name (in rowid order, the one
    /// findTrack gives); kNone when there is none.
    std::size_t find(std::string_view name) const;

   private:
    friend class ScanLedger;
    std::vector<std::pair<std::string_view, std::size_t>> byName;  // (name, entry), sorted, first of each name
  };

  /// The entries stored in this folder (as stored: FXPath::directory of a
  /// file's path in it); null when there are none.
  const Folder* folder(std::string_view storedFolder) const;

  /// The first entry stored with this folder and file name; kNone when
  /// there is none.
  std::size_t find(std::string_view storedFolder, std::string_view name) const {
    const Folder* known = folder(storedFolder);
    return known ? known->find(name) : kNone;
  }

  const KnownFile& entry(std::size_t index) const { return entries[index]; }
  std::size_t size() const { return entries.size(); }

  /// The entry, and every entry sharing its fingerprint, was seen in the
  /// batch that is open now.
  void markSeen(std::size_t index);

  /// The open batch was committed: its marks stay.
  void batchCommitted();
  /// The open batch was rolled back: its marks are gone with it.
  void batchRolledBack();

  /// Calls `store(rowid, found)` for each entry whose stored mark is not
  /// what the scan leaves: 1 when seen (in a committed or the open batch),
  /// 0 otherwise. False as soon as a call fails. `unseen` is the number of
  /// entries not seen, which the sweep removes or keeps.
  bool storeMarks(const std::function<bool(sqlite3_int64, bool)>& store, std::size_t& unseen) const;

 private:
  enum class Mark : std::uint8_t { Unseen, Open, Committed };

  void markOne(std::size_t index);
  void groupEqualFingerprints(std::size_t entry, const std::pair<std::size_t, std::size_t>* from,
                              const std::pair<std::size_t, std::size_t>* to);

  KnownFiles entries;
  std::vector<Mark> marks;                     // per entry
  std::vector<std::size_t> openMarks;          // entries marked in the open batch
  std::vector<std::size_t> sharedFingerprint;  // per entry: its group in `groups`, or kNone when alone
  std::vector<std::vector<std::size_t>> groups;  // entries sharing a fingerprint
  // Views into `entries`' texts, which never change after construction.
  std::unordered_map<std::string_view, Folder> folders;
};
