#pragma once
// MPEG audio frame headers (layers I-III, MPEG 1, 2 and 2.5), finding the
// first frames of a stream behind tags and junk, and ID3v2 tags. Pure
// functions over bytes; any thread.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

struct MpegHeader {
  int version = 0;          // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
  int layer = 0;            // 1..3
  int sampleRate = 0;
  int bitrateKbps = 0;
  int channels = 0;
  int frameBytes = 0;       // whole frame, header included
  int samplesPerFrame = 0;
  int sideInfoBytes = 0;    // layer III side information after the header
};

/// The largest frame of any header parseMpegHeader() accepts (MPEG-2.5
/// layer II at 160 kbit/s and 8 kHz, padded).
constexpr std::size_t kMaxMpegFrameBytes = 2881;

/// How far past the tags the first frame is looked for: encoders and
/// downloads leave a few kilobytes of padding or junk before it.
constexpr std::size_t kMpegSyncWindow = 64 * 1024;

/// Consecutive frames that make a stream: a single 0xFF 0xFB in a text or
/// an unrelated binary file is not one.
constexpr int kMpegSyncFrames = 3;

/// Parses the 4 bytes at `p`. False for anything that is not a usable frame
/// header (free-format bitrate and reserved values included).
bool parseMpegHeader(const std::uint8_t* p, MpegHeader& header);

/// True when a frame starts at `offset` and is followed by `frames` - 1 more
/// frames with the same version, layer and sample rate. `size` is where the
/// file ends: at least two frames followed by the end of the file (or by an
/// ID3v1 tag that ends it) are also a whole stream.
bool mpegFramesAt(const std::uint8_t* data, std::size_t size, std::size_t offset, int frames);

/// Offset of the first run of kMpegSyncFrames frames that starts in
/// [from, from + window), or `size` when there is none. `data` holds the
/// file up to `size` (its end, or at least window + kMpegSyncFrames *
/// kMaxMpegFrameBytes bytes past `from`).
std::size_t findMpegFrames(const std::uint8_t* data, std::size_t size, std::size_t from, std::size_t window);

/// Size of an ID3v2 tag at `p` (header and footer included), 0 when there is none.
std::size_t id3v2Size(const std::uint8_t* p, std::size_t available);

/// Taggers that do not understand an existing tag put a new one in front
/// of it; more than this many in a row is not a tagged file.
constexpr int kMaxId3v2Tags = 32;

/// Offset just past the ID3v2 tags at the start of a file of `fileSize`
/// bytes, however many follow one another (up to kMaxId3v2Tags).
/// `readHead(offset, bytes)` fills 10 bytes from `offset` and returns
/// false when they are not there.
template <class ReadHead>
std::uint64_t endOfId3v2Tags(std::uint64_t fileSize, ReadHead readHead) {
  std::uint64_t offset = 0;
  std::uint8_t head[10];
  for (int i = 0; i < kMaxId3v2Tags && offset + 10 <= fileSize && readHead(offset, head); ++i) {
    const std::size_t size = id3v2Size(head, sizeof head);
    if (size == 0) break;
    offset += size;  // may pass the end: a cut-off tag leaves no audio
  }
  return offset;
}

/// endOfId3v2Tags() over a file held whole in memory.
inline std::uint64_t endOfId3v2Tags(const std::uint8_t* data, std::size_t size) {
  return endOfId3v2Tags(size, [data](std::uint64_t offset, std::uint8_t* head) {
    std::memcpy(head, data + offset, 10);
    return true;
  });
}

}  // namespace engine
