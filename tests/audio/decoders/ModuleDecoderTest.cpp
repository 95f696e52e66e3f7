// The module decoder against the generated tone modules (scripts/fixtures/gen-modules):
// one looped sine note sustained over a known number of rows.

#include "SignalAnalysis.h"
#include "TestSupport.h"

#include "audio/engine/decoders/Decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using decoder_test::decodeAll;
using decoder_test::decodeFrames;
using decoder_test::dominantFrequency;
using testing_support::fixturePath;
using testing_support::makeTempFolder;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// One fixture module and what decoding it must give: its length in milliseconds, its title, and
// the tone's frequency in Hz, which is checked to within 1 %.
struct ModuleCase {
  const char* file;
  std::int64_t lengthMs;
  const char* title;
  double frequency;
};

const ModuleCase kModules[] = {
    {"tone.mod", 3840, "Fixture MOD Tone", 3546895.0 / 254 / 32},
    {"tone.s3m", 3200, "Fixture S3M Tone", 18000.0 / 32},
    {"tone.xm", 2880, "Fixture XM Tone", 8363.0 * std::pow(2.0, 16.0 / 12) / 32},
    {"tone.it", 3000, "Fixture IT Tone", 24000.0 / 32},
};

// Opens through openModuleDecoder with the error preset to Internal, so a success also proves the
// opener wrote None. A null result is returned as is, and each caller must assert on it.
std::unique_ptr<engine::Decoder> openModule(const std::string& path) {
  engine::OpenError error = engine::OpenError::Internal;
  auto decoder = engine::openModuleDecoder(path, error);
  EXPECT_TRUE(decoder) << path;
  EXPECT_EQ(error, engine::OpenError::None);
  return decoder;
}

class ModuleFixture : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleFixture, PlaysItsToneOnceForItsLength) {
  const ModuleCase& c = GetParam();
  auto decoder = openModule(fixturePath(c.file));
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->lengthMs(), c.lengthMs);
  EXPECT_EQ(decoder->title(), c.title);
  const int rate = decoder->sampleRate();

  const std::vector<float> pcm = decodeAll(*decoder);
  // Frames are samples divided by two, since the output is interleaved stereo. At a rate of 48000,
  // tone.mod's 3840 ms must come to exactly 184320 frames.
  EXPECT_EQ(static_cast<std::int64_t>(pcm.size() / 2), c.lengthMs * rate / 1000);
  // This check and the next both look at the one second starting half a second in, the frames
  // [rate/2, rate/2 + rate).
  EXPECT_GT(decoder_test::rms(pcm, rate / 2, rate), 0.05);
  EXPECT_NEAR(dominantFrequency(pcm, rate, rate / 2, rate), c.frequency, c.frequency * 0.01);
  // No repeat and no fade-out: the end stays the end.
  float block[2 * 256];
  EXPECT_EQ(decoder->decode(block, 256), 0);
  // The second call checks that 0 keeps coming back, not just once.
  EXPECT_EQ(decoder->decode(block, 256), 0);
}

// A seek, from wherever the decoder is, gives exactly what an uninterrupted
// decode gives from that frame on.
TEST_P(ModuleFixture, SeekLandsOnTheExactFrame) {
  const ModuleCase& c = GetParam();
  auto reference = openModule(fixturePath(c.file));
  // A second decoder on the same file, so the seeks never disturb the reference decode.
  auto seeking = openModule(fixturePath(c.file));
  ASSERT_TRUE(reference && seeking);
  const std::vector<float> whole = decodeAll(*reference);
  const std::int64_t total = static_cast<std::int64_t>(whole.size() / 2);
  const std::int64_t window = 4800;

  struct Step {
    std::int64_t decodeFirst;  // frames decoded before seeking
    std::int64_t target;
  };
  // The steps run in order on one decoder, and each starts where the previous one left off (its
  // target plus window), so later steps seek from mid-file. Each target plus window must stay
  // within total, or the slice of whole would not exist.
  const Step steps[] = {
      {0, 48000 + 12345},   // far forward, inside a row
      {1000, 1000 + 7001},  // a short hop forward
      {total, 30000},       // backward, after reaching the end
      {2000, 0},            // back to the start
      {0, total - window},  // the last frames
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << c.file << " seek to " << step.target);
    // decodeFrames stops at the end, so a decodeFirst of total simply drains what is left.
    decodeFrames(*seeking, step.decodeFirst);
    ASSERT_TRUE(seeking->seek(step.target));
    const std::vector<float> got = decodeFrames(*seeking, window);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(2 * window));
    const std::vector<float> expected(whole.begin() + 2 * step.target,
                                      whole.begin() + 2 * (step.target + window));
    EXPECT_EQ(got, expected);
  }
  // A seek exactly to total is accepted and leaves nothing to decode; a target past the end or
  // below zero is refused.
  ASSERT_TRUE(seeking->seek(total));
  float block[2 * 16];
  EXPECT_EQ(seeking->decode(block, 16), 0);
  EXPECT_FALSE(seeking->seek(total + 48000));
  EXPECT_FALSE(seeking->seek(-1));
}

// Names each instance by the file's extension, so tone.xm gives the suffix xm.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleFixture, ::testing::ValuesIn(kModules),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(name.find('.') + 1);
                         });

TEST(ModuleDecoder, RejectsWhatIsNotAPlayableModule) {
  const std::string folder = makeTempFolder("modules");
  // The fixed seed of 7 gives the same garbage bytes on every run; the char cast keeps only part
  // of each generated value.
  std::mt19937 random(7);
  std::string garbage(20000, '\0');
  for (char& ch : garbage) ch = static_cast<char>(random());
  const std::string mod = readFile(fixturePath("tone.mod"));
  const std::string s3m = readFile(fixturePath("tone.s3m"));
  const std::string xm = readFile(fixturePath("tone.xm"));
  const std::string it = readFile(fixturePath("tone.it"));

  struct Case {
    const char* name;
    std::string content;
  };
  // Fixtures truncated inside headers or pattern data, plus a WAV and a MIDI file under a .mod
  // name, must all fail to open with Format.
  const Case cases[] = {
      {"empty.mod", ""},
      {"garbage.mod", garbage},
      {"cut-in-headers.mod", mod.substr(0, 600)},
      {"cut-in-pattern.mod", mod.substr(0, 1500)},
      {"cut-in-header.s3m", s3m.substr(0, 60)},
      {"cut-in-pattern.s3m", s3m.substr(0, 250)},
      {"cut-before-samples.s3m", s3m.substr(0, 304)},
      {"cut-in-header.xm", xm.substr(0, 100)},
      {"cut-in-pattern.xm", xm.substr(0, 380)},
      {"cut-in-instrument.xm", xm.substr(0, 500)},
      {"cut-in-header.it", it.substr(0, 150)},
      {"cut-in-pattern.it", it.substr(0, 300)},
      {"wave.mod", readFile(fixturePath("tone-440.wav"))},
      {"midi.mod", readFile(fixturePath("tone.mid"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    ASSERT_TRUE(writeFile(path, c.content));
    // The error starts at None, so only the opener can turn it into Format.
    engine::OpenError error = engine::OpenError::None;
    EXPECT_EQ(engine::openModuleDecoder(path, error), nullptr);
    EXPECT_EQ(error, engine::OpenError::Format);
  }

  // A path that was never written gives FileNotFound rather than Format.
  engine::OpenError error = engine::OpenError::None;
  EXPECT_EQ(engine::openModuleDecoder(folder + "/missing.mod", error), nullptr);
  EXPECT_EQ(error, engine::OpenError::FileNotFound);
}

// libopenmpt pads sample data that is cut short, so such a file still plays
// its tone; only missing headers or pattern data make it unplayable.
TEST(ModuleDecoder, SampleDataCutShortStillPlays) {
  const std::string folder = makeTempFolder("cut-samples");
  const std::pair<const char*, std::size_t> cuts[] = {
      {"tone.mod", 2150}, {"tone.s3m", 340}, {"tone.xm", 740}, {"tone.it", 360}};
  for (const auto& [file, keep] : cuts) {
    SCOPED_TRACE(file);
    const std::string path = folder + "/" + file;
    ASSERT_TRUE(writeFile(path, readFile(fixturePath(file)).substr(0, keep)));
    auto decoder = openModule(path);
    ASSERT_TRUE(decoder);
    const std::vector<float> pcm = decodeAll(*decoder);
    // The level is taken over all decoded frames, and the bar here is 0.01, lower than the 0.05
    // required of an intact file.
    EXPECT_GT(decoder_test::rms(pcm, 0, static_cast<std::int64_t>(pcm.size() / 2)), 0.01);
  }
}

}  // namespace
