#pragma once
// The settings file "player.ini": key=value lines, read once at start-up and
// written once at exit. The reading and writing rules live here so that they
// can be tested without a window; the player window applies the values and
// writes the text with writeFileReplacing (core/FileReplacing.h).
//
// Thread contract: plain functions without shared state; any thread.

#include <fx.h>

#include <map>
#include <string>
#include <vector>

using SettingsMap = std::map<std::string, std::string>;

/// How readSettingsFile found the file.
enum class SettingsFileState {
  Read,        // read to its end
  Missing,     // nothing at the path (a first start)
  Unreadable,  // something is there (a file, a folder, a link) that could not be read
};

/// Reads key=value lines with a line buffer of `maxLineLength` bytes (a longer
/// line arrives in pieces, each handled as a line of its own; the line end of
/// a line that just fills the buffer is no piece). A value ends
/// before its first CR, LF or TAB. A line without '=' (or starting with '=')
/// continues the current key, joined with "\n"; lines before the first key
/// belong to the key "default". A line that begins with '/' is always a
/// continuation (a library folder), whatever it holds. A file that exists but
/// cannot be read is logged; a missing file is not. Either way the result is
/// then empty, and `state`, when given, tells the two apart: the caller must
/// not replace a file it could not read.
SettingsMap readSettingsFile(const std::string& path, int maxLineLength = 1024,
                             SettingsFileState* state = nullptr);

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
  FX::FXString libraryFoldersText;       // folders, one per line; empty lines are left out
};

/// Applies the map to a default PlayerSettings. `currentFolder` is the
/// default of "defdir". The volume is kept within 0..100 as the slider would.
/// Empty lines of "librarydirs" name no folder and are left out.
PlayerSettings settingsFromMap(const SettingsMap& map, const FX::FXString& currentFolder);

/// The file's text: defdir, playpos, volume, repeat, shuffle, crossfade, the
/// six colours, then "librarydirs=" and one folder per line when there are any.
/// A further line of a value (defdir's, or a folder after the first) that
/// holds '=' and does not begin with '/' is written after a '=', which the
/// reader drops, so that it does not read back as a key.
std::string formatSettings(const PlayerSettings& settings, const std::vector<FX::FXString>& libraryFolders);

/// The longest library folder name that reads back whole: the first folder
/// shares its line with "librarydirs=", and the reader takes a line in one
/// piece only up to 1023 bytes before its line end.
constexpr int kMaxSettingsFolderLength = 1011;

/// True when `folder` reads back from the file exactly as written: it holds
/// no TAB, CR or LF and is at most kMaxSettingsFolderLength bytes long. The
/// file format has no escapes (every existing file reads as before), so a
/// folder that fails this cannot be kept as a library folder.
bool fitsSettingsFile(const FX::FXString& folder);
