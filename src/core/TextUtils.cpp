/*
 * Formats seconds as minutes:seconds, or as hours:minutes:seconds past 60 minutes, and splits a
 * text at a one-character delimiter, empty pieces included.
 */
#include "TextUtils.h"

FX::FXString formatDuration(int seconds) {
  const int minutes = seconds / 60;
  FX::FXString text;
  if (minutes <= 60) {
    text.format("%d:%02d", minutes, seconds % 60);
  } else {
    text.format("%d:%02d:%02d", minutes / 60, minutes % 60, seconds % 60);
  }
  return text;
}

std::vector<FX::FXString> splitString(const FX::FXString& text, const FX::FXString& delimiter) {
  std::vector<FX::FXString> pieces;
  // Only the delimiter's first character counts; an empty delimiter leaves the text whole, as one
  // piece.
  const FX::FXchar separator = delimiter.empty() ? '\0' : delimiter[0];
  FX::FXint start = 0;
  for (;;) {
    const FX::FXint found = separator ? text.find(separator, start) : -1;
    if (found < 0) {
      // A trailing delimiter leaves an empty last piece: "a," gives "a" and "".
      pieces.push_back(text.mid(start, text.length() - start));
      return pieces;
    }
    pieces.push_back(text.mid(start, found - start));
    start = found + 1;
  }
}
