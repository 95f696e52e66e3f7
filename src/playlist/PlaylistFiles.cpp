/*
 * Thin front ends over PathAdder. Each add builds one adder on the model, queues a path, a list of
 * paths, a folder or a playlist file, runs finish() and reports added(). Saving goes the other
 * way: it builds M3U text from the model's entries and hands it to writeFileReplacing.
 */
#include "playlist/PlaylistFiles.h"

#include "base/FileReplacing.h"
#include "playlist/PathAdder.h"
#include "playlist/PlaylistModel.h"

#include <string>
#include <vector>

using namespace FX;

namespace {

// Text that must stay on its one line of the file.
FXString withoutLineBreaks(const FXString& text) {
  FXString result(text);
  for (FXint i = 0; i < result.length(); ++i) {
    // Each CR or LF becomes a blank in place, so the label keeps its length and stays on its
    // #EXTINF line.
    if (result[i] == '\r' || result[i] == '\n') result[i] = ' ';
  }
  return result;
}

bool holdsLineBreak(const FXString& text) {
  return text.find('\n') >= 0 || text.find('\r') >= 0;
}

}  // namespace

FXint addPath(PlaylistModel& list, const FXString& path, const FXString& title, FXint length) {
  PathAdder adder(list);
  adder.queuePath(path, title, length);
  adder.finish();
  return adder.added();
}

// FXPath::directory drops the file name, so the test is on the containing folder alone.
bool isOnMissingFolder(const FXString& path) { return !FXStat::isDirectory(FXPath::directory(path)); }

AddOutcome addPaths(PlaylistModel& list, const std::vector<std::string>& paths) {
  PathAdder adder(list);
  // All paths share one adder, so the entry limit and the read-once bounds count across the whole
  // list.
  for (const std::string& path : paths) adder.queuePath(path.c_str());
  adder.finish();
  return AddOutcome{adder.added(), adder.limitReached()};
}

FXint addFolder(PlaylistModel& list, const FXString& folder) {
  PathAdder adder(list);
  adder.queueFolder(folder);
  adder.finish();
  return adder.added();
}

FXint loadPlaylistFile(PlaylistModel& list, const FXString& path) {
  PathAdder adder(list);
  adder.queuePlaylist(path);
  adder.finish();
  return adder.added();
}

std::string playlistFileText(const PlaylistModel& list) {
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < list.count(); ++i) {
    const PlaylistEntry& entry = list.entry(i);
    // A path holding a line break would split into lines read back as other entries, so the whole
    // entry is skipped, #EXTINF included.
    if (holdsLineBreak(entry.path)) continue;
    // Lengths 0 and -1 write no #EXTINF line, so the path stands alone.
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
