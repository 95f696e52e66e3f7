/*
 * Reads a Standard MIDI File without a synth. parseMidiFile checks the header and walks every
 * track's events with bounds-checked reads. It collects the last event tick, the tempo changes,
 * the first track's name and where each tempo event lies. MidiTempoMap turns those tempo changes,
 * or an SMPTE rate, into piecewise-linear segments that convert ticks to seconds and back.
 * midiForPlayer then uses the recorded offsets to rewrite an SMPTE-timed file into the equivalent
 * metrical one. All reads stop at the given size, so a truncated or malformed file makes
 * parseMidiFile return false.
 */
#include "audio/engine/decoders/MidiFileParser.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace engine {

namespace {

constexpr std::uint32_t kDefaultTempo = 500000;  // microseconds per quarter note (120 bpm)

using TempoChange = MidiTempoMap::TempoChange;

// One track's findings; parseMidiFile merges them across tracks.
struct TrackScan {
  std::int64_t lastTick = 0;
  std::vector<TempoChange> tempos;
  // Recorded for every tempo event with at least three payload bytes, including a zero tempo that
  // is left out of tempos, so midiForPlayer can neutralise each one.
  std::vector<const std::uint8_t*> tempoTypeBytes;  // where each tempo event's type byte is
  std::string name;
  bool hasName = false;
};

/// Bounds-checked big-endian reader over one byte range.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* begin, const std::uint8_t* end) : at_(begin), end_(end) {}

  bool atEnd() const { return at_ >= end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  const std::uint8_t* position() const { return at_; }

  bool byte(std::uint8_t& value) {
    if (atEnd()) return false;
    value = *at_++;
    return true;
  }
  // Example: the bytes 00 00 01 E0 read with bytes = 4 give 480.
  bool bigEndian(int bytes, std::uint32_t& value) {
    if (left() < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | *at_++;
    return true;
  }
  /// MIDI variable-length quantity: at most four bytes.
  bool varLen(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b;
      if (!byte(b)) return false;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool skip(std::size_t bytes) {
    if (left() < bytes) return false;
    at_ += bytes;
    return true;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// Accepts lead bytes C2–DF, E0–EF and F0–F4, each followed by that many 10xxxxxx bytes. C0, C1,
// F5–FF, a stray continuation byte or a sequence cut off at the end give false.
bool isValidUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80                  ? 0
                      : c >= 0xC2 && c < 0xE0   ? 1
                      : (c & 0xF0) == 0xE0      ? 2
                      : c >= 0xF0 && c < 0xF5   ? 3
                                                : -1;
    if (extra < 0 || text.size() - i < static_cast<std::size_t>(extra) + 1) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Encodes one code point in at most three bytes; the callers pass only values below 0x10000.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Bytes below 0x80 and from 0xA0 up are taken as the same code point, so 0xE9 becomes C3 A9; bytes
// 0x80–0x9F index the table by c - 0x80.
std::string windows1252ToUtf8(const std::string& text) {
  // 0x80-0x9F differ from Latin-1; undefined positions become '?'.
  static const std::uint16_t high[32] = {
      0x20AC, '?',    0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, '?',    0x017D, '?',    '?',    0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, '?',    0x017E, 0x0178};
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    appendUtf8(out, c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c);
  }
  return out;
}

std::string trackNameText(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Some writers pad names with NULs or blanks.
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  // Valid UTF-8 is kept as it is; anything else is read as Windows-1252.
  return isValidUtf8(text) ? text : windows1252ToUtf8(text);
}

/// Number of data bytes that follow a channel-message status byte.
int channelDataBytes(std::uint8_t status) {
  const std::uint8_t kind = status & 0xF0;
  // Program change (0xC0) and channel pressure (0xD0) carry one data byte; every other channel
  // message carries two.
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

bool scanMetaEvent(ByteReader& reader, std::int64_t tick, TrackScan& scan, bool& endOfTrack) {
  // Taken before reading, so the stored offset points at the type byte, which midiForPlayer
  // overwrites.
  const std::uint8_t* typeByte = reader.position();
  std::uint8_t type;
  std::uint32_t length;
  if (!reader.byte(type) || !reader.varLen(length)) return false;
  const std::uint8_t* payload = reader.position();
  if (!reader.skip(length)) return false;
  // End-of-track stops scanTrack even when more bytes follow it in the chunk.
  if (type == 0x2F) endOfTrack = true;
  if (type == 0x51 && length >= 3) {
    const std::uint32_t tempo = (payload[0] << 16) | (payload[1] << 8) | payload[2];
    if (tempo > 0) scan.tempos.push_back({tick, tempo});
    scan.tempoTypeBytes.push_back(typeByte);
  }
  // Only the first track-name event (type 0x03) names the track.
  if (type == 0x03 && !scan.hasName) {
    scan.name = trackNameText(payload, length);
    scan.hasName = true;
  }
  return true;
}

/// Walks one track's events; false when an event is cut short or malformed.
bool scanTrack(ByteReader reader, TrackScan& scan) {
  // The reader is a copy, so the caller's position is unaffected. tick accumulates the deltas and
  // is absolute within this track.
  std::int64_t tick = 0;
  std::uint8_t runningStatus = 0;
  bool endOfTrack = false;
  while (!reader.atEnd() && !endOfTrack) {
    std::uint32_t delta;
    std::uint8_t status;
    if (!reader.varLen(delta) || !reader.byte(status)) return false;
    tick += delta;
    if (status == 0xFF) {
      // A meta or system-exclusive event cancels running status, so a bare data byte right after
      // one fails the scan.
      runningStatus = 0;
      if (!scanMetaEvent(reader, tick, scan, endOfTrack)) return false;
    } else if (status == 0xF0 || status == 0xF7) {
      runningStatus = 0;
      std::uint32_t length;
      if (!reader.varLen(length) || !reader.skip(length)) return false;
    } else if (status >= 0x80) {
      if (status > 0xF0) return false;  // real-time and common messages have no place in a file
      runningStatus = status;
      if (!reader.skip(channelDataBytes(status))) return false;
    } else {
      // A data byte: the previous channel status applies again.
      if (!runningStatus) return false;
      // The byte just read as status is already the first data byte, so one fewer follows: a
      // running-status note-on is the delta plus two bytes.
      if (!reader.skip(channelDataBytes(runningStatus) - 1)) return false;
    }
    // Set after every event, end-of-track included, so it ends as the track's final tick.
    scan.lastTick = tick;
  }
  return true;
}

/// Ticks per second for an SMPTE division (high byte: negative frame rate),
/// 0 when the frame rate is not one of the four SMPTE rates.
double smpteTicksPerSecond(std::uint16_t division) {
  // The high byte, read as signed, is minus the frame rate: 0xE7 is -25, so 25 fps, and 40 ticks
  // per frame then give 1000 ticks per second. 29 stands for 29.97 fps.
  const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
  const int ticksPerFrame = division & 0xFF;
  if (ticksPerFrame == 0) return 0.0;
  switch (framesPerSecond) {
    case 24:
    case 25:
    case 30:
      return static_cast<double>(framesPerSecond) * ticksPerFrame;
    case 29:
      return 29.97 * ticksPerFrame;
    default:
      return 0.0;
  }
}

}  // namespace

MidiTempoMap MidiTempoMap::metrical(int ticksPerQuarter, std::vector<TempoChange> changes) {
  // stable_sort keeps equal ticks in input order, where later tracks come later. secondsAt picks
  // the last segment of equal ticks, so the later change wins.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  MidiTempoMap map;
  const auto secondsPerTick = [&](std::uint32_t tempo) { return tempo / 1e6 / ticksPerQuarter; };
  // The default tempo applies before any tempo event. Example: at 480 ticks per quarter one tick
  // is 0.5/480 s, so a change at tick 960 starts at 1.0 s.
  map.segments_.push_back({0, 0.0, secondsPerTick(kDefaultTempo)});
  for (const TempoChange& change : changes) {
    const Segment& last = map.segments_.back();
    const double seconds = last.seconds + (change.tick - last.tick) * last.secondsPerTick;
    map.segments_.push_back({change.tick, seconds, secondsPerTick(change.microsecondsPerQuarter)});
  }
  return map;
}

MidiTempoMap MidiTempoMap::smpte(double ticksPerSecond) {
  MidiTempoMap map;
  map.segments_.push_back({0, 0.0, 1.0 / ticksPerSecond});
  return map;
}

double MidiTempoMap::secondsAt(std::int64_t tick) const {
  // The last segment starting at or before `tick` (of equal ticks, the last).
  auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                [](std::int64_t t, const Segment& s) { return t < s.tick; });
  // Segment 0 starts at tick 0, so for any tick from 0 upward prev(after) is a real segment.
  const Segment& segment = *std::prev(after);
  return segment.seconds + (tick - segment.tick) * segment.secondsPerTick;
}

std::int64_t MidiTempoMap::lastTickAtOrBefore(double seconds) const {
  if (seconds <= 0) return 0;
  auto after = std::upper_bound(segments_.begin(), segments_.end(), seconds,
                                [](double t, const Segment& s) { return t < s.seconds; });
  const Segment& segment = *std::prev(after);
  // The cast truncates, rounding down to a whole tick within the segment.
  auto tick = segment.tick + static_cast<std::int64_t>((seconds - segment.seconds) / segment.secondsPerTick);
  // Guard against rounding putting the tick a hair after `seconds`.
  while (tick > 0 && secondsAt(tick) > seconds) --tick;
  return tick;
}

bool parseMidiFile(const std::uint8_t* data, std::size_t size, MidiFileInfo& info) {
  ByteReader file(data, data + size);
  std::uint32_t magic, headerLength, format, trackCount, division;
  if (!file.bigEndian(4, magic) || magic != 0x4D546864 /* MThd */) return false;
  // Longer headers are allowed; their extra bytes are skipped below.
  if (!file.bigEndian(4, headerLength) || headerLength < 6) return false;
  if (!file.bigEndian(2, format) || !file.bigEndian(2, trackCount) || !file.bigEndian(2, division))
    return false;
  if (format > 2 || trackCount == 0 || division == 0) return false;
  if (!file.skip(headerLength - 6)) return false;

  // The high bit of the division means SMPTE timing, and the rate must be one of the four known.
  const bool smpte = division & 0x8000;
  const double smpteRate = smpte ? smpteTicksPerSecond(static_cast<std::uint16_t>(division)) : 0.0;
  if (smpte && smpteRate <= 0.0) return false;

  std::vector<TempoChange> tempos;
  std::int64_t lastTick = 0;
  std::uint32_t tracksFound = 0;
  MidiFileInfo result;
  // Loops until trackCount MTrk chunks have been scanned. Other chunk types are skipped without
  // counting, and running out of bytes first fails.
  while (tracksFound < trackCount) {
    std::uint32_t chunkType, chunkLength;
    if (!file.bigEndian(4, chunkType) || !file.bigEndian(4, chunkLength)) return false;
    const std::uint8_t* chunk = file.position();
    if (!file.skip(chunkLength)) return false;  // cut short
    if (chunkType != 0x4D54726B /* MTrk */) continue;  // unknown chunks are skipped
    TrackScan scan;
    if (!scanTrack(ByteReader(chunk, chunk + chunkLength), scan)) return false;
    if (tracksFound == 0) {
      // The offset of the chunk's header, 8 bytes before its data; midiForPlayer patches the
      // length there.
      result.firstTrackOffset = static_cast<std::size_t>(chunk - 8 - data);
      if (scan.hasName) result.title = scan.name;
    }
    for (const std::uint8_t* typeByte : scan.tempoTypeBytes) {
      result.tempoEventOffsets.push_back(static_cast<std::size_t>(typeByte - data));
    }
    // The song ends at the latest final tick across all tracks.
    lastTick = std::max(lastTick, scan.lastTick);
    tempos.insert(tempos.end(), scan.tempos.begin(), scan.tempos.end());
    ++tracksFound;
  }
  result.division = static_cast<std::uint16_t>(division);
  result.tempoMap = smpte ? MidiTempoMap::smpte(smpteRate)
                          : MidiTempoMap::metrical(static_cast<int>(division), std::move(tempos));
  result.lastEventSeconds = result.tempoMap.secondsAt(lastTick);
  // info is written only on success; every earlier return leaves it untouched.
  info = std::move(result);
  return true;
}

std::vector<std::uint8_t> midiForPlayer(const std::uint8_t* data, std::size_t size,
                                        const MidiFileInfo& info) {
  std::vector<std::uint8_t> out(data, data + size);
  // Metrical files are returned unchanged.
  if (!(info.division & 0x8000)) return out;
  // Same timing in metrical form: one tick stays 1 / (frames per second x
  // ticks per frame) seconds with fps x tpf ticks per quarter note and one
  // quarter note per second (1.001 s at 29.97 fps, which is 30000/1001).
  const int framesPerSecond = -static_cast<std::int8_t>(info.division >> 8);
  const int ticksPerFrame = info.division & 0xFF;
  const int dropFrame = framesPerSecond == 29;
  const std::uint32_t ticksPerQuarter = (dropFrame ? 30 : framesPerSecond) * ticksPerFrame;
  const std::uint32_t microsecondsPerQuarter = dropFrame ? 1001000 : 1000000;
  // Bytes 12 and 13 are the header's division field, which now has its high bit clear, so it is
  // metrical. Example: 25 fps at 40 ticks per frame gives 1000 ticks per quarter and a quarter of
  // 1000000 µs, so one tick stays 1 ms.
  out[12] = static_cast<std::uint8_t>(ticksPerQuarter >> 8);
  out[13] = static_cast<std::uint8_t>(ticksPerQuarter);
  // The file's tempo events do not apply to SMPTE time: make them
  // sequencer-specific meta events of the same size, which players ignore.
  for (const std::size_t offset : info.tempoEventOffsets) out[offset] = 0x7F;
  // The one tempo, at the start of the first track.
  const std::size_t track = info.firstTrackOffset;
  // The first track grows by the 7 bytes inserted below: delta 0, FF 51 03 and three tempo bytes.
  const std::uint32_t length = ((out[track + 4] << 24) | (out[track + 5] << 16) |
                                (out[track + 6] << 8) | out[track + 7]) + 7;
  for (int i = 0; i < 4; ++i) out[track + 4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  const std::uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
                                static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
                                static_cast<std::uint8_t>(microsecondsPerQuarter)};
  // The insertion comes after every recorded offset has been used, because it shifts all later
  // bytes by 7.
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(track + 8), std::begin(tempo), std::end(tempo));
  return out;
}

}  // namespace engine
