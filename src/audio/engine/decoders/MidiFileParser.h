#pragma once
// Reads what the player needs from a Standard MIDI File without playing it:
// the time of its last event (through the tempo map) and its title. Pure
// functions on a buffer; callable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Converts between a file's ticks and seconds.
class MidiTempoMap {
 public:
  struct TempoChange {
    std::int64_t tick;
    std::uint32_t microsecondsPerQuarter;
  };

  /// Metrical time: `changes` in any order (of equal ticks, the later one
  /// wins); 120 bpm until the first.
  static MidiTempoMap metrical(int ticksPerQuarter, std::vector<TempoChange> changes);
  /// SMPTE time: a fixed number of ticks per second, tempo events ignored.
  static MidiTempoMap smpte(double ticksPerSecond);

  double secondsAt(std::int64_t tick) const;
  /// The last tick that falls at or before `seconds` (0 for negative times).
  std::int64_t lastTickAtOrBefore(double seconds) const;

 private:
  struct Segment {
    std::int64_t tick;
    double seconds;  // time of `tick`
    double secondsPerTick;
  };
  std::vector<Segment> segments_;  // by tick; the first starts at tick 0
};

struct MidiFileInfo {
  /// Time of the last event of any track (end-of-track included), seconds.
  double lastEventSeconds = 0.0;
  /// First track-name meta event of the first track, as UTF-8 (text that is
  /// not valid UTF-8 is taken as Windows-1252); "" when there is none.
  std::string title;
  MidiTempoMap tempoMap = MidiTempoMap::smpte(1.0);
  /// The header's division word (bit 15 set: SMPTE).
  std::uint16_t division = 0;
  /// Where the first track chunk ("MTrk") starts, and the type byte (0x51)
  /// of every tempo event: what midiForPlayer() rewrites.
  std::size_t firstTrackOffset = 0;
  std::vector<std::size_t> tempoEventOffsets;
};

/// Parses format 0, 1 and 2 files with ticks-per-quarter or SMPTE division,
/// running status, sysex and meta events; tempo changes from every track
/// form one tempo map. False when `data` is not a complete, valid SMF: no
/// "MThd" header, a bad header, fewer tracks than declared, a track that runs
/// past the end of the file or an event cut short.
bool parseMidiFile(const std::uint8_t* data, std::size_t size, MidiFileInfo& info);

/// The file as FluidSynth's player can take it. The player knows only ticks
/// per quarter note, so a file with SMPTE division comes back converted to
/// that form with identical timing; any other file comes back unchanged.
/// `info` is what parseMidiFile() gave for the same bytes.
std::vector<std::uint8_t> midiForPlayer(const std::uint8_t* data, std::size_t size,
                                        const MidiFileInfo& info);

}  // namespace engine
