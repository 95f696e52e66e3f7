#include "WavAnalysis.h"

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace testing_support {

namespace {

std::uint32_t le32(const std::string& d, size_t at) {
  return std::uint32_t(std::uint8_t(d[at])) | std::uint32_t(std::uint8_t(d[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(d[at + 2])) << 16 | std::uint32_t(std::uint8_t(d[at + 3])) << 24;
}

std::uint16_t le16(const std::string& d, size_t at) {
  return std::uint16_t(std::uint8_t(d[at]) | std::uint8_t(d[at + 1]) << 8);
}

void frameRange(const Audio& audio, double from, double to, long& begin, long& end) {
  begin = std::max(0L, static_cast<long>(from * audio.rate));
  end = std::min(audio.frames(), static_cast<long>(to * audio.rate));
}

}  // namespace

Audio readWav(const std::string& path) {
  const std::string d = readFile(path);
  Audio audio;
  if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) return audio;
  int format = 0, bits = 0;
  for (size_t at = 12; at + 8 <= d.size();) {
    const std::string id = d.substr(at, 4);
    size_t size = le32(d, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && body + 16 <= d.size()) {
      format = le16(d, body);
      audio.channels = le16(d, body + 2);
      audio.rate = static_cast<int>(le32(d, body + 4));
      bits = le16(d, body + 14);
      if (format == 0xFFFE && size >= 26) format = le16(d, body + 24);  // extensible
    } else if (id == "data") {
      if (size == 0 || size == 0xFFFFFFFF || body + size > d.size()) size = d.size() - body;
      if (format == 3 && bits == 32) {
        audio.samples.resize(size / 4);
        std::memcpy(audio.samples.data(), d.data() + body, audio.samples.size() * 4);
      } else if (format == 1 && bits == 16) {
        audio.samples.resize(size / 2);
        for (size_t i = 0; i < audio.samples.size(); ++i)
          audio.samples[i] = static_cast<std::int16_t>(le16(d, body + 2 * i)) / 32768.0f;
      }
      return audio;
    }
    at = body + size + (size & 1);
  }
  return audio;
}

double toneLevel(const Audio& audio, double frequency, double from, double to) {
  long begin, end;
  frameRange(audio, from, to, begin, end);
  if (end <= begin) return 0.0;
  const double w = 2.0 * M_PI * frequency / audio.rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (long i = begin; i < end; ++i) {
    const double s0 = audio.samples[static_cast<size_t>(i * audio.channels)] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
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
  return std::sqrt(sum / static_cast<double>(end - begin));
}

long firstSoundFrame(const Audio& audio, long fromFrame, float threshold) {
  for (size_t i = static_cast<size_t>(std::max(0L, fromFrame)) * audio.channels; i < audio.samples.size(); ++i) {
    if (std::fabs(audio.samples[i]) > threshold) return static_cast<long>(i / audio.channels);
  }
  return -1;
}

double firstSoundSeconds(const Audio& audio, double fromSeconds, float threshold) {
  if (audio.rate <= 0) return -1.0;
  const long frame = firstSoundFrame(audio, static_cast<long>(std::max(0.0, fromSeconds) * audio.rate), threshold);
  return frame < 0 ? -1.0 : static_cast<double>(frame) / audio.rate;
}

}  // namespace testing_support
