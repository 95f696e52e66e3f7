/*
 * Reads WAV files into interleaved float samples and measures them. readLayout hands the first
 * 4096 bytes and the size on disk to parseLayout, which walks the RIFF chunks for the format
 * fields and the data chunk. readWavFrom then seeks into the data and turns 32-bit float or 16-bit
 * PCM into floats, while wavFileSeconds needs only the layout. toneLevel and rmsLevel look at the
 * first channel alone; the first-sound search scans every interleaved sample, and soundAt, used by
 * lastSoundFrame and longestSilenceSeconds, tests each channel of a frame.
 */
#include "WavAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace testing_support {

namespace {

// Builds a little-endian 32-bit value from four bytes; the caller must have checked that `at + 3`
// is inside `d`. Each byte goes through uint8_t first so that a negative char does not spread sign
// bits, e.g. 0x10 0x27 0x00 0x00 gives 10000.
std::uint32_t le32(const std::string& d, size_t at) {
  return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(d[at + 2])) << 16 | std::uint32_t(std::uint8_t(d[at + 3])) << 24;
}

// The 16-bit form of le32, under the same bounds rule.
std::uint16_t le16(const std::string& d, size_t at) {
  return std::uint16_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8);
}

// Where a WAV file's samples are and how they are stored.
struct WavLayout {
  int format = 0;  // 1 integer PCM, 3 float
  int channels = 0;
  int rate = 0;
  int bits = 0;
  size_t dataStart = 0;
  // Starts right after the data chunk's 8-byte header.
  size_t dataBytes = 0;  // 0 when there is no data chunk
};

// Reads the chunks in `d`, the start of a file of `fileSize` bytes. A data
// size not yet filled in (the writer still running) reaches to the file's end.
WavLayout parseLayout(const std::string& d, size_t fileSize) {
  WavLayout layout;
  // Anything but a RIFF/WAVE header gives the zeroed layout, which every caller rejects through
  // its zero channels and rate.
  if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) return layout;
  // The loop stops once a whole 8-byte chunk header no longer fits in `d`.
  for (size_t at = 12; at + 8 <= d.size();) {
    const std::string id = d.substr(at, 4);
    size_t size = le32(d, at + 4);
    const size_t body = at + 8;
    // Bits per sample sits 14 bytes into the fmt body, so at least 16 body bytes must have been
    // read.
    if (id == "fmt " && body + 16 <= d.size()) {
      layout.format = le16(d, body);
      layout.channels = le16(d, body + 2);
      layout.rate = static_cast<int>(le32(d, body + 4));
      layout.bits = le16(d, body + 14);
      // For the extensible format, the real format code (1 or 3) is the first two bytes of the
      // sub-format field, 24 bytes into a body of at least 26.
      if (layout.format == 0xFFFE && size >= 26) layout.format = le16(d, body + 24);  // extensible
    } else if (id == "data") {
      // A size of 0 or all ones, or one that runs past the file, is taken to reach the end of the
      // file on disk. For example, a body at 44 in a file of 1044 bytes gives 1000 bytes.
      if (size == 0 || size == 0xFFFFFFFF || body + size > fileSize) size = fileSize - body;
      layout.dataStart = body;
      layout.dataBytes = size;
      return layout;
    }
    // Chunks are padded to an even length, so a 7-byte chunk moves the scan to body + 8.
    at = body + size + (size & 1);
  }
  // No data chunk within the bytes read leaves dataBytes at 0.
  return layout;
}

// The layout of the WAV file open in `in`, from its first chunks and its size on disk.
WavLayout readLayout(std::ifstream& in, const std::string& path) {
  struct stat st;
  if (!in || stat(path.c_str(), &st) != 0) return {};
  // Only this much of the head is searched, so a data chunk that starts later is not found.
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  // The size on disk, not the head's length, is passed so that an unfilled data size reaches the
  // real end of the file.
  return parseLayout(head, static_cast<size_t>(st.st_size));
}

// Converts seconds to a clamped frame range. For example, 48000 Hz with 0.5 to 1.0 s gives frames
// 24000 to 48000, with the end cut to the frames held.
void frameRange(const Audio& audio, double from, double to, long& begin, long& end) {
  begin = std::max(0L, static_cast<long>(from * audio.rate));
  end = std::min(audio.frames(), static_cast<long>(to * audio.rate));
}

}  // namespace

Audio readWavFrom(const std::string& path, double fromSeconds) {
  std::ifstream in(path, std::ios::binary);
  const WavLayout layout = readLayout(in, path);
  Audio audio;
  audio.rate = layout.rate;
  audio.channels = layout.channels;
  // Only these two encodings are decoded; any other returns rate and channels with no samples.
  const bool isFloat = layout.format == 3 && layout.bits == 32;
  const bool isShort = layout.format == 1 && layout.bits == 16;
  const size_t frameBytes = static_cast<size_t>(layout.channels) * (layout.bits / 8);
  if ((!isFloat && !isShort) || frameBytes == 0 || layout.rate <= 0) return audio;
  // The skip is a whole number of frames, capped at the data size. For example, 2.5 s at 44100 Hz
  // in stereo 16-bit gives 110250 frames × 4 = 441000 bytes.
  const size_t skip =
      std::min(layout.dataBytes, static_cast<size_t>(std::max(0.0, fromSeconds) * layout.rate) * frameBytes);
  std::string data(layout.dataBytes - skip, '\0');
  // Reading the head of a short file can hit end of file and set the fail bit, and seekg does
  // nothing until that is cleared.
  in.clear();
  in.seekg(static_cast<std::streamoff>(layout.dataStart + skip));
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  // Shrinks to what the file really held; a file still being written may be shorter than the
  // header says.
  data.resize(static_cast<size_t>(in.gcount()));
  if (isFloat) {
    // Division by 4 drops a partial trailing sample.
    audio.samples.resize(data.size() / 4);
    // An empty part (nothing new written yet) has no buffer to copy into.
    if (!audio.samples.empty()) std::memcpy(audio.samples.data(), data.data(), audio.samples.size() * 4);
  } else {
    audio.samples.resize(data.size() / 2);
    for (size_t i = 0; i < audio.samples.size(); ++i)
      audio.samples[i] = static_cast<std::int16_t>(le16(data, 2 * i)) / 32768.0f;
  }
  return audio;
}

Audio readWav(const std::string& path) { return readWavFrom(path, 0.0); }

double wavFileSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const WavLayout layout = readLayout(in, path);
  const size_t frameBytes = static_cast<size_t>(layout.channels) * (layout.bits / 8);
  if (frameBytes == 0 || layout.rate <= 0) return 0.0;
  // Integer division drops a partial frame. For example, 1000 bytes in 4-byte frames at 48000 Hz
  // is 250 frames, about 5.2 ms.
  return static_cast<double>(layout.dataBytes / frameBytes) / layout.rate;
}

double toneLevel(const Audio& audio, double frequency, double from, double to) {
  long begin, end;
  frameRange(audio, from, to, begin, end);
  if (end <= begin) return 0.0;
  // Goertzel: w is the target frequency in radians per sample, and the recurrence's coefficient is
  // 2·cos(w).
  const double w = 2.0 * M_PI * frequency / audio.rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (long i = begin; i < end; ++i) {
    // Indexing with i × channels reads only the first channel of each frame.
    const double s0 = audio.samples[static_cast<size_t>(i * audio.channels)] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // The power term is the squared magnitude of the frequency bin; for a sine of amplitude A over N
  // frames it is about (A·N/2)², so 2·√power/N gives A back. max() keeps rounding from making the
  // root negative.
  return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(end - begin);
}

double rmsLevel(const Audio& audio, double from, double to) {
  long begin, end;
  frameRange(audio, from, to, begin, end);
  if (end <= begin) return 0.0;
  double sum = 0;
  for (long i = begin; i < end; ++i) {
    const double s = audio.samples[static_cast<size_t>(i * audio.channels)];
    sum += s * s;
  }
  // A full-scale sine gives about 0.707 here.
  return std::sqrt(sum / static_cast<double>(end - begin));
}

long firstSoundFrame(const Audio& audio, long fromFrame, float threshold) {
  // Walks interleaved samples, so a loud sample in any channel counts, and dividing its index by
  // the channel count gives its frame.
  for (size_t i = static_cast<size_t>(std::max(0L, fromFrame)) * audio.channels; i < audio.samples.size(); ++i) {
    if (std::fabs(audio.samples[i]) > threshold) return static_cast<long>(i / audio.channels);
  }
  return -1;
}

double firstSoundSeconds(const Audio& audio, double fromSeconds, float threshold) {
  if (audio.rate <= 0) return -1.0;
  // The start time is truncated to a whole frame before the search.
  const long frame = firstSoundFrame(audio, static_cast<long>(std::max(0.0, fromSeconds) * audio.rate), threshold);
  return frame < 0 ? -1.0 : static_cast<double>(frame) / audio.rate;
}

namespace {
// True when any channel of `frame` is above the threshold.
bool soundAt(const Audio& audio, long frame, float threshold) {
  for (int c = 0; c < audio.channels; ++c)
    if (std::fabs(audio.samples[frame * audio.channels + c]) > threshold) return true;
  return false;
}
}  // namespace

// Scans backward from the last frame, so the first hit is the latest sound.
long lastSoundFrame(const Audio& audio, float threshold) {
  for (long f = audio.frames() - 1; f >= 0; --f)
    if (soundAt(audio, f, threshold)) return f;
  return -1;
}

double longestSilenceSeconds(const Audio& audio, long fromFrame, long toFrame, float threshold) {
  if (audio.rate <= 0) return 0.0;
  long longest = 0, run = 0;
  // toFrame is inclusive and is also cut at the last frame held; a loud frame resets the run. For
  // example, 4800 silent frames in a row at 48000 Hz give 0.1.
  for (long f = std::max(0L, fromFrame); f <= toFrame && f < audio.frames(); ++f) {
    run = soundAt(audio, f, threshold) ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return static_cast<double>(longest) / audio.rate;
}

// For example, a 10 s recording whose first sound is at 2.5 s gives 7.5.
double secondsAfterFirstSound(const std::string& path) {
  const Audio audio = readWav(path);
  const double start = firstSoundSeconds(audio);
  return start < 0 ? 0.0 : audio.seconds() - start;
}

}  // namespace testing_support
