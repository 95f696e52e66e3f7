/*
 * Converts stored tag bytes into display text and decodes ID3 genres. Every decoder stops at the
 * first NUL. UTF-8 and UTF-16 input become UTF-16 units that meet in convertUnits, which
 * re-encodes them as UTF-8, marks what has no UTF-8 form and trims, while 8-bit text keeps its
 * blanks. utf8Sequence is the one UTF-8 check, behind isValidUtf8 and fromUtf8. decodeGenre splits
 * a genre into "(...)" pieces and a rest, which decodePiece and readDecimal map to names.
 */
#include "audio/tags/TagText.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using FX::FXString;

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char32_t kSwappedByteOrderMark = 0xFFFE;
constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Callers pass at most 0x10FFFF, so four bytes suffice; e.g. 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// 16-bit units up to the first NUL unit; a trailing odd byte is dropped.
std::vector<char16_t> unitsOf(std::string_view bytes, bool bigEndian) {
  std::vector<char16_t> units;
  // i + 1 < size keeps both bytes inside the buffer; little-endian 41 00 42 00 00 00 43 00 gives
  // 0x41, 0x42 and stops at the NUL unit.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const char16_t unit = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

// UTF-16 units to UTF-8. A character without a UTF-8 form (an unpaired
// surrogate) becomes "?", and so does a leading byte-order mark; a leading
// one of these then becomes a blank, and the whole is trimmed.
FX::FXString convertUnits(const std::vector<char16_t>& units) {
  std::string out;
  bool leadingUnconvertible = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    bool convertible = !(i == 0 && c == kByteOrderMark);
    if (isHighSurrogate(c) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      // A valid pair is joined and `i` skips the low unit: D83D DE00 gives 0x10000 + (0x3D << 10)
      // + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      convertible = false;
    }
    if (convertible) {
      appendUtf8(out, c);
    } else {
      // Only a "?" that is the first output byte sets the flag, so out[0] is that "?" when it is
      // blanked.
      if (out.empty()) leadingUnconvertible = true;
      out += '?';
    }
  }
  if (leadingUnconvertible) out[0] = ' ';
  FX::FXString text(out.data(), FX::FXint(out.size()));
  return text.trim();
}

std::string_view upToNul(std::string_view bytes) {
  const std::size_t end = bytes.find('\0');
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

// Length of the UTF-8 sequence at `s[i]` when it is well-formed, else 0;
// the decoded character in `c`.
std::size_t utf8Sequence(std::string_view s, std::size_t i, char32_t& c) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms (E0 80 80 decodes to 0 in three bytes), the bound rejects
  // F4 90 80 80 and above, and surrogates are refused.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map to the C1
// controls of the same number, as Windows' own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};


const char* const kGenreNames[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary C", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "SynthPop",
};
constexpr int kGenreCount = int(sizeof kGenreNames / sizeof kGenreNames[0]);
static_assert(kGenreCount == 148, "ID3v1 genres 0 to 147");

// Reads a decimal number the way sscanf's "%d" does (leading white space and
// a sign allowed, trailing text ignored); false when there is no number. A
// number beyond int's range gives INT_MIN or INT_MAX, which no genre has.
bool readDecimal(const char* text, int& number) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // strtol consumed nothing: "RX)" from "(RX)" fails here, leaving decodePiece to test its named
  // pieces.
  if (end == text) return false;
  number = value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : int(value);
  return true;
}

// One "(...)" piece of an ID3 genre, with its trailing blank.
FXString decodePiece(const FXString& piece) {
  int number = 0;
  // "(17)" parses 17, the ")" being ignored trailing text, and gives "Rock "; a number outside 0
  // to 147 leaves just a blank.
  if (piece[0] == '(' && readDecimal(piece.text() + 1, number)) return id3GenreName(number) + " ";
  if (piece == "(RX)") return "Remix ";
  if (piece == "(CR)") return "Cover ";
  // Other pieces, such as "(Live)", are kept as they stand.
  return piece + " ";
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    const std::size_t length = utf8Sequence(bytes, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

FX::FXString fromUtf16(std::string_view bytes) {
  std::vector<char16_t> units = unitsOf(bytes, false);
  // Bytes FF FE read little-endian give 0xFEFF. Bytes FE FF give the swapped mark, and the buffer
  // is re-read big-endian. Either way convertUnits gets the mark at index 0 and blanks it;
  // unmarked text counts as little-endian.
  if (!units.empty() && units[0] == kSwappedByteOrderMark) units = unitsOf(bytes, true);
  return convertUnits(units);
}

FX::FXString fromUtf16BigEndian(std::string_view bytes) {
  // Whole pairs are swapped to little-endian so that a byte-order mark still wins: declared
  // big-endian FF FE 41 00 becomes FE FF 00 41, is re-read big-endian and gives "A".
  std::string swapped(bytes.substr(0, bytes.size() & ~std::size_t(1)));
  for (std::size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  return fromUtf16(swapped);
}

FX::FXString fromUtf8(std::string_view bytes) {
  const std::string_view text = upToNul(bytes);
  std::vector<char16_t> units;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    const std::size_t length = utf8Sequence(text, i, c);
    // Each byte that starts no well-formed sequence becomes one U+FFFD and the scan moves on one
    // byte, so a cut-off sequence gives one replacement per byte.
    if (length == 0) {
      c = kReplacement;
      i += 1;
    } else {
      i += length;
    }
    if (c >= 0x10000) {
      units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(char16_t(c));
    }
  }
  // convertUnits rejoins the surrogate pairs, and a leading UTF-8 byte-order mark EF BB BF, now
  // unit 0xFEFF at index 0, is blanked and trimmed there.
  return convertUnits(units);
}

FX::FXString fromText8(std::string_view bytes) {
  const std::string_view text = upToNul(bytes);
  // Valid UTF-8, plain ASCII included, is returned as stored with its blanks; readFirstTag depends
  // on this difference from the converting paths.
  if (isValidUtf8(text)) return FX::FXString(text.data(), FX::FXint(text.size()));
  std::string out;
  for (char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    // Other text is read as Windows-1252: 0x80 to 0x9F through kCp1252High, all other bytes as the
    // code point of equal value, so a lone 0xE9 becomes U+00E9, written C3 A9.
    appendUtf8(out, b >= 0x80 && b <= 0x9F ? char32_t(kCp1252High[b - 0x80]) : char32_t(b));
  }
  return FX::FXString(out.data(), FX::FXint(out.size()));
}

FXString id3GenreName(int number) {
  return number >= 0 && number < kGenreCount ? FXString(kGenreNames[number]) : FXString();
}

FXString decodeGenre(const FXString& genre) {
  FXString out;
  FX::FXint start = 0;
  for (FX::FXint i = 0; i < genre.length(); ++i) {
    // Each "(" starts a piece and each ")" closes it: "(17)(RX)" gives "Rock Remix" after the
    // final trimEnd.
    if (genre[i] == '(') {
      start = i;
    } else if (genre[i] == ')') {
      out += decodePiece(genre.mid(start, i - start + 1));
      start = i + 1;
    }
  }
  // The rest after the last ")" is a number or kept text: "17" gives "Rock", and "Rock" stays; an
  // empty genre gives empty text.
  if (start < genre.length()) {
    const FXString rest = genre.mid(start, genre.length() - start);
    int number = 0;
    out += readDecimal(rest.text(), number) ? id3GenreName(number) + " " : rest + " ";
  }
  return out.trimEnd();
}
