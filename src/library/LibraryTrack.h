#pragma once
// One library entry in memory, as it passes between the database, the
// scanner, the tag reader and the library window. A plain value.

#include <fx.h>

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

  /// The full path the entry stands for: folder, '/', file name.
  FX::FXString fullPath() const {
    if (path.empty() || path == "/") return path + filename;
    return path + "/" + filename;
  }
};
