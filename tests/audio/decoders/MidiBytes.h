/*
 * Builds Standard MIDI File bytes as std::string pieces that tests join by concatenation:
 * big-endian integers, variable-length quantities, meta events, and MTrk and MThd chunks. A
 * chunk's length field is taken from the events string it is given, so events must be complete
 * before they are wrapped.
 */
#pragma once
// Builds Standard MIDI File bytes for tests.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace decoder_test {

inline std::string bigEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Writes 7 bits per byte, most significant group first, with the high bit set on every byte but
// the last. For example 480 gives the low group 0x60, then 480 >> 7 = 3 is prefixed as 0x83,
// giving 0x83 0x60.
inline std::string varLen(std::uint32_t value) {
  std::string out(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) out.insert(out.begin(), static_cast<char>((value & 0x7F) | 0x80));
  return out;
}

inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

inline std::string metaEvent(std::uint32_t delta, int type, const std::string& payload) {
  return varLen(delta) + bytes({0xFF, type}) + varLen(static_cast<std::uint32_t>(payload.size())) +
         payload;
}

inline std::string tempoEvent(std::uint32_t delta, std::uint32_t microsecondsPerQuarter) {
  return metaEvent(delta, 0x51, bigEndian(microsecondsPerQuarter, 3));
}

inline std::string endOfTrack(std::uint32_t delta = 0) { return metaEvent(delta, 0x2F, ""); }

inline std::string trackChunk(const std::string& events) {
  // The length field counts only the events, not the 8 bytes of "MTrk" and the length itself.
  return "MTrk" + bigEndian(static_cast<std::uint32_t>(events.size()), 4) + events;
}

inline std::string headerChunk(int format, int tracks, int division) {
  return "MThd" + bigEndian(6, 4) + bigEndian(format, 2) + bigEndian(tracks, 2) +
         bigEndian(division, 2);
}

}  // namespace decoder_test
