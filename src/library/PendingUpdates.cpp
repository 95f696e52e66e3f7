/*
 * Holds the queued play starts and lengths per fingerprint under a mutex and writes them in one
 * transaction. flush() swaps the map out under the lock and writes outside it. On a failed begin
 * or commit, requeue() merges anything recorded meanwhile on top of the old batch, so the newer
 * values win.
 */
#include "PendingUpdates.h"

#include "base/Log.h"
#include "library/DBHandler.h"

namespace {

// A zero playedAt or a -1 length means nothing to record, so the queued value stays.
void merge(PendingUpdates::Update& into, int playedAt, int length) {
  if (playedAt != 0) into.playedAt = playedAt;
  if (length != -1) into.length = length;
}

}  // namespace

void PendingUpdates::record(const FX::FXString& md5, int playedAt, int length) {
  std::lock_guard<std::mutex> guard(lock);
  // emplace inserts only for a new fingerprint; an existing one is merged instead.
  const auto inserted = updates.emplace(md5.text(), Update{playedAt, length});
  if (!inserted.second) merge(inserted.first->second, playedAt, length);
}

bool PendingUpdates::flush(DBHandler& database, std::string* error) {
  std::map<std::string, Update> batch;
  {
    std::lock_guard<std::mutex> guard(lock);
    batch.swap(updates);
  }
  if (batch.empty()) return true;
  if (!database.beginTransaction(error)) {
    logMessage("LibraryWindow::onUpdateTimeout failed to start transaction!\n");
    requeue(std::move(batch));
    return false;
  }
  for (const auto& [md5, update] : batch) {
    if (update.length >= 0) database.updateLength(md5.c_str(), update.length);
    if (update.playedAt != 0) database.updatePlayed(md5.c_str(), update.playedAt);
  }
  if (!database.endTransaction(error)) {
    // Rolled back: the batch waits for the next flush.
    logMessage("LibraryWindow::onUpdateTimeout failed to end transaction!\n");
    requeue(std::move(batch));
    return false;
  }
  return true;
}

// Puts a batch that was not written back in front of what was recorded meanwhile.
void PendingUpdates::requeue(std::map<std::string, Update> batch) {
  std::lock_guard<std::mutex> guard(lock);
  // Example: the batch holds playedAt 100 and length 180, then playedAt 200 is recorded; the
  // result is 200 with length 180.
  for (auto& [md5, queued] : updates) merge(batch[md5], queued.playedAt, queued.length);
  updates.swap(batch);
}

bool PendingUpdates::empty() const {
  std::lock_guard<std::mutex> guard(lock);
  return updates.empty();
}

std::map<std::string, PendingUpdates::Update> PendingUpdates::snapshot() const {
  std::lock_guard<std::mutex> guard(lock);
  return updates;
}
