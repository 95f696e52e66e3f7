/*
 * Picks a layout check by signature (IT and XM text at offset 0, S3M at 44, MOD at 1080) and walks
 * that format's headers, pattern tables and sample declarations through Bytes, whose every read is
 * bounds-checked. Each per-format check returns false as soon as a header or pattern block runs
 * past the end, or declared sample data starts outside the file; anything unrecognised passes.
 */
#include "audio/engine/decoders/ModuleLayout.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

/// Little- and big-endian reads that report a read past the end.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t size() const { return size_; }
  // Written as a subtraction so offset + length cannot overflow; checking offset first keeps size_
  // - offset from wrapping. Example: size 100, offset 98, length 4 gives 4 <= 2, false.
  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  bool u8(std::uint64_t at, std::uint32_t& value) const { return read(at, 1, false, value); }
  bool le16(std::uint64_t at, std::uint32_t& value) const { return read(at, 2, false, value); }
  bool le32(std::uint64_t at, std::uint32_t& value) const { return read(at, 4, false, value); }
  bool be16(std::uint64_t at, std::uint32_t& value) const { return read(at, 2, true, value); }
  bool tagAt(std::uint64_t at, const char* tag) const {
    const std::size_t length = std::strlen(tag);
    return has(at, length) && std::memcmp(data_ + at, tag, length) == 0;
  }

 private:
  // On a short read `value` is left untouched, so callers that skip the result after an earlier
  // has() give their variables a default first. Bytes 0x34 0x12 read as le16 give 0x1234, and as
  // be16 give 0x3412.
  bool read(std::uint64_t at, int bytes, bool bigEndian, std::uint32_t& value) const {
    if (!has(at, static_cast<std::uint64_t>(bytes))) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint32_t b = data_[at + i];
      value |= bigEndian ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    return true;
  }
  const std::uint8_t* data_;
  std::size_t size_;
};

/// Sample data declared from `start` on must at least begin inside the file.
bool sampleDataBegins(const Bytes& file, std::uint64_t start, std::uint64_t length) {
  // A zero length passes wherever it points; otherwise only the first byte must be in the file,
  // and the length may run past the end.
  return length == 0 || start < file.size();
}

// Returns 0 when no known tag is present. The digit form reads two decimal digits before "CH" or
// "CN", so "12CH" gives 12, while "00CH" gives 0 and is treated as no MOD at all.
int modChannels(const Bytes& file) {
  static const char* const fourChannelTags[] = {"M.K.", "M!K!", "M&K!", "FLT4", "4CHN", "N.T."};
  for (const char* tag : fourChannelTags) {
    if (file.tagAt(1080, tag)) return 4;
  }
  if (file.tagAt(1080, "6CHN")) return 6;
  if (file.tagAt(1080, "8CHN") || file.tagAt(1080, "FLT8") || file.tagAt(1080, "CD81") ||
      file.tagAt(1080, "OKTA")) {
    return 8;
  }
  std::uint32_t tens, ones;
  if (file.u8(1080, tens) && file.u8(1081, ones) && (file.tagAt(1082, "CH") || file.tagAt(1082, "CN")) &&
      tens >= '0' && tens <= '9' && ones >= '0' && ones <= '9') {
    return static_cast<int>((tens - '0') * 10 + (ones - '0'));
  }
  return 0;
}

bool modComplete(const Bytes& file, int channels) {
  // Only the orders within the song length count: some writers leave
  // junk in the rest of the order table.
  std::uint32_t songLength, patterns = 0;
  // Song length is at 950 and the order table at 952, capped at 128 entries; the highest order
  // used plus one is the pattern count.
  if (!file.u8(950, songLength)) return false;
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(songLength, 128); ++i) {
    std::uint32_t order;
    if (!file.u8(952 + i, order)) return false;
    patterns = std::max(patterns, order + 1);
  }
  // Each pattern is 64 rows of channels × 4 bytes after the 1084-byte header: 2 patterns of 4
  // channels start samples at 1084 + 2048 = 3132.
  const std::uint64_t samplesStart = 1084 + std::uint64_t{patterns} * 64 * channels * 4;
  std::uint64_t sampleBytes = 0;
  // The 31 sample headers start at 20, 30 bytes apart; the length at +22 counts 16-bit words,
  // hence the doubling.
  for (int i = 0; i < 31; ++i) {
    std::uint32_t words;
    if (!file.be16(20 + 30 * i + 22, words)) return false;
    sampleBytes += 2 * std::uint64_t{words};
  }
  return file.has(0, samplesStart) && sampleDataBegins(file, samplesStart, sampleBytes);
}

bool s3mComplete(const Bytes& file) {
  std::uint32_t orders, instruments, patterns;
  if (!file.le16(32, orders) || !file.le16(34, instruments) || !file.le16(36, patterns)) return false;
  // Pointers follow the 96-byte header and the order list: instruments, then patterns, 2 bytes
  // each, in 16-byte paragraphs.
  const std::uint64_t pointers = 96 + std::uint64_t{orders};
  // Checking the whole pointer table here is what lets the le16 reads below ignore their result.
  if (!file.has(pointers, 2 * (std::uint64_t{instruments} + patterns))) return false;
  for (std::uint32_t i = 0; i < instruments; ++i) {
    std::uint32_t pointer = 0, type = 0, segmentHigh = 0, segmentLow = 0, length = 0;
    file.le16(pointers + 2 * i, pointer);
    const std::uint64_t at = std::uint64_t{pointer} * 16;
    if (pointer == 0) continue;
    if (!file.has(at, 80) || !file.u8(at, type)) return false;
    if (type != 1) continue;  // only sampled instruments carry sample data
    file.u8(at + 13, segmentHigh);
    file.le16(at + 14, segmentLow);
    file.le32(at + 16, length);
    // The sample's paragraph number is 24 bits: the high byte at +13 over the word at +14, so high
    // 1 and low 2 put the data at 0x10002 × 16.
    if (!sampleDataBegins(file, ((std::uint64_t{segmentHigh} << 16) | segmentLow) * 16, length))
      return false;
  }
  for (std::uint32_t i = 0; i < patterns; ++i) {
    std::uint32_t pointer = 0, length = 0;
    file.le16(pointers + 2 * (std::uint64_t{instruments} + i), pointer);
    if (pointer == 0) continue;  // an empty pattern
    const std::uint64_t at = std::uint64_t{pointer} * 16;
    // Writers disagree on whether the length counts its own two bytes.
    if (!file.le16(at, length) || !file.has(at, std::max<std::uint32_t>(length, 2))) return false;
  }
  return true;
}

bool xmComplete(const Bytes& file) {
  std::uint32_t version, headerSize, patterns, instruments;
  if (!file.le16(58, version) || !file.le32(60, headerSize) || !file.le16(70, patterns) ||
      !file.le16(72, instruments)) {
    return false;
  }
  // Only this layout is walked; other versions pass unchecked.
  if (version != 0x0104) return true;  // older layouts keep patterns after instruments
  std::uint64_t at = 60 + std::uint64_t{headerSize};
  for (std::uint32_t i = 0; i < patterns; ++i) {
    std::uint32_t patternHeader, packedSize;
    // Each pattern is its header (length at +0) plus packed data (size at +7); the next one
    // follows directly.
    if (!file.le32(at, patternHeader) || !file.le16(at + 7, packedSize)) return false;
    at += std::uint64_t{patternHeader} + packedSize;
    if (!file.has(0, at)) return false;
  }
  for (std::uint32_t i = 0; i < instruments; ++i) {
    // Sample headers are 40 bytes whatever their size field says, as in
    // the trackers; an odd instrument header size is left to libopenmpt.
    const std::uint32_t sampleHeaderSize = 40;
    std::uint32_t instrumentSize, samples;
    if (!file.le32(at, instrumentSize) || !file.le16(at + 27, samples)) return false;
    // An implausible instrument size ends the walk with true rather than guessing where the next
    // instrument starts.
    if (instrumentSize < 29 || instrumentSize > 4096) return true;
    std::uint64_t sampleBytes = 0;
    const std::uint64_t headers = at + instrumentSize;
    for (std::uint32_t s = 0; s < samples; ++s) {
      std::uint32_t length;
      if (!file.le32(headers + std::uint64_t{s} * sampleHeaderSize, length)) return false;
      sampleBytes += length;
    }
    const std::uint64_t dataStart = headers + std::uint64_t{samples} * sampleHeaderSize;
    if (!file.has(0, dataStart) || !sampleDataBegins(file, dataStart, sampleBytes)) return false;
    at = dataStart + sampleBytes;
    // Only the last instrument may run past the end; every earlier one must end inside the file,
    // since the next instrument starts there.
    if (i + 1 < instruments && !file.has(0, at)) return false;  // only the last may be cut
  }
  return true;
}

bool itComplete(const Bytes& file) {
  std::uint32_t orders, instruments, samples, patterns;
  if (!file.le16(32, orders) || !file.le16(34, instruments) || !file.le16(36, samples) ||
      !file.le16(38, patterns)) {
    return false;
  }
  // After the 192-byte header and orders come 4-byte offsets for instruments, then samples, then
  // patterns; offsetOf() indexes that single run.
  const std::uint64_t offsets = 192 + std::uint64_t{orders};
  if (!file.has(offsets, 4 * (std::uint64_t{instruments} + samples + patterns))) return false;
  auto offsetOf = [&](std::uint64_t index) {
    std::uint32_t value = 0;
    file.le32(offsets + 4 * index, value);
    return std::uint64_t{value};
  };
  for (std::uint32_t i = 0; i < instruments; ++i) {
    const std::uint64_t at = offsetOf(i);
    if (at != 0 && !file.has(at, 554)) return false;
  }
  for (std::uint32_t i = 0; i < samples; ++i) {
    const std::uint64_t at = offsetOf(instruments + i);
    if (at == 0) continue;
    std::uint32_t flags = 0, length = 0, dataAt = 0;
    if (!file.has(at, 80)) return false;
    file.u8(at + 18, flags);
    file.le32(at + 48, length);
    file.le32(at + 72, dataAt);
    // Flag bit 0 marks a sample that has data; its length is at +48 and its data offset at +72.
    if ((flags & 1) && !sampleDataBegins(file, dataAt, length)) return false;
  }
  for (std::uint32_t i = 0; i < patterns; ++i) {
    const std::uint64_t at = offsetOf(std::uint64_t{instruments} + samples + i);
    std::uint32_t length;
    if (at == 0) continue;  // an empty pattern
    // The length counts packed data after the pattern's 8-byte header.
    if (!file.le16(at, length) || !file.has(at + 8, length)) return false;
  }
  return true;
}

}  // namespace

bool moduleLayoutComplete(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, size);
  if (file.tagAt(0, "IMPM")) return itComplete(file);
  if (file.tagAt(0, "Extended Module: ")) return xmComplete(file);
  if (file.tagAt(44, "SCRM")) return s3mComplete(file);
  if (const int channels = modChannels(file)) return modComplete(file, channels);
  return true;
}

}  // namespace engine
