// The real SDL output, through SDL's disk driver, which writes what the
// device plays to a file in real time, one device buffer per callback period.
// The mix must get there, and the device must take it in buffers of at least
// an eighth of a second: through a sound server every buffer costs the
// device's thread several wake-ups, and one 1024-frame block per buffer cost
// more than a percent of a core.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using engine::Result;
using enginetest::ScopedEnv;

namespace {

long fileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Watches `path` grow for `seconds`: how many separate bursts of writes it
// got (writes closer together than 5 ms are one burst: one device buffer,
// however the C library splits it).
int countWriteBursts(const std::string& path, double seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  long size = fileSize(path);
  Clock::time_point lastGrowth{};
  int bursts = 0;
  while (Clock::now() < end) {
    const long now = fileSize(path);
    if (now != size) {
      if (Clock::now() - lastGrowth > std::chrono::milliseconds(5)) ++bursts;
      lastGrowth = Clock::now();
      size = now;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return bursts;
}

float loudestSample(const std::string& path) {
  const std::string bytes = testing_support::readFile(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  float loudest = 0;
  for (float s : samples) loudest = std::max(loudest, std::fabs(s));
  return loudest;
}

TEST(EngineSdlOutput, PlaysThroughSdlInBuffersOfAnEighthOfASecond) {
  const std::string file = testing_support::makeTempFolder("sdl") + "/device.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk"), target("SDL_DISKAUDIOFILE", file.c_str());
  ScopedEnv output("TARNWICK_AUDIO_OUTPUT", "sdl"), fake("TARNWICK_AUDIO_FAKE_DRIVERS", nullptr);
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);  // the default settings: 48 kHz, 1024 x 4 frames
  engine::Sound* sound = nullptr;
  ASSERT_EQ(system->createStream(testing_support::fixturePath("tone-440.wav"), engine::mode::Default, sound),
            Result::Ok);
  engine::Channel channel;
  ASSERT_EQ(system->playSound(sound, false, channel), Result::Ok);

  constexpr double kSeconds = 2.0;
  const int bursts = countWriteBursts(file, kSeconds);
  system->release();
  EXPECT_GE(bursts, 8) << "the device plays in real time";
  EXPECT_LE(bursts, 8 * kSeconds + 2) << "more than eight device buffers a second";
  EXPECT_GT(loudestSample(file), 0.05f) << "the tone (at an eighth of full scale) reached the device";
}

}  // namespace
