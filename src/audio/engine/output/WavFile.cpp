/*
 * Writes a 44-byte RIFF/WAVE header, then appends sample blocks either as 32-bit floats or as
 * clipped 16-bit integers. After every block it seeks back and rewrites the header with the new
 * data size. open() must come before write(). open() and the destructor both go through close(),
 * which writes the header one last time before closing the file.
 */
#include "audio/engine/output/WavFile.h"
#include "audio/engine/output/Output.h"

#include <cmath>
#include <cstring>

namespace engine {
namespace {

void put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

bool WavFile::open(const std::string& path, int sampleRate, int channels, bool floatSamples) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  sampleRate_ = sampleRate;
  channels_ = channels;
  float_ = floatSamples;
  dataBytes_ = 0;
  return writeHeader();
}

bool WavFile::writeHeader() {
  const unsigned bytesPerSample = float_ ? 4 : 2;
  // The data size is capped so the RIFF size, 36 plus it, still fits in 32 bits; larger files keep
  // the capped sizes.
  const std::uint32_t data = dataBytes_ > 0xFFFFFFFFull - 44 ? 0xFFFFFFFFu - 44 : static_cast<std::uint32_t>(dataBytes_);
  std::string h = "RIFF";
  put32(h, 36 + data);
  h += "WAVEfmt ";
  put32(h, 16);
  put16(h, float_ ? 3 : 1);  // IEEE float or PCM
  put16(h, channels_);
  put32(h, sampleRate_);
  // Byte rate and block align: 48000 Hz stereo 16-bit gives 192000 bytes per second and 4 bytes
  // per frame.
  put32(h, sampleRate_ * channels_ * bytesPerSample);
  put16(h, channels_ * bytesPerSample);
  put16(h, bytesPerSample * 8);
  h += "data";
  put32(h, data);
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) return false;
  // Seeking back to the end lets the next write() append after the samples; the flush hands the
  // rewritten header to the system.
  if (std::fseek(file_, 0, SEEK_END) != 0) return false;
  return std::fflush(file_) == 0;
}

bool WavFile::write(const float* samples, std::size_t count) {
  if (!file_) return false;
  std::size_t bytes = 0;
  if (float_) {
    bytes = count * 4;
    if (std::fwrite(samples, 4, count, file_) != count) return false;
  } else {
    convert_.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
      const std::int16_t v = detail::toPcm16(samples[i]);
      std::memcpy(&convert_[i * 2], &v, 2);
    }
    bytes = convert_.size();
    if (std::fwrite(convert_.data(), 1, bytes, file_) != bytes) return false;
  }
  dataBytes_ += bytes;
  return writeHeader();
}

void WavFile::close() noexcept {
  if (!file_) return;
  writeHeader();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace engine
