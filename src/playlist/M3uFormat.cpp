/*
 * Implements the M3U helpers that need no file system: line-end stripping, #EXTINF parsing, URL
 * detection, turning entry lines into paths against a base folder, and sorting paths by extension.
 * The helpers keep no state of their own. Only playlistBaseFolder reads anything from outside, the
 * current folder, and only for a bare file name.
 */
#include "playlist/M3uFormat.h"

#include "base/FileKinds.h"

#include "playlist/PlaylistText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using FX::FXint;
using FX::FXString;

namespace {

// atoi's reading (leading blanks, a sign, digits; anything else gives 0),
// limited to the int range instead of overflowing.
FXint readInteger(const FXString& text) {
  // The end pointer is ignored, so text with no leading number gives 0. On overflow strtol
  // saturates to LONG_MAX or LONG_MIN, and the checks below clamp that, so "99999999999" gives
  // INT_MAX.
  const long value = std::strtol(text.text(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<FXint>(value);
}

FXString currentFolder() {
  char buffer[PATH_MAX];
  // If getcwd fails the folder is empty, and joinPath("", "") then yields "/".
  return getcwd(buffer, sizeof buffer) ? FXString(buffer) : FXString();
}

}  // namespace

ExtinfFields parseExtinf(const FXString& text) {
  ExtinfFields fields;
  FXint start = 0;
  while (start < text.length() && text[start] == ',') ++start;
  // An empty text, or one made only of commas, gives duration 0 and no title, not the default -1.
  if (start == text.length()) {
    fields.duration = 0;
    return fields;
  }
  // In "5,Song, Live" the comma is at index 1: the duration is 5 and the title is "Song, Live",
  // with its inner comma kept.
  const FXint comma = text.find(',', start);
  const FXint end = comma < 0 ? text.length() : comma;
  fields.duration = readInteger(text.mid(start, end - start));
  if (comma >= 0) fields.title = text.mid(comma + 1, text.length() - comma - 1);
  return fields;
}

FXString stripLineEnd(const FXString& line) {
  FXint end = line.length();
  while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
  return line.left(end);
}

bool isHttpLine(const FXString& line) {
  FXString start = line.left(7);
  return start.lower() == "http://";
}

FXString playlistBaseFolder(const FXString& path) {
  const FXint slash = path.rfind('/');
  if (slash < 0) return joinPath(currentFolder(), "");
  return path.left(slash + 1);
}

FXString resolveEntryLine(const FXString& line, const FXString& baseFolder) {
  if (!line.empty() && line[0] == '/') return line;
  return baseFolder + line;
}

FXString joinPath(const FXString& folder, const FXString& name) {
  if (!folder.empty() && folder[folder.length() - 1] == '/') return folder + name;
  return folder + "/" + name;
}

PathKind pathKind(const FXString& path) {
  const FXString extension = fileExtension(path);
  if (extension == "m3u") return PathKind::Playlist;
  if (extension == "cue") return PathKind::CueSheet;
  // isPlayable takes a string_view, which is built from the extension's own length rather than
  // from a NUL scan.
  if (filekinds::isPlayable(std::string_view(extension.text(), static_cast<std::size_t>(extension.length())))) {
    return PathKind::Audio;
  }
  return PathKind::Ignored;
}
