// libFuzzer entry for the settings file (player.ini). The input is the file's
// bytes. What the player holds after reading it (PlayerSettings and the
// library folders, split as the library window splits them) is written as
// the player writes it at exit and read again: every setting and folder must
// come back the same, and writing again must give the same text.

#include "base/Settings.h"
#include "base/TextUtils.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kPath = "/tmp/tarnwick-fuzz-settings-" + std::to_string(getpid()) + ".ini";

void writeFile(const std::string& text) {
  std::FILE* file = std::fopen(kPath.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

struct Held {
  PlayerSettings settings;
  std::vector<std::string> folders;
};

// As the player reads player.ini at start-up and the library window takes
// the folders (LibraryWindow::setDirectories).
Held readBack(const std::string& text) {
  writeFile(text);
  SettingsFileState state = SettingsFileState::Missing;
  Held held;
  held.settings = settingsFromMap(readSettingsFile(kPath, 1024, &state), "/current");
  if (state != SettingsFileState::Read) std::abort();
  held.folders = splitString(held.settings.libraryFoldersText, '\n');
  if (!held.folders.empty() && held.folders.back().empty()) held.folders.pop_back();
  return held;
}

bool sameSettings(const PlayerSettings& a, const PlayerSettings& b) {
  return a.defaultFolder == b.defaultFolder && a.playingIndex == b.playingIndex && a.volume == b.volume &&
         a.repeatOn == b.repeatOn && a.shuffleOn == b.shuffleOn && a.crossFadeMs == b.crossFadeMs &&
         a.colorBack1 == b.colorBack1 && a.colorBack2 == b.colorBack2 && a.color1 == b.color1 &&
         a.color2 == b.color2 && a.colorGrad1 == b.colorGrad1 && a.colorGrad2 == b.colorGrad2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit([] { std::remove(kPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Held first = readBack(std::string(reinterpret_cast<const char*>(data), size));
  const std::string written = formatSettings(first.settings, first.folders);
  const Held second = readBack(written);
  if (!sameSettings(first.settings, second.settings) || first.folders != second.folders) std::abort();
  if (formatSettings(second.settings, second.folders) != written) std::abort();
  return 0;
}
