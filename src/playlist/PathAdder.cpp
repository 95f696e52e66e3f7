#include "playlist/PathAdder.h"

#include "playlist/M3uFormat.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace FX;

namespace {

// Lines are read whole: a Linux path runs to 4,095 bytes, and a line taken
// in pieces would become several bogus entries. A line longer than this
// names no file and is no title anyone wrote; it is read to its end and
// names nothing, so a file without line ends cannot fill the memory.
constexpr std::size_t kMaxLineLength = 64 * 1024;

// The clock is read once per this many pieces of work.
constexpr int kPiecesPerClockRead = 32;

struct FileCloser {
  void operator()(FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct DirCloser {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

std::string realPath(const FXString& path) {
  char* resolved = realpath(path.text(), nullptr);
  if (!resolved) return path.text();
  std::string real(resolved);
  std::free(resolved);
  return real;
}

// Folders of the kernel's own file systems: they hold no music, and walking
// them (or /dev's device nodes) could take forever.
bool isPseudoFolder(const FXString& folder) {
  const std::string real = realPath(folder);
  for (const char* top : {"/proc", "/sys", "/dev"}) {
    const size_t n = std::strlen(top);
    if (real.compare(0, n, top) == 0 && (real.size() == n || real[n] == '/')) return true;
  }
  struct statfs info;
  if (statfs(folder.text(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x1cd1:      // devpts
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x73636673:  // securityfs
      return true;
    default:
      return false;
  }
}

// readdir gives the file system's own order (a hash on most): albums must
// play in track order.
std::vector<std::string> folderNames(const FXString& folder) {
  std::vector<std::string> names;
  DirPtr dir(opendir(folder.text()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end(), readsBefore);
  return names;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the runs of digits starting at a[i] and b[j] by value and moves
// past them; 0 when equal.
int compareNumbers(const std::string& a, std::size_t& i, const std::string& b, std::size_t& j) {
  while (i < a.size() && a[i] == '0' && i + 1 < a.size() && isDigit(a[i + 1])) ++i;
  while (j < b.size() && b[j] == '0' && j + 1 < b.size() && isDigit(b[j + 1])) ++j;
  std::size_t endA = i;
  std::size_t endB = j;
  while (endA < a.size() && isDigit(a[endA])) ++endA;
  while (endB < b.size() && isDigit(b[endB])) ++endB;
  int order = 0;
  if (endA - i != endB - j) {
    order = endA - i < endB - j ? -1 : 1;
  } else {
    order = a.compare(i, endA - i, b, j, endB - j);
  }
  i = endA;
  j = endB;
  return order;
}

// Reads the next line, with its line end, into `line`; false at the end of
// the file. `tooLong` tells that the line was longer than kMaxLineLength
// (`line` then holds only its start).
bool readLine(FILE* file, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  int c;
  while ((c = getc_unlocked(file)) != EOF) {
    if (line.size() < kMaxLineLength) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
    if (c == '\n') return true;
  }
  return !line.empty();
}

}  // namespace

bool readsBefore(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      const int order = compareNumbers(a, i, b, j);
      if (order != 0) return order < 0;
      continue;
    }
    const auto x = static_cast<unsigned char>(folded(a[i]));
    const auto y = static_cast<unsigned char>(folded(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();  // the shorter one first
  return a < b;
}

// One piece of work: a path to look at, a folder whose entries are being
// walked, or a playlist file whose lines are being read.
struct PathAdder::Work {
  enum class Kind { Path, Folder, Playlist, FolderEntries, PlaylistLines };
  Kind kind;
  FXString path;  // the path, the folder, or the playlist's base folder

  // Path: the title and length an #EXTINF line gave; fromLine when a
  // playlist line named it (an audio entry on a missing folder is kept).
  FXString title;
  FXint length = -1;
  bool fromLine = false;

  // FolderEntries: the names left to walk, and the paths of the images
  // that the folder's sheets list by their tracks.
  std::vector<std::string> names;
  size_t next = 0;
  std::set<std::string> sheetImages;

  // PlaylistLines: the open file and what the last #EXTINF line said.
  FilePtr file;
  bool firstLine = true;
  FXString pendingTitle;
  FXint pendingLength = -1;
};

PathAdder::PathAdder(PlaylistModel& list) : list_(list) {}

PathAdder::~PathAdder() = default;

void PathAdder::queuePath(const FXString& path, const FXString& title, FXint length) {
  auto work = std::make_unique<Work>();
  work->kind = Work::Kind::Path;
  work->path = path;
  work->title = title;
  work->length = length;
  queued_.push_back(std::move(work));
}

void PathAdder::queueFolder(const FXString& folder) {
  auto work = std::make_unique<Work>();
  work->kind = Work::Kind::Folder;
  work->path = folder;
  queued_.push_back(std::move(work));
}

void PathAdder::queuePlaylist(const FXString& path) {
  auto work = std::make_unique<Work>();
  work->kind = Work::Kind::Playlist;
  work->path = path;
  queued_.push_back(std::move(work));
}

bool PathAdder::step(std::chrono::steady_clock::duration budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (!done()) {
    for (int i = 0; i < kPiecesPerClockRead && !done(); ++i) advance();
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return done();
}

void PathAdder::finish() {
  while (!done()) advance();
}

void PathAdder::cancel() {
  work_.clear();
  queued_.clear();
}

void PathAdder::advance() {
  if (limitReached()) {
    cancel();
    return;
  }
  if (work_.empty()) {
    work_.push_back(std::move(queued_.front()));
    queued_.pop_front();
  }
  Work& top = *work_.back();
  switch (top.kind) {
    case Work::Kind::Path: {
      const std::unique_ptr<Work> work = std::move(work_.back());
      work_.pop_back();
      walkPath(*work);
      break;
    }
    case Work::Kind::Folder: {
      const FXString folder = top.path;
      work_.pop_back();
      enterFolder(folder);
      break;
    }
    case Work::Kind::Playlist: {
      const FXString path = top.path;
      work_.pop_back();
      openPlaylist(path);
      break;
    }
    case Work::Kind::FolderEntries:
      nextFolderEntry(top);
      break;
    case Work::Kind::PlaylistLines:
      nextPlaylistLine(top);
      break;
  }
}

void PathAdder::walkPath(const Work& work) {
  const FXString& path = work.path;
  if (path == "." || path == "..") return;
  if (isCueLocation(path)) {
    appendCueLocation(work);
    return;
  }
  struct stat info;
  if (stat(path.text(), &info) != 0) {
    // A playlist line on a drive or share that is away for now: the entry
    // stays, so the list still holds it when the drive is back.
    if (work.fromLine && pathKind(path) == PathKind::Audio && isOnMissingFolder(path)) {
      appendEntry(work.title, work.length, path);
    }
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    enterFolder(path);
    return;
  }
  if (!S_ISREG(info.st_mode)) return;
  const PathKind kind = pathKind(path);
  switch (kind) {
    case PathKind::Playlist:
      openPlaylist(path);
      break;
    case PathKind::CueSheet:
      appendCueTracks(path);
      break;
    case PathKind::Audio:
    case PathKind::Ignored:
      // An image holding a sheet is listed by its tracks instead of whole.
      if (mayHoldCueSheet(path) && appendCueTracks(path)) break;
      if (kind == PathKind::Audio) appendEntry(work.title, work.length, path);
      break;
  }
}

bool PathAdder::appendCueTracks(const FXString& path) {
  const CueEntries* sheet = cueEntries(path);
  if (!sheet) return false;
  for (const CueEntry& entry : sheet->entries) appendCueEntry(entry);
  return true;
}

// A track's location, as a playlist line names it: the track as its sheet
// lists it now (an #EXTINF line before it is passed over).
void PathAdder::appendCueLocation(const Work& work) {
  std::string sheetPath;
  int number = 0;
  cue::parseCueTrackLocation(work.path.text(), sheetPath, number);
  const CueEntries* sheet = cueEntries(sheetPath.c_str());
  if (const CueEntry* entry = sheet ? sheet->find(number) : nullptr) {
    appendCueEntry(*entry);
  } else if (work.fromLine && isOnMissingFolder(work.path)) {
    // On a drive that is away for now: kept as the line wrote it.
    appendEntry(work.title, work.length, work.path);
  }
}

void PathAdder::appendCueEntry(const CueEntry& entry) {
  const int index = appendEntry(entry.label, entry.length, entry.location);
  // The last track's length is measured later, but its label is known now.
  if (index >= 0 && entry.length < 0) list_.setLabel(index, entry.label);
}

const CueEntries* PathAdder::cueEntries(const FXString& sheetOrImagePath) {
  auto found = sheets_.find(sheetOrImagePath.text());
  if (found == sheets_.end()) {
    auto sheet = std::make_unique<CueEntries>();
    if (!readCueEntries(sheetOrImagePath.text(), *sheet)) sheet.reset();
    found = sheets_.emplace(sheetOrImagePath.text(), std::move(sheet)).first;
  }
  return found->second.get();
}

void PathAdder::enterFolder(const FXString& folder) {
  struct stat info;
  if (stat(folder.text(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (!enteredFolders_.insert({info.st_dev, info.st_ino}).second) return;
  if (isPseudoFolder(folder)) return;
  auto work = std::make_unique<Work>();
  work->kind = Work::Kind::FolderEntries;
  work->path = folder;
  work->names = folderNames(folder);
  for (const std::string& name : work->names) {
    const FXString path = joinPath(folder, name.c_str());
    if (pathKind(path) != PathKind::CueSheet) continue;
    if (const CueEntries* sheet = cueEntries(path)) work->sheetImages.insert(sheet->images.begin(), sheet->images.end());
  }
  work_.push_back(std::move(work));
}

void PathAdder::openPlaylist(const FXString& path) {
  const std::string identity = realPath(path);
  if (readPlaylists_.count(identity) != 0) return;
  FilePtr file(std::fopen(path.text(), "r"));
  if (!file) return;
  readPlaylists_.insert(identity);
  auto work = std::make_unique<Work>();
  work->kind = Work::Kind::PlaylistLines;
  work->path = playlistBaseFolder(path);
  work->file = std::move(file);
  work_.push_back(std::move(work));
}

void PathAdder::nextFolderEntry(Work& work) {
  if (work.next >= work.names.size()) {
    work_.pop_back();
    return;
  }
  const FXString path = joinPath(work.path, work.names[work.next++].c_str());
  if (work.sheetImages.count(path.text()) != 0) return;  // listed by its sheet's tracks
  auto entry = std::make_unique<Work>();
  entry->kind = Work::Kind::Path;
  entry->path = path;
  work_.push_back(std::move(entry));
}

void PathAdder::nextPlaylistLine(Work& work) {
  std::string text;
  bool tooLong = false;
  if (!readLine(work.file.get(), text, tooLong)) {
    work_.pop_back();
    return;
  }
  // Up to a NUL byte, as the line's text.
  const FXString line = tooLong ? FXString() : FXString(text.c_str());
  if (work.firstLine) {
    work.firstLine = false;
    if (line.left(7) == "#EXTM3U") return;
  }
  if (line.left(8) == "#EXTINF:") {
    const ExtinfFields fields = parseExtinf(stripLineEnd(line.mid(8, line.length() - 8)));
    work.pendingLength = fields.duration;
    work.pendingTitle = fields.title;
    return;
  }
  const FXString entry = stripLineEnd(line);
  FXString title = work.pendingTitle;
  const FXint length = work.pendingLength;
  work.pendingTitle = FXString();
  work.pendingLength = -1;
  // An empty line would name the playlist's own folder; it adds nothing.
  if (entry.empty() || isHttpLine(entry)) return;
  auto path = std::make_unique<Work>();
  path->kind = Work::Kind::Path;
  path->path = resolveEntryLine(entry, work.path);
  path->title = title;
  path->length = length;
  path->fromLine = entry.find("://") < 0;
  work_.push_back(std::move(path));
}

int PathAdder::appendEntry(const FXString& title, FXint length, const FXString& path) {
  if (limitReached()) return -1;
  ++added_;
  return list_.append(title, length, path);
}
