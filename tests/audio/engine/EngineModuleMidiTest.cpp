// Modules and MIDI go through the engine like any other sound: their
// decoders' lengths and titles, audible output, and the missing SoundFont.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using engine::Result;
using testing_support::fixturePath;

namespace {

using enginetest::WavRig;

TEST(EngineModuleMidi, LengthsAndAudibleOutput) {
  const struct {
    const char* fixture;
    std::uint32_t lengthMs;
  } cases[] = {
      {"tone.mod", 3840}, {"tone.s3m", 3200}, {"tone.xm", 2880}, {"tone.it", 3000},
      {"tone.mid", 4500},  // the last event at 4 s plus the decoder's 500 ms release tail
  };
  for (const auto& c : cases) {
    if (!testing_support::fileExists(fixturePath(c.fixture))) continue;
    WavRig rig(44100);
    engine::Sound* sound = rig.open(fixturePath(c.fixture), engine::mode::AccurateTime);
    ASSERT_NE(sound, nullptr) << c.fixture;
    std::uint32_t ms = 0;
    EXPECT_EQ(sound->getLength(ms), Result::Ok);
    EXPECT_NEAR(ms, c.lengthMs, 2) << c.fixture;
    engine::Channel channel;
    ASSERT_EQ(rig.system().playSound(sound, false, channel), Result::Ok);
    rig.sleepMs(500);
    const enginetest::Audio heard = rig.finish();
    double energy = 0;
    for (float s : heard.samples) energy += double(s) * s;
    const double rms = std::sqrt(energy / std::max<std::size_t>(1, heard.samples.size()));
    EXPECT_GT(rms, 0.002) << c.fixture;  // silence would be 0
  }
}

TEST(EngineModuleMidi, MissingSoundFontFailsTheOpen) {
  if (!testing_support::fileExists(fixturePath("tone.mid"))) GTEST_SKIP() << "no MIDI fixture";
  setenv("TARNWICK_SOUNDFONT", "/nonexistent/none.sf2", 1);
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  engine::Sound* sound = nullptr;
  EXPECT_EQ(system->createStream(fixturePath("tone.mid"), engine::mode::AccurateTime, sound), Result::Resource);
  EXPECT_EQ(sound, nullptr);
  unsetenv("TARNWICK_SOUNDFONT");
}

}  // namespace
