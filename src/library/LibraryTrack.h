#pragma once
// One library entry in memory, as it passes between the database, the
// scanner and the library window: what the tag reader found (TrackTags) and
// what the database keeps about the file. A plain value.

#include "audio/tags/TrackTags.h"

#include <fx.h>

#include <utility>

struct LibraryTrack : TrackTags {
  FX::FXint changed = 0;  // modification time, seconds since 1970
  FX::FXint numPlayed = 0;
  FX::FXString md5;       // fingerprint of the full path

  LibraryTrack() = default;
  /// An entry for what the tag reader found; the database fields are unset.
  LibraryTrack(TrackTags tags) noexcept : TrackTags(std::move(tags)) {}
  LibraryTrack(const LibraryTrack&) = default;
  LibraryTrack& operator=(const LibraryTrack&) = default;
  // Moves swap, as TrackTags' do.
  LibraryTrack(LibraryTrack&& other) noexcept { swapWith(other); }
  LibraryTrack& operator=(LibraryTrack&& other) noexcept {
    swapWith(other);
    return *this;
  }

  /// The full path the entry stands for: folder, '/', file name.
  FX::FXString fullPath() const {
    if (path.empty() || path == "/") return path + filename;
    return path + "/" + filename;
  }

 private:
  void swapWith(LibraryTrack& other) noexcept {
    TrackTags::swapWith(other);
    std::swap(changed, other.changed);
    std::swap(numPlayed, other.numPlayed);
    FX::swap(md5, other.md5);
  }
};
