#include "Settings.h"

#include "base/Log.h"
#include "base/TextUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// The value ends just before the first CR, LF or TAB.
std::string cutValue(const char* text) { return std::string(text, std::strcspn(text, "\r\n\t")); }

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Missing only when nothing at all stands at the path: a link to a file on a
// drive that is not mounted, or a loop of links, is something the user made.
SettingsFileState stateWhenNotOpened(const std::string& path) {
  struct stat st;
  if (!path.empty() && lstat(path.c_str(), &st) == 0) return SettingsFileState::Unreadable;
  return path.empty() || errno == ENOENT || errno == ENOTDIR ? SettingsFileState::Missing
                                                             : SettingsFileState::Unreadable;
}

void addLine(SettingsMap& map, std::string& currentKey, const char* line) {
  const char* equals = std::strchr(line, '=');
  // Keys never begin with '/': such a line is a further library folder
  // (folders are absolute paths), even when the folder's name holds a '='.
  const bool folderLine = line[0] == '/';
  if (equals && equals != line && !folderLine) {
    currentKey.assign(line, static_cast<size_t>(equals - line));
    map[currentKey] = cutValue(equals + 1);
  } else {
    std::string& value = map[currentKey];
    value += "\n";
    value += cutValue(equals && !folderLine ? equals + 1 : line);
  }
}

// The lines of the file; `state` says whether it was read to its end. A
// folder opens as a file but fails at the first read.
SettingsMap readLines(const std::string& path, int maxLineLength, SettingsFileState& state) {
  SettingsMap map;
  FilePtr file(std::fopen(path.c_str(), "r"));
  if (!file) {
    state = stateWhenNotOpened(path);
    return map;
  }
  std::string currentKey = "default";
  std::vector<char> line(static_cast<size_t>(maxLineLength > 1 ? maxLineLength : 2));
  bool cut = false;  // the last piece filled the buffer before its line ended
  while (std::fgets(line.data(), static_cast<int>(line.size()), file.get())) {
    const size_t length = std::strlen(line.data());
    // The line end of a line that just filled the buffer is no line of its
    // own: otherwise such a line would gain an empty line at every save.
    const bool onlyLineEnd = length > 0 && std::strspn(line.data(), "\r\n") == length;
    if (!(cut && onlyLineEnd)) addLine(map, currentKey, line.data());
    cut = length == line.size() - 1 && line[length - 1] != '\n';
  }
  state = std::ferror(file.get()) ? SettingsFileState::Unreadable : SettingsFileState::Read;
  return map;
}

// A further line of a value: a line holding '=' that is no folder would read
// back as a key, so it gets the '=' that makes the reader continue the value.
std::string continuationLine(const std::string& line) {
  const bool readsAsKey = line.find('=') != std::string::npos && line[0] != '/';
  return (readsAsKey ? "=" : "") + line;
}

}  // namespace

SettingsMap readSettingsFile(const std::string& path, int maxLineLength, SettingsFileState* state) {
  SettingsFileState found = SettingsFileState::Read;
  SettingsMap map = readLines(path, maxLineLength, found);
  if (found == SettingsFileState::Unreadable) {
    logMessage("Couldn't open file %s for reading!\r\n", path.c_str());
    map.clear();
  }
  if (state) *state = found;
  return map;
}

RgbColor parseColor(const std::string& text) {
  if (text.empty()) return rgbColor(0, 0, 0);
  char copy[32];
  std::strncpy(copy, text.c_str(), sizeof copy - 1);  // longer text is cut at 31 characters
  copy[sizeof copy - 1] = '\0';
  int components[3] = {0, 0, 0};
  char* state = nullptr;
  char* piece = strtok_r(copy, ",", &state);
  for (int i = 0; i < 3 && piece; ++i, piece = strtok_r(nullptr, ",", &state)) {
    components[i] = std::atoi(piece) & 0xFF;
  }
  return rgbColor(components[0], components[1], components[2]);
}

std::string formatColor(RgbColor color) {
  char text[16];
  std::snprintf(text, sizeof text, "%d,%d,%d", int(color & 0xFF), int((color >> 8) & 0xFF),
                int((color >> 16) & 0xFF));
  return text;
}

PlayerSettings settingsFromMap(const SettingsMap& map, const std::string& currentFolder) {
  PlayerSettings settings;
  auto find = [&map](const char* key) -> const std::string* {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  };
  const std::string* value = find("defdir");
  settings.defaultFolder = value ? *value : currentFolder;
  if ((value = find("playpos"))) settings.playingIndex = std::atoi(value->c_str());
  value = find("volume");
  settings.volume = value ? std::atoi(value->c_str()) : 100;
  settings.volume = settings.volume < 0 ? 0 : settings.volume > 100 ? 100 : settings.volume;
  if ((value = find("repeat"))) settings.repeatOn = *value != "0";
  if ((value = find("shuffle"))) settings.shuffleOn = *value != "0";
  if ((value = find("crossfade"))) settings.crossFadeMs = std::atoi(value->c_str());
  const struct {
    const char* key;
    RgbColor PlayerSettings::*field;
  } colors[] = {{"color_back1", &PlayerSettings::colorBack1}, {"color_back2", &PlayerSettings::colorBack2},
                {"color_1", &PlayerSettings::color1},         {"color_2", &PlayerSettings::color2},
                {"color_grad1", &PlayerSettings::colorGrad1}, {"color_grad2", &PlayerSettings::colorGrad2}};
  for (const auto& color : colors) {
    if ((value = find(color.key))) settings.*color.field = parseColor(*value);
  }
  // An empty line names no folder (and one at the end would not survive a save).
  if ((value = find("librarydirs"))) {
    for (const std::string& folder : splitString(*value, '\n')) {
      if (!folder.empty()) settings.libraryFoldersText += (settings.libraryFoldersText.empty() ? "" : "\n") + folder;
    }
  }
  return settings;
}

std::string formatSettings(const PlayerSettings& s, const std::vector<std::string>& libraryFolders) {
  std::string out = "defdir=";
  const std::vector<std::string> defdirLines = splitString(s.defaultFolder, '\n');
  for (size_t i = 0; i < defdirLines.size(); ++i) {
    out += (i == 0 ? defdirLines[i] : "\n" + continuationLine(defdirLines[i]));
  }
  char text[128];
  std::snprintf(text, sizeof text, "\nplaypos=%d\nvolume=%d\nrepeat=%d\nshuffle=%d\ncrossfade=%d\n", s.playingIndex,
                s.volume, s.repeatOn ? 1 : 0, s.shuffleOn ? 1 : 0, s.crossFadeMs);
  out += text;
  const struct {
    const char* key;
    RgbColor color;
  } colors[] = {{"color_back1", s.colorBack1}, {"color_back2", s.colorBack2}, {"color_1", s.color1},
                {"color_2", s.color2},         {"color_grad1", s.colorGrad1}, {"color_grad2", s.colorGrad2}};
  for (const auto& color : colors) out += std::string(color.key) + "=" + formatColor(color.color) + "\n";
  if (!libraryFolders.empty()) {
    out += "librarydirs=";
    out += libraryFolders.front() + "\n";
    for (size_t i = 1; i < libraryFolders.size(); ++i) out += continuationLine(libraryFolders[i]) + "\n";
  }
  return out;
}

bool fitsSettingsFile(const std::string& folder) {
  return folder.size() <= size_t(kMaxSettingsFolderLength) && folder.find_first_of("\t\r\n") == std::string::npos;
}
