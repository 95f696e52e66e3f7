/*
 * Small text helpers: play times, splitting on one character, and percent-encoding a path into a
 * file URI.
 */
#include "TextUtils.h"

#include <cstdio>

std::string formatDuration(int seconds) {
  const int minutes = seconds / 60;
  char text[48];
  // Up to an hour stays m:ss, so 3600 seconds is "60:00"; 3661 seconds has 61 minutes and gives
  // "1:01:01".
  if (minutes <= 60) {
    std::snprintf(text, sizeof text, "%d:%02d", minutes, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d:%02d", minutes / 60, minutes % 60, seconds % 60);
  }
  return text;
}

std::vector<std::string> splitString(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Each delimiter ends a piece: "a\n" gives "a" and ""; "" gives one empty piece.
  for (;;) {
    const size_t found = text.find(delimiter, start);
    if (found == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, found - start));
    start = found + 1;
  }
}

std::string pathToFileUri(const std::string& path) {
  static const char* const hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}
