/*
 * Tests the ID3v2 parser by feeding it hand-built tags and comparing the TagRecord list it
 * returns, in order. One table covers versions 2.2 to 2.4, text encodings, unsynchronisation,
 * extended headers, frame flags and damaged input, and each row runs through the buffer form of
 * parseId3v2. Other tests cover a tag announced beyond its buffer and a tag read in pieces through
 * a callback that records its largest request. The last test covers id3v2TagSize's count of
 * header, body and footer. Record comparison and printing come from TagRecordPrinting.h.
 */
#include "audio/tags/Id3v2Parser.h"

#include "TagBytes.h"
#include "TagRecordPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using engine::TagDataType;
using engine::TagRecord;
using namespace tagbytes;
using namespace std::string_literals;

namespace {

// The size comes from bytes.size(), not a terminator, because the inputs hold zero bytes
// throughout.
std::vector<TagRecord> parse(const std::string& bytes) {
  return engine::parseId3v2(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Unsynchronises: a zero byte after every 0xFF.
std::string unsync(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    // The cast is needed because char may be signed, and then comparing c with 0xff would never
    // match. For example, "A\xff" "B" becomes the four bytes "A\xff\0B".
    if (static_cast<unsigned char>(c) == 0xff) out += '\0';
  }
  return out;
}

// Builds the most common expected record, a Text8 record whose data is exactly the given bytes.
TagRecord text8(const std::string& name, const std::string& data) {
  return {name, TagDataType::Text8, data};
}

// One table row: what labels the failure trace, bytes is the whole input, and expected is the full
// record list in parse order.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<TagRecord> expected;
};

// Read as synchsafe, those four bytes give 128 rather than 256. So the case that uses kLongText
// checks that the parser picks the plain reading, which keeps the following TPE1 frame in place.
const std::string kLongText(255, 'x');  // 1 + 255 = 256 bytes: plain size 00 00 01 00

// In the encoding row, encoding byte 0 gives Text8, 1 gives Utf16 with its BOM kept, 2 gives
// Utf16BE and 3 gives Utf8. The expected data shows the two-byte UTF-16 terminator and the
// one-byte terminator of the others both removed.
std::vector<Case> cases() {
  // In the unsynchronisation rows the expected data has the inserted zeros removed again. The
  // frame-level row sets format flags 0x03 and prefixes synchsafe(4), the content length after
  // removal. In the size rows, plain32(201) is 00 00 00 C9, and C9 has its top bit set, so it
  // cannot be synchsafe. The v2.2 row expects TZZ kept under its own name while TXX and PIC are
  // dropped.
  return {
      {"v2.3 Latin-1 text with its terminator",
       tag(3, 0, frame23("TIT2", "\0Hello\0"s)),
       {text8("TIT2", "Hello")}},
      {"v2.4 each encoding maps to its type; bytes unchanged, terminators removed",
       tag(4, 0,
           frame24("TIT2", "\0caf\xe9"s) + frame24("TPE1", "\x01\xff\xfe" "A\0\0\0"s) +
               frame24("TALB", "\x02\0B\0\0"s) + frame24("TCON", "\x03(17)Rock"s)),
       {text8("TIT2", "caf\xe9"), {"TPE1", TagDataType::Utf16, "\xff\xfe" "A\0"s},
        {"TALB", TagDataType::Utf16BE, "\0B"s}, {"TCON", TagDataType::Utf8, "(17)Rock"}}},
      {"v2.2 frames take their v2.3 names; TXX and non-text frames are left out",
       tag(2, 0,
           frame22("TT2", "\0T"s) + frame22("TP1", "\0A"s) + frame22("TAL", "\0L"s) +
               frame22("TCO", "\0(17)"s) + frame22("TXX", "\0d\0v"s) + frame22("PIC", "xyz") +
               frame22("TZZ", "\0z"s)),
       {text8("TIT2", "T"), text8("TPE1", "A"), text8("TALB", "L"), text8("TCON", "(17)"),
        text8("TZZ", "z")}},
      {"v2.2 compressed tag is skipped", tag(2, 0x40, frame22("TT2", "\0T"s)), {}},
      {"v2.3 whole-tag unsynchronisation",
       tag(3, 0x80, unsync(frame23("TIT2", "\0A\xff" "B"s) + frame23("TPE1", "\0\xff\xe0"s))),
       {text8("TIT2", "A\xff" "B"), text8("TPE1", "\xff\xe0")}},
      {"v2.4 frame unsynchronisation with a data length indicator",
       tag(4, 0, frame24("TIT2", synchsafe(4) + unsync("\0A\xff\xe0"s), 0x03)),
       {text8("TIT2", "A\xff\xe0")}},
      {"v2.4 tag unsynchronisation flag without the frame flags",
       tag(4, 0x80, frame24("TIT2", unsync("\0A\xff" "B"s))),
       {text8("TIT2", "A\xff" "B")}},
      {"v2.3 extended header is skipped",
       tag(3, 0x40, plain32(6) + std::string(6, '\0') + frame23("TIT2", "\0T"s)),
       {text8("TIT2", "T")}},
      {"v2.4 extended header is skipped",
       tag(4, 0x40, synchsafe(6) + "\x01\x00"s + frame24("TIT2", "\0T"s)),
       {text8("TIT2", "T")}},
      {"v2.4 plain frame size that is not synchsafe",
       tag(4, 0, "TIT2"s + plain32(201) + "\0\0"s + "\0"s + std::string(200, 'y') +
                     frame24("TPE1", "\0A"s)),
       {text8("TIT2", std::string(200, 'y')), text8("TPE1", "A")}},
      {"v2.4 plain frame size that also reads as synchsafe",
       tag(4, 0, "TIT2"s + plain32(256) + "\0\0"s + "\0"s + kLongText + frame24("TPE1", "\0A"s)),
       {text8("TIT2", kLongText), text8("TPE1", "A")}},
      {"v2.4 synchsafe frame size above 127",
       tag(4, 0, frame24("TIT2", "\0"s + kLongText) + frame24("TPE1", "\0A"s)),
       {text8("TIT2", kLongText), text8("TPE1", "A")}},
      {"v2.3 compressed and encrypted frames are skipped, the rest is read",
       tag(3, 0,
           frame23("TIT2", "\0\0\0\x10zz"s, 0x80) + frame23("TPE1", "\x01\0zz"s, 0x40) +
               frame23("TALB", "G\0L"s, 0x20)),
       {text8("TALB", "L")}},
      {"v2.4 compressed and encrypted frames are skipped, grouping byte dropped",
       tag(4, 0,
           frame24("TIT2", "\0\0\0\x10zz"s, 0x09) + frame24("TPE1", "\x01\0zz"s, 0x04) +
               frame24("TALB", "G\0L"s, 0x40)),
       {text8("TALB", "L")}},
      {"TXXX and non-text frames are left out",
       tag(3, 0,
           frame23("TXXX", "\0ARTIST\0X"s) + frame23("COMM", "\0eng\0c"s) +
               frame23("APIC", "\0image/png\0\x03\0\x89PNG"s) + frame23("TIT2", "\0T"s)),
       {text8("TIT2", "T")}},
      {"a frame with an unknown encoding is left out",
       tag(3, 0, frame23("TIT2", "\x05T"s) + frame23("TPE1", "\0A"s)),
       {text8("TPE1", "A")}},
      {"several v2.4 values stay as stored",
       tag(4, 0, frame24("TCON", "\x03Rock\0Pop\0"s)),
       {{"TCON", TagDataType::Utf8, "Rock\0Pop"s}}},
      {"a text frame with only its encoding byte gives empty text",
       tag(3, 0, frame23("TIT2", "\0"s)),
       {text8("TIT2", "")}},
      // Damaged tags.
      {"a frame size beyond the tag stops the frames",
       tag(3, 0, frame23("TIT2", "\0T"s) + "TPE1"s + plain32(1000) + "\0\0\0A"s),
       {text8("TIT2", "T")}},
      {"a zero-length frame is skipped",
       tag(3, 0, frame23("TPE1", "") + frame23("TIT2", "\0T"s)),
       {text8("TIT2", "T")}},
      {"padding ends the frames",
       tag(4, 0, frame24("TIT2", "\0T"s) + std::string(64, '\0')),
       {text8("TIT2", "T")}},
      {"an invalid frame id ends the frames",
       tag(3, 0, frame23("TIT2", "\0T"s) + "ti t"s + plain32(1) + "\0\0\0"s + frame23("TPE1", "\0A"s)),
       {text8("TIT2", "T")}},
      {"a frame header cut short ends the frames",
       tag(3, 0, frame23("TIT2", "\0T"s) + "TPE1\0\0"s),
       {text8("TIT2", "T")}},
      // An extended-header flag without an extended header (a known tagger
      // writes such tags): the frames follow the tag header.
      {"v2.4 extended-header flag without an extended header",
       tag(4, 0x40, frame24("TIT2", "\0T"s) + frame24("TPE1", "\0A"s)),
       {text8("TIT2", "T"), text8("TPE1", "A")}},
      {"v2.3 extended-header flag without an extended header",
       tag(3, 0x40, frame23("TIT2", "\0T"s)),
       {text8("TIT2", "T")}},
      {"a v2.4 extended header too small is no extended header (no frame at its place)",
       tag(4, 0x40, synchsafe(3) + frame24("TIT2", "\0T"s)), {}},
      {"a v2.3 extended header beyond the tag is no extended header (no frame at its place)",
       tag(3, 0x40, plain32(5000) + frame23("TIT2", "\0T"s)), {}},
      {"empty buffer", "", {}},
      {"header only", "ID3\x03\0\0"s, {}},
      {"unknown major version", "ID3\x05\0\0\0\0\0\x0b"s + frame23("TIT2", "\0T"s), {}},
      {"size that is not synchsafe", "ID3\x03\0\0\0\0\x80\x0b"s + frame23("TIT2", "\0T"s), {}},
      {"an ID3v1 tag is not an ID3v2 tag", "TAG"s + std::string(125, 'a'), {}},
  };
}

// EXPECT rather than ASSERT lets every row run, and the trace names the failing row.
TEST(Id3v2Parser, ReadsTextFramesAndSurvivesDamage) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse(c.bytes), c.expected);
  }
}

TEST(Id3v2Parser, TagAnnouncedBeyondTheBufferIsReadAsFarAsItGoes) {
  std::string bytes = tag(3, 0, frame23("TIT2", "\0T"s) + frame23("TPE1", "\0Artist"s));
  // Bytes 6 to 9 are the tag size after "ID3", version, revision and flags. Here they announce
  // 100000 body bytes, far more than the buffer holds.
  bytes.replace(6, 4, synchsafe(100000));
  EXPECT_EQ(parse(bytes), (std::vector<TagRecord>{text8("TIT2", "T"), text8("TPE1", "Artist")}));
  // Cut inside the second frame: the first one still comes out.
  bytes.resize(bytes.size() - 3);
  // TPE1 announces 7 content bytes, and only 4 remain after the cut, so the parser stops after
  // TIT2.
  EXPECT_EQ(parse(bytes), (std::vector<TagRecord>{text8("TIT2", "T")}));
}

// A tag read in pieces, as from a file: a 40 MB picture, an oversized text
// frame, then the title. The title is found, and no read asks for more than a
// text frame may hold (the picture and the oversized frame are never read).
TEST(Id3v2Parser, ReadInPiecesSkipsPicturesAndOversizedFrames) {
  // The picture size is 40 << 20 = 41943040 bytes.
  const std::uint32_t pictureSize = 40u << 20;
  const std::uint32_t hugeTextSize = std::uint32_t(engine::kMaxId3TextFrameSize) + 1;
  // Only the 10-byte headers (id, plain size, two flag bytes) exist as strings. The frame bodies
  // are the zeros that byteAt returns.
  const std::string picture = "APIC"s + plain32(pictureSize) + "\0\0"s;
  const std::string huge = "TPE1"s + plain32(hugeTextSize) + "\0\0"s;
  const std::string title = frame23("TIT2", "\0Title"s);
  // For example, hugeAt = 10 + 41943040: the picture header plus its body.
  const std::size_t hugeAt = picture.size() + pictureSize;
  const std::size_t titleAt = hugeAt + huge.size() + hugeTextSize;
  const std::size_t bodySize = titleAt + title.size();
  // Every byte of the body made on demand: the frame headers and the title
  // where they lie, zeros elsewhere.
  auto byteAt = [&](std::size_t i) -> unsigned char {
    if (i < picture.size()) return picture[i];
    if (i >= hugeAt && i < hugeAt + huge.size()) return huge[i - hugeAt];
    if (i >= titleAt) return title[i - titleAt];
    return 0;
  };
  std::size_t largestRead = 0;
  // byteAt indexes the body, so offsets here count from the body's start. Reads past bodySize
  // return fewer bytes than asked.
  const engine::ReadTagBytes read = [&](std::size_t offset, std::size_t length) {
    largestRead = std::max(largestRead, length);
    engine::TagBytes bytes;
    for (std::size_t i = offset; i < std::min(offset + length, bodySize); ++i) bytes.push_back(byteAt(i));
    return bytes;
  };
  // Only these 10 header bytes are in memory: "ID3", version 3, revision 0, flags 0 and the
  // synchsafe body size. Everything else must come through read.
  const std::string header = tag(3, 0, "").substr(0, 6) + synchsafe(std::uint32_t(bodySize));
  const auto records =
      engine::parseId3v2(reinterpret_cast<const unsigned char*>(header.data()), bodySize, read);
  EXPECT_EQ(records, (std::vector<TagRecord>{text8("TIT2", "Title")}));
  // This bound shows that neither the picture body nor the oversized text body was fetched.
  EXPECT_LE(largestRead, engine::kMaxId3TextFrameSize);
}

TEST(Id3v2Parser, TagSizeCountsHeaderBodyAndFooter) {
  const std::string body(100, '\0');
  // The expected sizes are 10 header bytes plus 100 body bytes, and v2.4's footer flag 0x10 adds
  // 10 more. tag() writes no footer, so 120 must come from the header alone. Nine bytes cannot
  // hold a header, and "RIFF" is not "ID3"; both give 0.
  const struct {
    const char* what;
    std::string bytes;
    std::size_t expected;
  } sizes[] = {
      {"v2.3", tag(3, 0, body), 110},
      {"v2.4 with a footer", tag(4, 0x10, body), 120},
      {"v2.3 ignores the footer bit", tag(3, 0x10, body), 110},
      {"header cut short", tag(3, 0, body).substr(0, 9), 0},
      {"not a tag", "RIFF" + body, 0},
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(engine::id3v2TagSize(reinterpret_cast<const unsigned char*>(s.bytes.data()), s.bytes.size()),
              s.expected);
  }
}

}  // namespace
