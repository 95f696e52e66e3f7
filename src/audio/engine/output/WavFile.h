#pragma once
// Writes a RIFF/WAVE file whose header is brought up to date after every
// block, so the file is valid while it is being written.

#include <cstdint>
#include <cstdio>
#include <string>

namespace engine {

class WavFile {
 public:
  WavFile() = default;
  ~WavFile() noexcept { close(); }
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  /// `floatSamples`: 32-bit float, else 16-bit integer samples.
  bool open(const std::string& path, int sampleRate, int channels, bool floatSamples);
  /// Appends interleaved samples (clipped to -1..1 for 16-bit). False on a write error.
  bool write(const float* samples, std::size_t count);
  void close() noexcept;

 private:
  bool writeHeader();
  std::FILE* file_ = nullptr;
  int sampleRate_ = 0;
  int channels_ = 0;
  bool float_ = true;
  std::uint64_t dataBytes_ = 0;
  std::string convert_;  // scratch for 16-bit conversion
};

}  // namespace engine
