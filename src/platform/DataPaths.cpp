/*
 * Finds the player's folders from the XDG environment variables, the home folder and
 * /proc/self/exe, and creates the data and hand-off folders when they are missing. The per-user
 * data folder stands in for the program folder and the hand-off folder when those cannot be used.
 * The music folder is read from user-dirs.dirs. Nothing is kept between calls, and each failure
 * comes back as an empty string.
 */
#include "DataPaths.h"

#include "base/Log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

const char* const kFolderName = "TarnwickAudioPlayer";

std::string homeFolder() {
  // HOME wins when it is set and not empty; otherwise the password entry of the real user id is
  // used.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p: creates every missing level of an absolute path.
bool makeFolders(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // Calls mkdir at each '/' and at the end, so "/a/b" tries "/", "/a" and "/a/b". An EEXIST at any
  // level is passed over, so the final isFolder check catches a path that already exists as a
  // plain file.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string level = path.substr(0, pos);
    if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return isFolder(path);
}

std::string parentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// $XDG_DATA_HOME/TarnwickAudioPlayer, made when missing; with `logFailure`
// a failure is logged with the messages of the design.
std::string findUserDataFolder(bool logFailure) {
  std::string base;
  // An XDG_DATA_HOME that is relative or empty is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const std::string home = homeFolder();
    if (!home.empty()) base = home + "/.local/share";
  }
  if (base.empty() || !makeFolders(base)) {
    if (logFailure) logMessage("%s", "Error opening/creating %APPDATA%\n");
    return {};
  }
  const std::string folder = base + "/" + kFolderName;
  struct stat st;
  // Anything already at the name counts, whatever its kind; only a missing one is made.
  if (stat(folder.c_str(), &st) == 0 || mkdir(folder.c_str(), 0755) == 0) return folder;
  if (logFailure) logMessage("%s", "Error creating directory under %APPDATA%\n");
  return {};
}

}  // namespace

std::string userDataFolder() { return findUserDataFolder(true); }

std::string userDataPath(const std::string& name) {
  const std::string folder = userDataFolder();
  if (folder.empty()) return {};
  return folder + "/" + name;
}

std::string programFolder() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the count n.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    const std::string folder = parentFolder(std::string(buffer, static_cast<size_t>(n)));
    // When the folder is not writable, the data folder is used, or the current folder when even
    // that cannot be had.
    if (!folder.empty() && access(folder.c_str(), W_OK) == 0) return folder;
  }
  const std::string data = userDataFolder();
  return data.empty() ? currentFolder() : data;
}

std::string runtimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && isFolder(runtime) && access(runtime, W_OK) == 0) return runtime;
  return {};
}

std::string handOffFolder() {
  const std::string runtime = runtimeFolder();
  // Passing false keeps the data folder's failures out of the log.
  if (runtime.empty()) return findUserDataFolder(false);
  // Private to the user, like the runtime folder itself.
  const std::string folder = runtime + "/" + kFolderName;
  // EEXIST is passed over, so isFolder then rejects a plain file already at that name.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return isFolder(folder) ? folder : std::string();
}

std::string absolutePath(const std::string& path, const std::string& baseFolder) {
  // "a.mp3" with "/m" or "/m/" gives "/m/a.mp3"; "/x.mp3", or any path with an empty base, stays
  // as it is.
  if (path.empty() || path[0] == '/') return path;
  if (baseFolder.empty()) return path;
  if (baseFolder.back() == '/') return baseFolder + path;
  return baseFolder + "/" + path;
}

std::string currentFolder() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer)) return buffer;
  return {};
}

namespace {

// The value of XDG_MUSIC_DIR in a user-dirs.dirs text: a shell-quoted
// "$HOME/..." or absolute path. Empty when it is not set that way.
std::string musicDirFrom(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string key = "XDG_MUSIC_DIR=\"";
    if (line.compare(0, key.size(), key) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    // Only the first double-quoted XDG_MUSIC_DIR line counts. With home "/home/u", "$HOME/Music"
    // gives "/home/u/Music".
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    return !value.empty() && value[0] == '/' ? value : std::string();
  }
  return {};
}

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string musicFolder() {
  const std::string home = homeFolder();
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else if (!home.empty()) {
    config = home + "/.config";
  }
  // withSlash on both sides makes "/home/u" and "/home/u/" compare equal.
  if (!config.empty()) {
    std::ifstream file(config + "/user-dirs.dirs");
    std::stringstream text;
    text << file.rdbuf();
    const std::string music = musicDirFrom(text.str(), home);
    // A music folder equal to the home folder means "not set" to the desktop.
    if (!music.empty() && isFolder(music) && withSlash(music) != withSlash(home)) return withSlash(music);
  }
  return withSlash(home);
}
