#pragma once
// Reads what the player needs from a Standard MIDI File without playing it:
// the time of its last event (through the tempo map) and its title. Pure
// functions on a buffer; callable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

struct MidiFileInfo {
  /// Time of the last event of any track (end-of-track included), seconds.
  double lastEventSeconds = 0.0;
  /// First track-name meta event of the first track, as UTF-8 (text that is
  /// not valid UTF-8 is taken as Windows-1252); "" when there is none.
  std::string title;
};

/// Parses format 0, 1 and 2 files with ticks-per-quarter or SMPTE division,
/// running status, sysex and meta events; tempo changes from every track
/// form one tempo map. False when `data` is not a complete, valid SMF: no
/// "MThd" header, a bad header, fewer tracks than declared, a track that runs
/// past the end of the file or an event cut short.
bool parseMidiFile(const std::uint8_t* data, std::size_t size, MidiFileInfo& info);

}  // namespace engine
