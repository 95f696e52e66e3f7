#include "playlist/PlaylistFiles.h"

#include "core/FileReplacing.h"
#include "playlist/M3uFormat.h"
#include "playlist/PlaylistModel.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace FX;

namespace {

struct FileCloser {
  void operator()(FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct DirCloser {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Lines are read into a buffer of this size, so longer lines come in pieces.
constexpr int kLineBuffer = 1024;

// A folder as the file system knows it, whatever path leads there.
struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Folders of the kernel's own file systems: they hold no music, and walking
// them (or /dev's device nodes) could take forever.
bool isPseudoFolder(const FXString& folder) {
  char* resolved = realpath(folder.text(), nullptr);
  if (resolved) {
    const std::string real(resolved);
    std::free(resolved);
    for (const char* top : {"/proc", "/sys", "/dev"}) {
      const size_t n = std::strlen(top);
      if (real.compare(0, n, top) == 0 && (real.size() == n || real[n] == '/')) return true;
    }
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

// One add and everything it leads to. Each real folder is entered and each
// playlist file read at most once, however many links or playlists lead
// there again, so neither a loop nor a fan of links can multiply the walk;
// pseudo file systems are never entered; and the add stops at
// kMaxAddedEntries entries.
class PathAdder {
public:
  explicit PathAdder(PlaylistModel& list) : list_(list) {}

  FXint addPath(const FXString& path, const FXString& title, FXint length);
  FXint addFolder(const FXString& folder);
  FXint loadPlaylist(const FXString& path);
  bool limitReached() const { return remaining_ == 0; }

private:
  FXint addFolderEntries(const FXString& folder);
  FXint readEntries(FILE* file, const FXString& baseFolder);
  /// Appends one entry unless the add is full; 1 or 0.
  FXint appendEntry(const FXString& title, FXint length, const FXString& path);

  PlaylistModel& list_;
  std::vector<std::string> readPlaylists_;
  std::vector<FolderId> enteredFolders_;
  FXint remaining_ = kMaxAddedEntries;
};

// The identity of a playlist file, the same for every path that names it.
std::string fileIdentity(const FXString& path) {
  char* resolved = realpath(path.text(), nullptr);
  if (!resolved) return path.text();
  std::string identity(resolved);
  std::free(resolved);
  return identity;
}

FXint PathAdder::addPath(const FXString& path, const FXString& title, FXint length) {
  if (path == "." || path == "..") return 0;
  struct stat info;
  if (stat(path.text(), &info) != 0) return 0;
  if (S_ISDIR(info.st_mode)) return addFolder(path);
  if (!S_ISREG(info.st_mode)) return 0;
  switch (pathKind(path)) {
    case PathKind::Playlist:
      return loadPlaylist(path);
    case PathKind::Audio:
      return appendEntry(title, length, path);
    case PathKind::Ignored:
      break;
  }
  return 0;
}

FXint PathAdder::appendEntry(const FXString& title, FXint length, const FXString& path) {
  if (remaining_ == 0) return 0;
  --remaining_;
  list_.append(title, length, path);
  return 1;
}

FXint PathAdder::addFolder(const FXString& folder) {
  struct stat info;
  if (remaining_ == 0 || stat(folder.text(), &info) != 0) return 0;
  const FolderId id{info.st_dev, info.st_ino};
  if (std::find(enteredFolders_.begin(), enteredFolders_.end(), id) != enteredFolders_.end()) return 0;
  enteredFolders_.push_back(id);
  if (isPseudoFolder(folder)) return 0;
  return addFolderEntries(folder);
}

FXint PathAdder::addFolderEntries(const FXString& folder) {
  std::vector<std::string> names;
  {
    DirPtr dir(opendir(folder.text()));
    if (!dir) return 0;
    while (const dirent* entry = readdir(dir.get())) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.emplace_back(entry->d_name);
    }
  }
  FXint added = 0;
  for (const std::string& name : names) {
    if (remaining_ == 0) break;
    added += addPath(joinPath(folder, name.c_str()), "", -1);
  }
  return added;
}

FXint PathAdder::loadPlaylist(const FXString& path) {
  const std::string identity = fileIdentity(path);
  if (std::find(readPlaylists_.begin(), readPlaylists_.end(), identity) != readPlaylists_.end()) return 0;
  FilePtr file(std::fopen(path.text(), "r"));
  if (!file) return 0;
  readPlaylists_.push_back(identity);
  return readEntries(file.get(), playlistBaseFolder(path));
}

FXint PathAdder::readEntries(FILE* file, const FXString& baseFolder) {
  FXString pendingTitle;
  FXint pendingDuration = -1;
  FXint added = 0;
  bool firstLine = true;
  char buffer[kLineBuffer];
  while (remaining_ > 0 && std::fgets(buffer, sizeof buffer, file)) {
    const FXString line(buffer);
    if (firstLine) {
      firstLine = false;
      if (line.left(7) == "#EXTM3U") continue;
    }
    if (line.left(8) == "#EXTINF:") {
      const ExtinfFields fields = parseExtinf(stripLineEnd(line.mid(8, line.length() - 8)));
      pendingDuration = fields.duration;
      pendingTitle = fields.title;
      continue;
    }
    const FXString entry = stripLineEnd(line);
    // An empty line would name the playlist's own folder; it adds nothing.
    if (!entry.empty() && !isHttpLine(entry)) {
      const FXString path = resolveEntryLine(entry, baseFolder);
      FXint entries = addPath(path, pendingTitle, pendingDuration);
      if (entries == 0 && entry.find("://") < 0 && pathKind(path) == PathKind::Audio && isOnMissingFolder(path)) {
        // Its drive or share is away for now: the entry stays, so the list
        // still holds it when the drive is back.
        entries = appendEntry(pendingTitle, pendingDuration, path);
      }
      added += entries;
    }
    pendingTitle = FXString();
    pendingDuration = -1;
  }
  return added;
}

// Text that must stay on its one line of the file.
FXString withoutLineBreaks(const FXString& text) {
  FXString result(text);
  for (FXint i = 0; i < result.length(); ++i) {
    if (result[i] == '\r' || result[i] == '\n') result[i] = ' ';
  }
  return result;
}

bool holdsLineBreak(const FXString& text) {
  return text.find('\n') >= 0 || text.find('\r') >= 0;
}

}  // namespace

FXint addPath(PlaylistModel& list, const FXString& path, const FXString& title, FXint length) {
  return PathAdder(list).addPath(path, title, length);
}

bool isOnMissingFolder(const FXString& path) { return !FXStat::isDirectory(FXPath::directory(path)); }

AddOutcome addPaths(PlaylistModel& list, const std::vector<std::string>& paths) {
  PathAdder adder(list);
  AddOutcome outcome;
  for (const std::string& path : paths) {
    if (adder.limitReached()) break;
    outcome.added += adder.addPath(path.c_str(), FXString(), -1);
  }
  outcome.limitReached = adder.limitReached();
  return outcome;
}

FXint addFolder(PlaylistModel& list, const FXString& folder) { return PathAdder(list).addFolder(folder); }

FXint loadPlaylistFile(PlaylistModel& list, const FXString& path) {
  return PathAdder(list).loadPlaylist(path);
}

std::string playlistFileText(const PlaylistModel& list) {
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < list.count(); ++i) {
    const PlaylistEntry& entry = list.entry(i);
    if (holdsLineBreak(entry.path)) continue;
    if (entry.length > 0) {
      text += "#EXTINF:" + std::to_string(entry.length) + "," + withoutLineBreaks(entry.label).text() + "\n";
    }
    text += std::string(entry.path.text()) + "\n";
  }
  return text;
}

bool savePlaylistFile(const PlaylistModel& list, const FXString& path, std::string* reason) {
  return writeFileReplacing(path.text(), playlistFileText(list), reason);
}
