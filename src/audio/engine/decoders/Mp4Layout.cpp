#include "audio/engine/decoders/Mp4Layout.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

namespace engine {
namespace {

// The time-to-sample table of a real track (one entry per run of equal
// durations) is a few entries; a variable-rate track of hours has some
// thousands. More than this is damage and is not read.
constexpr std::uint64_t kMaxTableBytes = 4 << 20;
// An iTunes freeform item ("----"): mean, name and a text of some 100 bytes.
constexpr std::uint64_t kMaxFreeformBytes = 4096;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t(be32(p)) << 32) | be32(p + 4); }

// The reads of one walk, and how many more box headers it may read.
struct Source {
  const Mp4ByteReader& read;
  int boxesLeft = kMaxMp4Boxes;
  std::vector<std::uint8_t> operator()(std::uint64_t offset, std::size_t count) const { return read(offset, count); }
};

struct Box {
  std::uint32_t type = 0;
  std::uint64_t body = 0;  // offset of the body
  std::uint64_t end = 0;   // offset just past the box
};

// The boxes directly inside [begin, end), each checked to lie within it.
class BoxWalk {
 public:
  BoxWalk(Source& read, std::uint64_t begin, std::uint64_t end) : read_(read), at_(begin), end_(end) {}

  /// The next box; false at the end of the parent, or where a box does
  /// not fit in it (then broken()).
  bool next(Box& box) {
    if (at_ == end_) return false;
    if (read_.boxesLeft-- <= 0 || end_ < 8 || at_ > end_ - 8) return fail();
    const auto head = read_(at_, 16);
    if (head.size() < 8) return fail();
    std::uint64_t size = be32(head.data());
    std::uint64_t headBytes = 8;
    if (size == 1) {
      if (head.size() < 16) return fail();
      size = be64(head.data() + 8);
      headBytes = 16;
    } else if (size == 0) {
      size = end_ - at_;  // the last box runs to the end of its parent
    }
    if (size < headBytes || size > end_ - at_) return fail();
    box.type = be32(head.data() + 4);
    box.body = at_ + headBytes;
    box.end = at_ + size;
    at_ += size;
    return true;
  }
  bool broken() const { return broken_; }

 private:
  bool fail() {
    broken_ = true;
    return false;
  }

  Source& read_;
  std::uint64_t at_;
  std::uint64_t end_;
  bool broken_ = false;
};

// Damage met on the way to the sound track is noted in `broken`.
bool findChild(Source& read, const Box& parent, std::uint32_t type, Box& found,
               std::uint64_t skip = 0, bool* broken = nullptr) {
  BoxWalk walk(read, parent.body + skip, parent.end);
  Box box;
  while (walk.next(box)) {
    if (box.type == type) {
      found = box;
      return true;
    }
  }
  if (broken && walk.broken()) *broken = true;
  return false;
}

// The body of a small box, or nothing when it is larger than `limit`.
std::vector<std::uint8_t> bodyOf(Source& read, const Box& box, std::uint64_t limit) {
  const std::uint64_t size = box.end - box.body;
  if (size > limit) return {};
  auto bytes = read(box.body, static_cast<std::size_t>(size));
  if (bytes.size() != size) bytes.clear();
  return bytes;
}

// mvhd and mdhd: version 0 has 32-bit times, version 1 64-bit ones.
bool readTimescale(const std::vector<std::uint8_t>& b, std::uint32_t& timescale) {
  if (b.size() < 4) return false;
  const std::size_t at = b[0] == 1 ? 20 : 12;
  if (b.size() < at + 4) return false;
  timescale = be32(b.data() + at);
  return timescale > 0;
}

void readEditList(const std::vector<std::uint8_t>& b, Mp4Audio& audio) {
  if (b.size() < 8) return;
  const bool wide = b[0] == 1;
  const std::size_t entryBytes = wide ? 20 : 12;
  const std::uint32_t count = be32(b.data() + 4);
  for (std::uint64_t i = 0; i < count && 8 + (i + 1) * entryBytes <= b.size(); ++i) {
    const std::uint8_t* e = b.data() + 8 + i * entryBytes;
    const std::int64_t duration = wide ? static_cast<std::int64_t>(be64(e)) : be32(e);
    const std::int64_t mediaTime = wide ? static_cast<std::int64_t>(be64(e + 8)) : static_cast<std::int32_t>(be32(e + 4));
    if (mediaTime < 0) continue;  // an empty edit: a pause before the media, not audio of the file
    audio.editStart = mediaTime;
    audio.editDuration = duration;
    return;
  }
}

std::int64_t sumTimeToSample(const std::vector<std::uint8_t>& b) {
  if (b.size() < 8) return -1;
  const std::uint32_t count = be32(b.data() + 4);
  if (count > (b.size() - 8) / 8) return -1;
  // Far beyond any real track (years at any rate), and far from overflowing.
  constexpr std::uint64_t kMaxSamples = std::uint64_t(1) << 52;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = b.data() + 8 + std::size_t(i) * 8;
    const std::uint64_t samples = std::uint64_t(be32(e)) * be32(e + 4);
    if (samples > kMaxSamples || total + samples > kMaxSamples) return -1;
    total += samples;
  }
  return static_cast<std::int64_t>(total);
}

// The first sample entry of stsd: its codec and, for audio, its rate (16.16).
void readSampleEntry(Source& read, const Box& stsd, Mp4Audio& audio) {
  const auto b = read(stsd.body, 8 + 8 + 28);
  if (b.size() < 16 || be32(b.data() + 4) == 0) return;
  audio.codec = be32(b.data() + 12);
  if (b.size() >= 44) audio.sampleRate = static_cast<int>(be32(b.data() + 40) >> 16);
}

// " 00000000 00000840 000001CA 00000000003F31F6 ...": delay, padding, length in hex.
void readSmpbText(const std::string& text, Mp4Audio& audio) {
  std::istringstream in(text);
  std::string fields[4];
  for (std::string& f : fields)
    if (!(in >> f) || f.size() > 16 || f.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return;
  const std::int64_t delay = static_cast<std::int64_t>(std::stoull(fields[1], nullptr, 16));
  const std::int64_t samples = static_cast<std::int64_t>(std::stoull(fields[3], nullptr, 16) & 0x7FFFFFFFFFFFFFFFull);
  if (samples <= 0) return;
  audio.smpbDelay = delay;
  audio.smpbSamples = samples;
}

// moov/udta/meta/ilst/"----" with name "iTunSMPB".
void readSmpb(Source& read, const Box& moov, Mp4Audio& audio) {
  Box udta, meta, ilst;
  if (!findChild(read, moov, fourcc("udta"), udta) || !findChild(read, udta, fourcc("meta"), meta)) return;
  // meta is a full box: version and flags come before its children.
  if (!findChild(read, meta, fourcc("ilst"), ilst, 4)) return;
  BoxWalk items(read, ilst.body, ilst.end);
  Box item;
  while (items.next(item)) {
    if (item.type != fourcc("----")) continue;
    Box name, data;
    if (!findChild(read, item, fourcc("name"), name) || !findChild(read, item, fourcc("data"), data)) continue;
    const auto nameBytes = bodyOf(read, name, kMaxFreeformBytes);
    if (nameBytes.size() < 4 || std::string(nameBytes.begin() + 4, nameBytes.end()) != "iTunSMPB") continue;
    const auto text = bodyOf(read, data, kMaxFreeformBytes);
    if (text.size() > 8) readSmpbText(std::string(text.begin() + 8, text.end()), audio);
    return;
  }
}

bool isSoundTrack(Source& read, const Box& mdia, bool& broken) {
  Box hdlr;
  if (!findChild(read, mdia, fourcc("hdlr"), hdlr, 0, &broken)) return false;
  const auto b = read(hdlr.body, 12);
  return b.size() == 12 && be32(b.data() + 8) == fourcc("soun");
}

bool readTrack(Source& read, const Box& trak, bool timing, Mp4Audio& audio) {
  Box mdia, mdhd, minf, stbl, stsd, stts;
  bool& broken = audio.damaged;
  if (!findChild(read, trak, fourcc("mdia"), mdia, 0, &broken) || !isSoundTrack(read, mdia, broken)) return false;
  if (!findChild(read, mdia, fourcc("minf"), minf, 0, &broken) ||
      !findChild(read, minf, fourcc("stbl"), stbl, 0, &broken) ||
      !findChild(read, stbl, fourcc("stsd"), stsd, 0, &broken)) {
    broken = true;  // a sound track without its sample description
    return false;
  }
  readSampleEntry(read, stsd, audio);
  if (!timing) return true;
  if (findChild(read, mdia, fourcc("mdhd"), mdhd)) readTimescale(bodyOf(read, mdhd, 64), audio.mediaTimescale);
  if (audio.sampleRate <= 0) audio.sampleRate = static_cast<int>(std::min<std::uint32_t>(audio.mediaTimescale, 1 << 20));
  if (findChild(read, stbl, fourcc("stts"), stts)) audio.mediaSamples = sumTimeToSample(bodyOf(read, stts, kMaxTableBytes));
  Box edts, elst;
  if (findChild(read, trak, fourcc("edts"), edts) && findChild(read, edts, fourcc("elst"), elst))
    readEditList(bodyOf(read, elst, kMaxTableBytes), audio);
  return true;
}

}  // namespace

std::int64_t Mp4Audio::playedSamples() const {
  if (smpbSamples > 0) return smpbSamples;
  // An empty table: a fragmented file, whose samples are described in its
  // fragments, which are not read here.
  if (mediaSamples <= 0) return -1;
  std::int64_t played = mediaSamples - std::max<std::int64_t>(editStart, 0);
  if (editDuration > 0 && movieTimescale > 0 && mediaTimescale > 0) {
    // The edit counts in the movie's coarser scale: round it up to whole samples.
    const long double edit = static_cast<long double>(editDuration) * mediaTimescale / movieTimescale;
    if (edit < static_cast<long double>(played)) played = static_cast<std::int64_t>(edit + 0.999999L);
  }
  return played < 0 ? 0 : played;
}

Mp4Audio readMp4Audio(std::uint64_t fileSize, const Mp4ByteReader& reader, bool timing) {
  Source read{reader};
  Mp4Audio audio;
  const Box file{0, 0, fileSize};
  Box moov;
  if (!findChild(read, file, fourcc("moov"), moov)) return audio;
  audio.haveMovie = true;
  Box mvhd;
  if (findChild(read, moov, fourcc("mvhd"), mvhd)) readTimescale(bodyOf(read, mvhd, 256), audio.movieTimescale);
  BoxWalk tracks(read, moov.body, moov.end);
  Box trak;
  while (tracks.next(trak)) {
    if (trak.type != fourcc("trak")) continue;
    Mp4Audio track = audio;
    const bool found = readTrack(read, trak, timing, track);
    audio.damaged = track.damaged;
    if (found) {
      audio = track;
      break;
    }
  }
  audio.damaged = audio.damaged || tracks.broken();
  if (timing && audio.codec != 0) readSmpb(read, moov, audio);
  return audio;
}

Mp4Audio readMp4Audio(const std::uint8_t* data, std::size_t size) {
  return readMp4Audio(size, [data, size](std::uint64_t offset, std::size_t count) {
    if (offset >= size) return std::vector<std::uint8_t>();
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
    return std::vector<std::uint8_t>(data + offset, data + offset + count);
  }, true);
}

}  // namespace engine
