// Sheets embedded in an image: FLAC's CUESHEET comment or metadata block,
// an APEv2 "Cuesheet" item (WavPack, APE). Each read is bounded by the
// sizes the file declares, checked against the file's size.

#include "audio/cue/CueSheet.h"
#include "audio/cue/StdioFile.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cue {
namespace {

std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint64_t be64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// Reads `size` bytes at `offset`; false when the file holds fewer.
bool readAt(std::FILE* f, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return size == 0 || std::fread(&out[0], 1, size, f) == size;
}

std::uint64_t fileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(f);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

const unsigned char* bytesOf(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---- FLAC ----------------------------------------------------------------------

// What the metadata blocks hold that a sheet is made of.
struct FlacFacts {
  int sampleRate = 0;
  std::string commentSheet;  // the CUESHEET comment's value
  std::string album, artist;
  std::string block;         // the CUESHEET block's body
};

// The value of `NAME=value` when NAME is `name` (any case), else false.
bool commentValue(const std::string& comment, const char* name, std::string& value) {
  const std::size_t eq = comment.find('=');
  if (eq == std::string::npos || eq != std::strlen(name) || strncasecmp(comment.c_str(), name, eq) != 0) return false;
  value = comment.substr(eq + 1);
  return true;
}

void readComments(const std::string& body, FlacFacts& facts) {
  const auto* p = bytesOf(body);
  std::uint64_t at = 0;
  if (body.size() < 8) return;
  at = 4 + std::uint64_t{le32(p)};
  if (at + 4 > body.size()) return;
  const std::uint32_t count = le32(p + at);
  at += 4;
  for (std::uint32_t i = 0; i < count && at + 4 <= body.size(); ++i) {
    const std::uint64_t length = le32(p + at);
    at += 4;
    if (at + length > body.size()) return;
    const std::string comment = body.substr(at, length);
    at += length;
    std::string value;
    if (commentValue(comment, "CUESHEET", value) && facts.commentSheet.empty()) facts.commentSheet = value;
    else if (commentValue(comment, "ALBUM", value) && facts.album.empty()) facts.album = value;
    else if (commentValue(comment, "ARTIST", value) && facts.artist.empty()) facts.artist = value;
  }
}

// Past an ID3v2 tag some taggers put in front of the stream marker.
std::uint64_t flacStart(std::FILE* f) {
  std::string head;
  if (!readAt(f, 0, 10, head) || head.compare(0, 3, "ID3") != 0) return 0;
  const auto* p = bytesOf(head);
  return 10 + (std::uint64_t{p[6] & 0x7Fu} << 21 | (p[7] & 0x7Fu) << 14 | (p[8] & 0x7Fu) << 7 | (p[9] & 0x7Fu));
}

bool readFlacFacts(std::FILE* f, FlacFacts& facts) {
  const std::uint64_t size = fileSize(f);
  std::uint64_t at = flacStart(f);
  std::string chunk;
  if (!readAt(f, at, 4, chunk) || chunk != "fLaC") return false;
  at += 4;
  for (int blocks = 0; blocks < 1024; ++blocks) {
    if (!readAt(f, at, 4, chunk)) return false;
    const auto* h = bytesOf(chunk);  // chunk is read into again below: keep what the header says
    const bool last = (h[0] & 0x80) != 0;
    const int type = h[0] & 0x7F;
    const std::uint64_t length = std::uint64_t{h[1]} << 16 | h[2] << 8 | h[3];
    at += 4;
    if (at + length > size) return false;
    if (type == 0 || type == 4 || type == 5) {
      if (!readAt(f, at, length, chunk)) return false;
      if (type == 0 && length >= 13)
        facts.sampleRate = bytesOf(chunk)[10] << 12 | bytesOf(chunk)[11] << 4 | bytesOf(chunk)[12] >> 4;
      else if (type == 4) readComments(chunk, facts);
      else if (type == 5) facts.block = chunk;
    }
    at += length;
    if (last) return true;
  }
  return true;
}

std::string twoDigits(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string cdTime(std::uint64_t samples, int rate) {
  const std::uint64_t frames = samples * kFramesPerSecond / static_cast<std::uint64_t>(rate);
  return twoDigits(frames / (60 * kFramesPerSecond)) + ":" + twoDigits(frames / kFramesPerSecond % 60) + ":" +
         twoDigits(frames % kFramesPerSecond);
}

// The CUESHEET block written out as sheet text, so that one parser makes the
// tracks and ranges of both kinds of sheet.
std::string blockAsSheet(const std::string& block, int rate) {
  constexpr std::size_t kHead = 128 + 8 + 259 + 1;  // catalog, lead-in, flags and reserved, track count
  constexpr std::size_t kTrack = 8 + 1 + 12 + 1 + 13 + 1;
  constexpr std::size_t kIndex = 8 + 1 + 3;
  if (rate <= 0 || block.size() < kHead) return {};
  const auto* p = bytesOf(block);
  const int tracks = p[kHead - 1];
  std::string text = "FILE \"image\" WAVE\n";
  std::size_t at = kHead;
  for (int t = 0; t < tracks && at + kTrack <= block.size(); ++t) {
    const std::uint64_t offset = be64(p + at);
    const int number = p[at + 8];
    const bool audio = (p[at + 21] & 0x80) == 0;
    const int indices = p[at + kTrack - 1];
    at += kTrack;
    if (number == 170 || number == 255) break;  // the lead-out
    text += "TRACK " + twoDigits(number) + (audio ? " AUDIO\n" : " MODE1/2352\n");
    for (int i = 0; i < indices && at + kIndex <= block.size(); ++i, at += kIndex) {
      if (p[at + 8] > 1) continue;
      text += "INDEX " + twoDigits(p[at + 8]) + " " + cdTime(offset + be64(p + at), rate) + "\n";
    }
  }
  return text;
}

bool flacSheet(std::FILE* f, CueSheet& sheet) {
  FlacFacts facts;
  if (!readFlacFacts(f, facts)) return false;
  if (!facts.commentSheet.empty() && parseCueSheet(facts.commentSheet, sheet)) return true;
  if (!parseCueSheet(blockAsSheet(facts.block, facts.sampleRate), sheet)) return false;
  sheet.title = facts.album;
  sheet.performer = facts.artist;
  for (CueTrack& track : sheet.tracks) track.performer = facts.artist;
  return true;
}

// ---- APEv2 ---------------------------------------------------------------------

// The "Cuesheet" item of an APEv2 tag at the file's end (before an ID3v1
// tag, if any).
bool apeSheet(std::FILE* f, CueSheet& sheet) {
  const std::uint64_t size = fileSize(f);
  std::string footer;
  std::uint64_t footerAt = 0;
  for (const std::uint64_t tail : {32u, 32u + 128u}) {
    if (size >= tail && readAt(f, size - tail, 32, footer) && footer.compare(0, 8, "APETAGEX") == 0) {
      footerAt = size - tail;
      break;
    }
  }
  if (footer.compare(0, 8, "APETAGEX") != 0) return false;
  const std::uint64_t tagSize = le32(bytesOf(footer) + 12);
  const std::uint32_t count = le32(bytesOf(footer) + 16);
  if (tagSize < 32 || tagSize - 32 > footerAt) return false;
  std::uint64_t at = footerAt - (tagSize - 32);
  std::string head;
  for (std::uint32_t i = 0; i < count && at + 8 < footerAt; ++i) {
    const std::size_t keyRoom = static_cast<std::size_t>(std::min<std::uint64_t>(8 + 256, footerAt - at));
    if (!readAt(f, at, keyRoom, head)) return false;
    const std::uint64_t valueSize = le32(bytesOf(head));
    const std::uint32_t flags = le32(bytesOf(head) + 4);
    const std::size_t keyEnd = head.find('\0', 8);
    if (keyEnd == std::string::npos) return false;
    const std::string key = head.substr(8, keyEnd - 8);
    const std::uint64_t valueAt = at + keyEnd + 1;
    if (valueAt + valueSize > footerAt) return false;
    const bool text = ((flags >> 1) & 3) == 0;
    if (text && strcasecmp(key.c_str(), "cuesheet") == 0) {
      std::string value;
      return valueSize <= kMaxSheetBytes && readAt(f, valueAt, valueSize, value) && parseCueSheet(value, sheet);
    }
    at = valueAt + valueSize;
  }
  return false;
}

bool isFlac(std::FILE* f) {
  std::string marker;
  return readAt(f, flacStart(f), 4, marker) && marker == "fLaC";
}

}  // namespace

bool readEmbeddedCueSheet(const std::string& imagePath, CueSheet& sheet) {
  StdioFile file(std::fopen(imagePath.c_str(), "rb"));
  if (!file) return false;
  if (!(isFlac(file.get()) ? flacSheet(file.get(), sheet) : apeSheet(file.get(), sheet))) return false;
  // A sheet inside an image describes that image: only its first file counts.
  std::vector<CueTrack> kept;
  for (CueTrack& track : sheet.tracks)
    if (track.file == 0) kept.push_back(std::move(track));
  sheet.tracks = std::move(kept);
  sheet.files.assign(1, imagePath);
  return !sheet.tracks.empty();
}

}  // namespace cue
