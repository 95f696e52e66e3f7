#include "EngineTestUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace enginetest {
namespace {

std::uint32_t le32(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
         (static_cast<unsigned char>(s[at + 2]) << 16) | (std::uint32_t(static_cast<unsigned char>(s[at + 3])) << 24);
}
unsigned le16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

int counter = 0;

}  // namespace

Audio readWav(const std::string& path) {
  const std::string bytes = testing_support::readFile(path);
  Audio audio;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return audio;
  std::size_t at = 12;
  unsigned format = 0, bits = 0;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = le32(bytes, at + 4);
    if (bytes.compare(at, 4, "fmt ") == 0) {
      format = le16(bytes, at + 8);
      audio.channels = static_cast<int>(le16(bytes, at + 10));
      audio.rate = static_cast<int>(le32(bytes, at + 12));
      bits = le16(bytes, at + 22);
    } else if (bytes.compare(at, 4, "data") == 0) {
      const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / (bits / 8);
      audio.samples.resize(count);
      const char* data = bytes.data() + at + 8;
      for (std::size_t i = 0; i < count; ++i) {
        if (format == 3 && bits == 32) {
          std::memcpy(&audio.samples[i], data + i * 4, 4);
        } else {
          std::int16_t v;
          std::memcpy(&v, data + i * 2, 2);
          audio.samples[i] = v / 32768.0f;
        }
      }
      return audio;
    }
    at += 8 + size + (size & 1);
  }
  return Audio{};
}

Audio referenceDecode(const std::string& path, int rate) {
  const std::string out = testing_support::makeTempFolder("ref") + "/ref.raw";
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path,
                                   "-f", "f32le", "-ac", "2"};
  if (rate > 0) argv.insert(argv.end(), {"-ar", std::to_string(rate)});
  argv.push_back(out);
  const auto result = testing_support::runProcess(argv);
  Audio audio;
  if (result.exitCode != 0) return audio;
  const std::string bytes = testing_support::readFile(out);
  audio.channels = 2;
  audio.rate = rate;
  audio.samples.resize(bytes.size() / 4);
  std::memcpy(audio.samples.data(), bytes.data(), audio.samples.size() * 4);
  return audio;
}

long firstSound(const Audio& audio, long from, float threshold) {
  for (long f = std::max(0L, from); f < audio.frames(); ++f)
    for (int c = 0; c < audio.channels; ++c)
      if (std::fabs(audio.samples[f * audio.channels + c]) > threshold) return f;
  return -1;
}

float maxDifference(const Audio& a, long aFrom, const Audio& b, long bFrom, long frames) {
  if (aFrom < 0 || bFrom < 0 || aFrom + frames > a.frames() || bFrom + frames > b.frames())
    return std::numeric_limits<float>::max();
  float worst = 0;
  for (long f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c)
      worst = std::max(worst, std::fabs(a.samples[(aFrom + f) * a.channels + c] -
                                        b.samples[(bFrom + f) * b.channels + c]));
  return worst;
}

WavRig::WavRig(int rate, int channels) {
  wavPath_ = testing_support::makeTempFolder("mix") + "/mix" + std::to_string(++counter) + ".wav";
  setenv("TARNWICK_AUDIO_OUTPUT", ("wav:" + wavPath_).c_str(), 1);
  EXPECT_EQ(engine::System::create(system_), engine::Result::Ok);
  EXPECT_EQ(system_->setSoftwareFormat(rate, engine::SampleFormat::PcmFloat, 0, 0, engine::Resampler::Default),
            engine::Result::Ok);
  EXPECT_EQ(system_->setDSPBufferSize(512, 4), engine::Result::Ok);
  EXPECT_EQ(system_->init(channels), engine::Result::Ok);
  setenv("TARNWICK_AUDIO_OUTPUT", "none", 1);
}

WavRig::~WavRig() = default;

engine::Sound* WavRig::open(const std::string& path, std::uint32_t mode) {
  engine::Sound* sound = nullptr;
  EXPECT_EQ(system_->createStream(path, mode, sound), engine::Result::Ok) << path;
  return sound;
}

Audio WavRig::finish() {
  system_->release();
  return readWav(wavPath_);
}

void WavRig::sleepMs(int ms) const { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace enginetest

