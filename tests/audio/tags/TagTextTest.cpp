/*
 * Checks the tag-text decoders that turn raw tag bytes into FX::FXString: UTF-16 in either byte
 * order, UTF-8, and 8-bit text that may be UTF-8 or Windows-1252. It also checks the numeric genre
 * lookup and the decoding of genre strings. Each table-driven test builds input bytes with small
 * encoders, runs one decoder, converts the result back to a UTF-8 std::string and compares it,
 * with SCOPED_TRACE naming the failing row.
 */
#include "audio/tags/TagReader.h"
#include "audio/tags/TagText.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Copies exactly length() bytes rather than reading up to a NUL, so a NUL inside the decoded text
// would still be compared.
std::string utf8(const FX::FXString& s) { return std::string(s.text(), std::size_t(s.length())); }

// Each UTF-16 code unit goes low byte first, so u"A" (0x0041) becomes bytes 0x41, 0x00. Characters
// outside the BMP are already two units in a u16string and come out as four bytes.
std::string le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += {char(c & 0xff), char(c >> 8)};
  return bytes;
}

// Each code unit goes high byte first, so u"A" becomes bytes 0x00, 0x41.
std::string be(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += {char(c >> 8), char(c & 0xff)};
  return bytes;
}

// One table row: a label for the trace, the input bytes and the expected UTF-8 result.
struct Case {
  const char* what;
  std::string bytes;
  std::string expected;
};

TEST(TagText, FromUtf16) {
  const Case cases[] = {
      {"plain little-endian", le(u"Hello"), "Hello"},
      {"leading byte-order mark is dropped, no '?' or blank", le(u"\uFEFFTítulo"), "Título"},
      {"big-endian byte-order mark switches the byte order", be(u"\uFEFFÄrtist"), "Ärtist"},
      {"surrogate pair", le(u"\U0001F3B5 x"), "\U0001F3B5 x"},
      {"unpaired surrogate inside becomes '?'", le(u"a") + "\x00\xd8"s + le(u"b"), "a?b"},
      {"unpaired surrogate at the start becomes a blank, then trimmed", "\x00\xdc"s + le(u"b"), "b"},
      {"a real leading '?' stays", le(u"?Question"), "?Question"},
      {"byte-order mark in the middle is a character", le(u"a\uFEFFb"), "a\uFEFFb"},
      {"white space trimmed at both ends", le(u" \t x y  "), "x y"},
      {"stops at the first NUL unit", le(u"ab") + "\0\0"s + le(u"cd"), "ab"},
      {"a NUL byte inside a unit does not stop it", le(u"\u0100b"), "\u0100b"},
      {"odd trailing byte ignored", le(u"ab") + "c", "ab"},
      {"only a byte-order mark", le(u"\uFEFF"), ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8(fromUtf16(c.bytes)), c.expected);
  }
}

// Reads big-endian without needing a mark; a leading mark is still dropped, and the result is
// trimmed like the little-endian decoder's.
TEST(TagText, FromUtf16BigEndian) {
  const Case cases[] = {
      {"plain big-endian", be(u"Ärtist"), "Ärtist"},
      {"with its byte-order mark", be(u"\uFEFF  Tïtle "), "Tïtle"},
      {"surrogate pair", be(u"\U0001F3B5"), "\U0001F3B5"},
      {"stops at the first NUL unit", be(u"ab") + "\0\0"s + be(u"cd"), "ab"},
      {"odd trailing byte ignored", be(u"ab") + "c", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8(fromUtf16BigEndian(c.bytes)), c.expected);
  }
}

// Each bad byte gives its own U+FFFD, so the cut three-byte sequence "\xe2\x99" yields two
// replacements. "a\xff" "b" is split so the hex escape does not swallow the b.
TEST(TagText, FromUtf8) {
  const Case cases[] = {
      {"multi-byte characters unchanged", "Albüm ♫ \U0001F3B5", "Albüm ♫ \U0001F3B5"},
      {"leading UTF-8 byte-order mark dropped", "\xef\xbb\xbfTitle", "Title"},
      {"trimmed at both ends", "  a b \n", "a b"},
      {"invalid bytes become U+FFFD", "a\xff" "b", "a\uFFFD" "b"},
      {"truncated sequence at the end", "a\xe2\x99", "a\uFFFD\uFFFD"},
      {"stops at the first NUL", "ab\0cd"s, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8(fromUtf8(c.bytes)), c.expected);
  }
}

// Valid UTF-8 is kept as is; otherwise every byte maps through Windows-1252, so "\xed\xa0\x80"
// gives í, U+00A0 and €. "\x39" is the digit 9, written as an escape so "\x80" stays one byte.
// Unlike the other decoders, this one does not trim.
TEST(TagText, FromText8TakesUtf8OrWindows1252) {
  const Case cases[] = {
      {"valid UTF-8 is kept", "Café", "Café"},
      {"Latin-1 letters", "Caf\xe9", "Café"},
      {"Windows-1252 punctuation and euro sign", "\x93q\x94 \x80\x39", "“q” €9"},
      {"unassigned Windows-1252 byte maps to its C1 control", "\x81", "\u0081"},
      {"overlong UTF-8 form is not UTF-8", "\xc0\xaf", "À¯"},
      {"UTF-8 surrogate form is not UTF-8", "\xed\xa0\x80", "í\u00a0\u20ac"},
      {"not trimmed", "  ", "  "},
      {"stops at the first NUL", "ab\0cd"s, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8(fromText8(c.bytes)), c.expected);
  }
}

// Indexes 0 to 147 have names; 148 and negative indexes give an empty string.
TEST(TagText, GenreNames) {
  EXPECT_EQ(utf8(TagReader::genreName(0)), "Blues");
  EXPECT_EQ(utf8(TagReader::genreName(17)), "Rock");
  EXPECT_EQ(utf8(TagReader::genreName(67)), "Psychadelic");
  EXPECT_EQ(utf8(TagReader::genreName(79)), "Hard Rock");
  EXPECT_EQ(utf8(TagReader::genreName(80)), "Folk");
  EXPECT_EQ(utf8(TagReader::genreName(140)), "Contemporary C");
  EXPECT_EQ(utf8(TagReader::genreName(147)), "SynthPop");
  EXPECT_EQ(utf8(TagReader::genreName(148)), "");
  EXPECT_EQ(utf8(TagReader::genreName(-1)), "");
}

// Shows the parsing rules. Codes may be bare or in parentheses, and RX and CR only match in upper
// case. Unknown numbers give an empty piece, so "(200)(17)" yields " Rock". Digits stop at the
// first non-digit. Unclosed or non-numeric parentheses are kept as text, and trailing blanks are
// trimmed.
TEST(TagText, DecodeGenre) {
  const struct {
    const char* genre;
    const char* expected;
  } cases[] = {
      {"(17)", "Rock"},
      {"17", "Rock"},
      {"(9)(138)", "Metal Black Metal"},
      {"(RX)", "Remix"},
      {"(CR)", "Cover"},
      {"Trance", "Trance"},
      {"(17)Rock", "Rock Rock"},
      {"Rock (RX)", "Remix"},
      {"(abc)", "(abc)"},
      {"(200)", ""},
      {"(200)(17)", " Rock"},
      {"( 17)", "Rock"},
      {"(-1)(17)", " Rock"},
      {"(99999999999)", ""},
      {"(17x)", "Rock"},
      {"  (17)", "Rock"},
      {"17abc", "Rock"},
      {" 52 ", "Electronic"},
      {"(17", "(17"},
      {"Rock)", "Rock)"},
      {"(RX)(CR)", "Remix Cover"},
      {"(rx)", "(rx)"},
      {"Drum & Bass  ", "Drum & Bass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.genre);
    EXPECT_EQ(utf8(decodeGenre(c.genre)), c.expected);
  }
}

}  // namespace
