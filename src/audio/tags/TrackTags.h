#pragma once
// What the tag reader tells about one file: its kind, the four tag fields it
// shows, and where the file is. A plain value; the library's entries
// (LibraryTrack) add what the database keeps about the file.

#include <fx.h>

struct TrackTags {
  FX::FXString filename;  // file name with extension, no folder
  FX::FXString path;      // folder of the file, no trailing '/' (except "/")
  FX::FXString artist;
  FX::FXString title;
  FX::FXString genre;
  FX::FXString album;
  FX::FXString type;      // "MP3", "WMA", "OGG", "FLAC", "OPUS", "OGA", "AAC", "ALAC", "APE", "WV", "AIFF"; "?" otherwise

  TrackTags() = default;
  TrackTags(const TrackTags&) = default;
  TrackTags& operator=(const TrackTags&) = default;
  // FXString has no move operations of its own; swapping the buffers keeps
  // large result lists from copying every text when they grow.
  TrackTags(TrackTags&& other) noexcept { swapWith(other); }
  TrackTags& operator=(TrackTags&& other) noexcept {
    swapWith(other);
    return *this;
  }

 protected:
  void swapWith(TrackTags& other) noexcept {
    FX::swap(filename, other.filename);
    FX::swap(path, other.path);
    FX::swap(artist, other.artist);
    FX::swap(title, other.title);
    FX::swap(genre, other.genre);
    FX::swap(album, other.album);
    FX::swap(type, other.type);
  }
};
