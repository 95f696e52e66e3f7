// libFuzzer entry: the whole input is a MIDI file. What the player does with
// a file it accepted is done too: the copy for FluidSynth (which rewrites
// bytes at offsets the parse reported) and the tempo map's conversions used
// by seeking. Besides the sanitizers, a parse that accepts the bytes but
// reports offsets outside them, or a length that is not a finite,
// non-negative time, is a finding.

#include "audio/engine/decoders/MidiFileParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::MidiFileInfo info;
  if (!engine::parseMidiFile(data, size, info)) return 0;
  if (!std::isfinite(info.lastEventSeconds) || info.lastEventSeconds < 0) std::abort();
  if (info.firstTrackOffset + 8 > size) std::abort();
  for (const std::size_t offset : info.tempoEventOffsets) {
    if (offset >= size) std::abort();
  }
  const std::vector<std::uint8_t> forPlayer = engine::midiForPlayer(data, size, info);
  if (forPlayer.size() < size) std::abort();
  // Seeking asks for the tick of a time within the song.
  for (const double fraction : {0.0, 0.5, 1.0}) {
    const std::int64_t tick = info.tempoMap.lastTickAtOrBefore(info.lastEventSeconds * fraction);
    if (tick < 0) std::abort();
    (void)info.tempoMap.secondsAt(tick);
  }
  return 0;
}
