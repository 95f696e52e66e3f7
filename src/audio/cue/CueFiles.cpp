// Sheets read from files, their FILE names as paths, and track locations.

#include "audio/cue/CueSheet.h"
#include "audio/cue/StdioFile.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

namespace cue {
namespace {

// The whole file when it is a regular file of at most `limit` bytes.
bool readSmallFile(const std::string& path, std::size_t limit, std::string& bytes) {
  struct stat info;
  // stat comes first, so a directory, a device or an oversized file is refused before it is
  // opened.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (static_cast<std::uint64_t>(info.st_size) > limit) return false;
  StdioFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);  // one more, to notice a file that grew
  bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file.get()));
  // Reading one byte past the stat size catches a file that grew since stat. For example, with
  // limit 100 and stat size 100, the buffer holds 101, and a grown file reads 101 bytes and is
  // refused. A file that shrank simply yields fewer bytes.
  return bytes.size() <= limit;
}

bool isRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool endsWithNoCase(const std::string& s, const char* suffix) {
  const std::string tail(suffix);
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) return false;
  return true;
}

constexpr const char* kImageExtensions[] = {".flac", ".ape", ".wv", ".wav"};

bool hasImageExtension(const std::string& path) {
  for (const char* ext : kImageExtensions)
    if (endsWithNoCase(path, ext)) return true;
  return false;
}

// `path`, or when it does not exist an image of the same name with another
// extension; "" when there is none.
std::string existingImage(const std::string& path) {
  // The exact path wins. Otherwise the extension is cut only when the last dot follows the last
  // slash, so "/a.b/track" keeps its whole name as the stem. For example, if "/m/Album.wav" is
  // missing but "/m/Album.flac" exists, the latter is returned.
  if (isRegularFile(path)) return path;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? path.substr(0, dot) : path;
  for (const char* ext : kImageExtensions)
    if (isRegularFile(stem + ext)) return stem + ext;
  return {};
}

}  // namespace

std::string resolveCueFileName(const std::string& sheetPath, const std::string& fileName) {
  if (!fileName.empty() && fileName[0] == '/') return fileName;
  std::string name = fileName;
  for (char& c : name)
    if (c == '\\') c = '/';
  // After the slash swap, "C:/rips/a.flac" keeps only its last component, "a.flac".
  if (name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && name[2] == '/')
    name = name.substr(name.rfind('/') + 1);
  const std::size_t slash = sheetPath.rfind('/');
  // The name is joined to the sheet's folder, trailing slash included. A sheet path without a
  // slash leaves the name as it is.
  return slash == std::string::npos ? name : sheetPath.substr(0, slash + 1) + name;
}

bool readCueSheetFile(const std::string& sheetPath, CueSheet& sheet) {
  std::string bytes;
  if (!readSmallFile(sheetPath, kMaxSheetBytes, bytes) || !parseCueSheet(bytes, sheet)) return false;
  for (std::string& file : sheet.files) file = resolveCueFileName(sheetPath, file);
  return true;
}

bool readCueSheet(const std::string& sheetOrImagePath, CueSheet& sheet) {
  return endsWithNoCase(sheetOrImagePath, ".cue") ? readCueSheetFile(sheetOrImagePath, sheet)
                                                  : readEmbeddedCueSheet(sheetOrImagePath, sheet);
}

std::string cueTrackLocation(const std::string& sheetOrImagePath, int number) {
  return sheetOrImagePath + "#" + std::to_string(number);
}

bool parseCueTrackLocation(const std::string& location, std::string& sheetOrImagePath, int& number) {
  // The last '#' is taken, so a path holding '#' still splits at the track number. A '#' first in
  // the string leaves no path.
  const std::size_t hash = location.rfind('#');
  if (hash == std::string::npos || hash == 0) return false;
  const std::string digits = location.substr(hash + 1);
  // Four digits at most keeps n within kMaxTracks, so the sum cannot overflow. "0003" is read as
  // 3.
  if (digits.empty() || digits.size() > 4) return false;
  int n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  const std::string path = location.substr(0, hash);
  // "/m/A.cue#3" gives "/m/A.cue" and 3, while "/m/notes#2" fails because "/m/notes" has neither a
  // cue nor an image extension.
  if (n < 1 || !(endsWithNoCase(path, ".cue") || hasImageExtension(path))) return false;
  sheetOrImagePath = path;
  number = n;
  return true;
}

CueResolve findCueTrack(const CueSheet& sheet, const std::string& sheetOrImagePath, int number,
                        CueTrackSource& source) {
  const CueTrack* track = sheet.track(number);
  if (!track) return CueResolve::NoSuchTrack;
  const bool external = endsWithNoCase(sheetOrImagePath, ".cue");
  // For an external sheet, the track's FILE path is checked on disk, with the other extensions
  // tried. For an embedded sheet, the image is the given path itself, unchecked.
  const std::string image = external ? existingImage(sheet.files[track->file]) : sheetOrImagePath;
  if (image.empty()) return CueResolve::ImageMissing;
  source.imagePath = image;
  // The parser keeps only tracks with a non-negative start and end, so the casts keep the values,
  // and an end of 0 still means the image's end.
  source.startSectors = static_cast<std::uint64_t>(track->start);
  source.endSectors = static_cast<std::uint64_t>(track->end);
  source.number = track->number;
  source.title = track->title;
  source.performer = track->performer;
  source.album = sheet.title;
  return CueResolve::Ok;
}

CueResolve resolveCueTrack(const std::string& location, CueTrackSource& source) {
  std::string path;
  int number = 0;
  if (!parseCueTrackLocation(location, path, number)) return CueResolve::NotALocation;
  CueSheet sheet;
  if (!readCueSheet(path, sheet)) return CueResolve::NoSheet;
  return findCueTrack(sheet, path, number, source);
}

}  // namespace cue
