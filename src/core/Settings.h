#pragma once
// The settings file "player.ini": key=value lines, read once at start-up and
// written once at exit. The reading and writing rules live here so that they
// can be tested without a window; the player window applies the values.

#include <fx.h>

#include <map>
#include <string>
#include <vector>

using SettingsMap = std::map<std::string, std::string>;

/// Reads key=value lines with a line buffer of `maxLineLength` bytes (a longer
/// line arrives in pieces, each handled as a line of its own). A value ends
/// before its first CR, LF or TAB. A line without '=' (or starting with '=')
/// continues the current key, joined with "\n"; lines before the first key
/// belong to the key "default". A line that begins with '/' is always a
/// continuation (a library folder), whatever it holds. A file that exists but cannot be opened is
/// logged; a missing file is not. Either way the result is then empty.
SettingsMap readSettingsFile(const std::string& path, int maxLineLength = 1024);

/// "r,g,b" in decimal; pieces are split as strtok does (empty pieces between
/// commas are skipped), each converted with atoi and cut to 8 bits; missing
/// components are 0; the colour is always opaque. An empty text is black.
FX::FXColor parseColor(const FX::FXString& text);

/// "r,g,b" without blanks.
FX::FXString formatColor(FX::FXColor color);

/// Everything player.ini holds, with the defaults of a first start.
struct PlayerSettings {
  FX::FXString defaultFolder;            // where the open-files dialog starts
  int playingIndex = -1;                 // -1: no playing entry
  int volume = 100;                      // 0..100
  bool repeatOn = false;
  bool shuffleOn = false;
  int crossFadeMs = 0;                   // 0: off
  FX::FXColor colorBack1 = FXRGB(0, 0, 0);
  FX::FXColor colorBack2 = FXRGB(50, 50, 50);
  FX::FXColor color1 = FXRGB(0, 238, 0);
  FX::FXColor color2 = FXRGB(247, 148, 28);
  FX::FXColor colorGrad1 = FXRGB(0, 64, 64);
  FX::FXColor colorGrad2 = FXRGB(0, 255, 255);
  FX::FXString libraryFoldersText;       // folders, one per line
};

/// Applies the map to a default PlayerSettings. `currentFolder` is the
/// default of "defdir". The volume is kept within 0..100 as the slider would.
PlayerSettings settingsFromMap(const SettingsMap& map, const FX::FXString& currentFolder);

/// The file's text: defdir, playpos, volume, repeat, shuffle, crossfade, the
/// six colours, then "librarydirs=" and one folder per line when there are any.
std::string formatSettings(const PlayerSettings& settings, const std::vector<FX::FXString>& libraryFolders);

/// Writes `text` to `path` through a temporary file renamed over the old one,
/// so a crash never leaves a half-written file. False, with nothing changed,
/// when the file cannot be written.
bool writeFileReplacing(const std::string& path, const std::string& text);
