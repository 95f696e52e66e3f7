#include "playlist/PlaylistText.h"

#include <vector>

using FX::FXint;
using FX::FXString;

FXString lengthText(FXint seconds) {
  if (seconds == -1) return "???";
  FXString text;
  text.format("%d:%02d", seconds / 60, seconds % 60);
  return text;
}

namespace {

// Byte offset at which each character starts, plus the end of the text, so
// that offsets[n] is the byte length of the first n characters.
std::vector<FXint> characterOffsets(const FXString& text) {
  std::vector<FXint> offsets;
  for (FXint i = 0; i < text.length(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) offsets.push_back(i);
  }
  offsets.push_back(text.length());
  return offsets;
}

// Start of the last path component.
FXint nameStart(const FXString& path) { return path.rfind('/') + 1; }

// Index of the dot that starts the extension, or -1.
FXint extensionDot(const FXString& path) {
  const FXint start = nameStart(path);
  const FXint dot = path.rfind('.');
  return dot > start ? dot : -1;
}

}  // namespace

FXString fitLabel(const FXString& label, FXint room, const TextWidthFn& textWidth) {
  const std::vector<FXint> offsets = characterOffsets(label);
  const int whole = static_cast<int>(offsets.size()) - 1;
  int n = whole;
  while (n > 0 && textWidth(label.left(offsets[n])) >= room) n = n > 2 ? n - 2 : 0;
  if (n == whole) return label;
  if (n - 2 <= 0) return "..";
  return label.left(offsets[n - 2]) + "..";
}

FXString fileExtension(const FXString& path) {
  const FXint dot = extensionDot(path);
  if (dot < 0) return FXString();
  FXString extension = path.mid(dot + 1, path.length() - dot - 1);
  return extension.lower();
}

FXString fileTitle(const FXString& path) {
  const FXint start = nameStart(path);
  const FXint dot = extensionDot(path);
  const FXint end = dot < 0 ? path.length() : dot;
  return path.mid(start, end - start);
}
