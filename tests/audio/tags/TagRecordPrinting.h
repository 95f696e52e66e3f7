/*
 * Gives engine::TagRecord equality and a GoogleTest printer, which shows each record's type name
 * and escapes non-printable bytes and backslashes as \xNN.
 */
#pragma once
// Lets GoogleTest compare and print engine::TagRecord values.

#include "audio/tags/TagRecord.h"

#include <cstdio>
#include <ostream>

namespace engine {

inline bool operator==(const TagRecord& a, const TagRecord& b) {
  return a.name == b.name && a.type == b.type && a.data == b.data;
}

inline void PrintTo(const TagRecord& r, std::ostream* os) {
  // Indexed by the enum's integer value, so this list must follow TagDataType's declaration order.
  static const char* const kTypes[] = {"Text8", "Utf16", "Utf16BE", "Utf8", "Binary", "Integer"};
  *os << "{" << r.name << ", " << kTypes[static_cast<int>(r.type)] << ", \"";
  for (unsigned char c : r.data) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      *os << c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      *os << hex;
    }
  }
  *os << "\"}";
}

}  // namespace engine
