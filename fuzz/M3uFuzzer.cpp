// libFuzzer entry for the M3U playlist reader. The input is a playlist file's
// bytes: the line helpers (M3uFormat.h) take it as one line, and
// loadPlaylistFile reads it from a file inside a small folder tree of its own
// (audio files, a nested playlist, a folder link back to its parent, a
// playlist entry on a missing folder). Findings besides the sanitizers:
// a helper breaking its stated contract, an entry with an empty or relative
// path, and a playlist the player wrote that reads back as other entries
// (paths, and the titles and lengths its #EXTINF lines carry).
//
// Absolute lines outside the tree and ".." would walk the real file system,
// which can take minutes by design: such inputs are passed over.

#include "playlist/M3uFormat.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Fixed, so that seeds and findings can name files in it.
const std::string kRoot = "/tmp/tarnwick-fuzz-m3u";
// Where the player's own list is written: outside the tree, so no input reads it.
const std::string kWritten = "/tmp/tarnwick-fuzz-m3u-written.m3u";

void writeFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

void makeTree() {
  for (const char* folder : {"", "/music", "/music/sub"}) mkdir((kRoot + folder).c_str(), 0755);
  for (const char* file : {"/music/a.mp3", "/music/b.ogg", "/music/notes.txt", "/music/sub/c.flac", "/d.WMA"}) {
    writeFile(kRoot + file, "");
  }
  writeFile(kRoot + "/music/inner.m3u", "#EXTM3U\n#EXTINF:12,Inner\nsub/c.flac\n" + kRoot + "/gone/x.mp3\n");
  symlink("..", (kRoot + "/music/sub/up").c_str());
}

// The text of each line the reader takes (whole: the inputs stay far below
// its 64 KiB limit), up to a NUL as the reader sees it.
bool staysInTree(const std::string& text) {
  if (text.find("..") != std::string::npos) return false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = stripLineEnd(text.substr(start, end - start).c_str()).text();
    if (!line.empty() && line[0] == '/' && line != kRoot && line.compare(0, kRoot.size() + 1, kRoot + "/") != 0) {
      return false;
    }
    start = end;
  }
  return true;
}

void checkLineHelpers(const FX::FXString& line) {
  const FX::FXString stripped = stripLineEnd(line);
  if (stripped != line.left(stripped.length())) std::abort();
  if (!stripped.empty() && (stripped[stripped.length() - 1] == '\r' || stripped[stripped.length() - 1] == '\n')) {
    std::abort();
  }
  const ExtinfFields fields = parseExtinf(line);
  if (line.right(fields.title.length()) != fields.title) std::abort();
  if (resolveEntryLine(line, "/base/")[0] != '/') std::abort();
  const FX::FXString base = playlistBaseFolder(FX::FXString("/lists/") + line);
  if (base.empty() || base[base.length() - 1] != '/') std::abort();
  if (joinPath("/folder", line).left(8) != "/folder/") std::abort();
  (void)isHttpLine(line);
  (void)pathKind(line);
}

bool hasLineBreak(const FX::FXString& text) { return text.find_first_of("\r\n") >= 0; }

// The list the player would write, read back: the same entries, with the
// titles and lengths the #EXTINF lines carry.
void checkWrittenListReadsBack(const PlaylistModel& list) {
  const std::string text = playlistFileText(list);
  writeFile(kWritten, text);
  PlaylistModel back;
  loadPlaylistFile(back, kWritten.c_str());
  int expected = 0;
  for (int i = 0; i < list.count(); ++i) {
    const PlaylistEntry& entry = list.entry(i);
    if (hasLineBreak(entry.path)) continue;  // left out when written
    if (expected >= back.count()) std::abort();
    const PlaylistEntry& again = back.entry(expected++);
    if (again.path != entry.path) std::abort();
    if (entry.length > 0 && !hasLineBreak(entry.label) &&
        (again.length != entry.length || again.label != entry.label)) {
      std::abort();
    }
  }
  if (expected != back.count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  makeTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkLineHelpers(FX::FXString(text.c_str()));
  if (!staysInTree(text)) return 0;
  const std::string path = kRoot + "/music/input.m3u";
  writeFile(path, text);
  PlaylistModel list;
  loadPlaylistFile(list, path.c_str());
  for (int i = 0; i < list.count(); ++i) {
    if (list.entry(i).path.empty() || list.entry(i).path[0] != '/') std::abort();
  }
  checkWrittenListReadsBack(list);
  return 0;
}
