#pragma once
// One library entry in memory, as it passes between the database, the
// scanner, the tag reader and the library window. A plain value.

#include <fx.h>

#include <utility>

struct LibraryTrack {
  FX::FXString filename;  // file name with extension, no folder
  FX::FXString path;      // folder of the file, no trailing '/' (except "/")
  FX::FXString artist;
  FX::FXString title;
  FX::FXString genre;
  FX::FXString album;
  FX::FXString type;      // "MP3", "WMA", "OGG", "FLAC"; "?" for no usable audio file
  FX::FXint changed = 0;  // modification time, seconds since 1970
  FX::FXint numPlayed = 0;
  FX::FXString md5;       // fingerprint of the full path

  LibraryTrack() = default;
  LibraryTrack(const LibraryTrack&) = default;
  LibraryTrack& operator=(const LibraryTrack&) = default;
  // FXString has no move operations of its own; swapping the buffers keeps
  // large result lists from copying every text when they grow.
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
    FX::swap(filename, other.filename);
    FX::swap(path, other.path);
    FX::swap(artist, other.artist);
    FX::swap(title, other.title);
    FX::swap(genre, other.genre);
    FX::swap(album, other.album);
    FX::swap(type, other.type);
    std::swap(changed, other.changed);
    std::swap(numPlayed, other.numPlayed);
    FX::swap(md5, other.md5);
  }
};
