/*
 * Turns a sheet's raw bytes into valid UTF-8, choosing the decoding from a leading byte-order mark
 * or from whether the bytes already pass isValidUtf8. sheetTextToUtf8 picks the path. A UTF-8 mark
 * is stripped, UTF-16 marks go to fromUtf16, and text that fails validation is read as
 * Windows-1252. Both converters emit through appendUtf8.
 */
#include "audio/cue/CueText.h"

#include <cstdint>

namespace cue {
namespace {

// Emits one code point as 1 to 4 bytes chosen by its range; for example, 0x20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1 code.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string fromWindows1252(const std::string& bytes) {
  std::string out;
  // Each byte from 0x80 up grows to two or three bytes, so the extra quarter is only a first guess
  // at the final size.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Only 0x80..0x9F need the table; every other byte is already its own code point.
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
  }
  return out;
}

// Unpaired surrogates become U+FFFD; an odd last byte is dropped.
std::string fromUtf16(const std::string& bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // Starting at 2 skips the two-byte mark, which the caller checked but did not strip.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    std::uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const std::uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // The pair D83D, DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the i += 2 below
        // then consumes the low unit too.
        appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    appendUtf8(out, c);
  }
  return out;
}

bool startsWith(const std::string& s, const char* prefix, std::size_t n) { return s.compare(0, n, prefix, n) == 0; }

}  // namespace

bool isValidUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    std::uint32_t c = 0;
    if ((b & 0xE0) == 0xC0) extra = 1, c = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) extra = 2, c = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) extra = 3, c = b & 0x07;
    else return false;
    // The last continuation byte sits at index i + extra, so that index must be below n.
    if (i + extra >= n) return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    static constexpr std::uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    // kLeast, indexed by the count of extra bytes, rejects overlong forms: C0 80 decodes to 0 with
    // one extra byte, which is below 0x80.
    if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    i += extra + 1;
  }
  return true;
}

std::string sheetTextToUtf8(const std::string& bytes) {
  if (startsWith(bytes, "\xEF\xBB\xBF", 3)) {
    const std::string rest = bytes.substr(3);
    // Bytes after a UTF-8 mark that still fail validation are read as Windows-1252 rather than
    // rejected.
    return isValidUtf8(rest) ? rest : fromWindows1252(rest);
  }
  if (startsWith(bytes, "\xFF\xFE", 2)) return fromUtf16(bytes, false);
  if (startsWith(bytes, "\xFE\xFF", 2)) return fromUtf16(bytes, true);
  // Without any mark, valid UTF-8, plain ASCII included, is returned unchanged.
  return isValidUtf8(bytes) ? bytes : fromWindows1252(bytes);
}

}  // namespace cue
