#pragma once
// The settings file "player.ini": key=value lines, read once at start-up and
// written once at exit. The reading and writing rules live here so that they
// can be tested without a window; the player window applies the values and
// writes the text with writeFileReplacing (base/FileReplacing.h).
//
// Thread contract: plain functions without shared state; any thread.

#include <cstdint>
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

/// A colour laid out as the toolkit's FXColor is on a little-endian machine:
/// red in the lowest byte, then green and blue, and the alpha in the highest.
/// The windows use the values as FXColor unchanged; widgets/Skin.cpp checks
/// at compile time that the two layouts agree.
using RgbColor = std::uint32_t;

/// The opaque colour of the three components, each cut to 8 bits.
constexpr RgbColor rgbColor(int red, int green, int blue) {
  return RgbColor(red & 0xFF) | (RgbColor(green & 0xFF) << 8) | (RgbColor(blue & 0xFF) << 16) | 0xFF000000u;
}

/// "r,g,b" in decimal; pieces are split as strtok does (empty pieces between
/// commas are skipped), each converted with atoi and cut to 8 bits; missing
/// components are 0; the colour is always opaque. An empty text is black.
RgbColor parseColor(const std::string& text);

/// "r,g,b" without blanks.
std::string formatColor(RgbColor color);

/// Everything player.ini holds, with the defaults of a first start.
struct PlayerSettings {
  std::string defaultFolder;             // where the open-files dialog starts
  int playingIndex = -1;                 // -1: no playing entry
  int volume = 100;                      // 0..100
  bool repeatOn = false;
  bool shuffleOn = false;
  int crossFadeMs = 0;                   // 0: off
  RgbColor colorBack1 = rgbColor(0, 0, 0);
  RgbColor colorBack2 = rgbColor(50, 50, 50);
  RgbColor color1 = rgbColor(0, 238, 0);
  RgbColor color2 = rgbColor(247, 148, 28);
  RgbColor colorGrad1 = rgbColor(0, 64, 64);
  RgbColor colorGrad2 = rgbColor(0, 255, 255);
  std::string libraryFoldersText;        // folders, one per line; empty lines are left out
};

/// Applies the map to a default PlayerSettings. `currentFolder` is the
/// default of "defdir". The volume is kept within 0..100 as the slider would.
/// Empty lines of "librarydirs" name no folder and are left out.
PlayerSettings settingsFromMap(const SettingsMap& map, const std::string& currentFolder);

/// The file's text: defdir, playpos, volume, repeat, shuffle, crossfade, the
/// six colours, then "librarydirs=" and one folder per line when there are any.
/// A further line of a value (defdir's, or a folder after the first) that
/// holds '=' and does not begin with '/' is written after a '=', which the
/// reader drops, so that it does not read back as a key.
std::string formatSettings(const PlayerSettings& settings, const std::vector<std::string>& libraryFolders);

/// The longest library folder name that reads back whole: the first folder
/// shares its line with "librarydirs=", and the reader takes a line in one
/// piece only up to 1023 bytes before its line end.
constexpr int kMaxSettingsFolderLength = 1011;

/// True when `folder` reads back from the file exactly as written: it holds
/// no TAB, CR or LF and is at most kMaxSettingsFolderLength bytes long. The
/// file format has no escapes (every existing file reads as before), so a
/// folder that fails this cannot be kept as a library folder.
bool fitsSettingsFile(const std::string& folder);
