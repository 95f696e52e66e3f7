#include "NowPlayingText.h"

namespace {

constexpr int kLongestTitle = 45;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Moves a byte count back to the start of the UTF-8 character it splits.
int characterBoundary(const FX::FXString& text, int n) {
  while (n > 0 && n < text.length() && isContinuationByte(text[n])) --n;
  return n;
}

// Byte offset of the character `count` characters into the text.
int offsetOfCharacter(const FX::FXString& text, int count) {
  int offset = 0;
  for (int seen = 0; offset < text.length(); ++offset) {
    if (isContinuationByte(text[offset])) continue;
    if (seen++ == count) return offset;
  }
  return text.length();
}

}  // namespace

FX::FXString statusLineText(int positionMs, std::uint32_t lengthMs, int bitrateKbps, const char* status) {
  const std::uint32_t lengthSeconds = lengthMs / 1000;
  FX::FXString text;
  text.format("%d:%02d/%u:%02u | %dKbps %s", positionMs / 60000, positionMs / 1000 - (positionMs / 60000) * 60,
              lengthSeconds / 60, lengthSeconds % 60, bitrateKbps, status);
  return text;
}

FX::FXString shortenTitle(const FX::FXString& label, const std::function<bool(int)>& fits) {
  int n = offsetOfCharacter(label, kLongestTitle);
  bool cut = n < label.length();
  while (n > 0 && !fits(n)) {
    n = characterBoundary(label, n - 1);
    cut = true;
  }
  FX::FXString shown = label;
  if (cut) {
    // Three dots take the place of the last three characters kept.
    int keep = n;
    for (int dropped = 0; dropped < 3 && keep > 0; ++dropped) keep = characterBoundary(label, keep - 1);
    shown = label.left(keep) + "...";
  }
  return shown.substitute("&", "&&");
}

FX::FXString trackInfoText(const FX::FXString& title, const FX::FXString& genre, const FX::FXString& album) {
  FX::FXString text = title;
  if (!genre.empty()) text += "\nGenre: " + genre;
  if (!album.empty()) text += "\nAlbum: " + album;
  return text;
}
