// Damaged and unusual containers through the engine: opens that return
// whatever the file holds after its head, an MP3 found behind junk played
// and measured, and lengths a damaged header cannot make absurd.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "audio/engine/decoders/ContainerLength.h"
#include "audio/engine/decoders/FfmpegDecoder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

using engine::Result;
using engine::SoundType;
using testing_support::fixturePath;
namespace mode = engine::mode;

namespace {

constexpr long kRate = 44100;

class EngineContainers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine::System::create(system), Result::Ok);
    ASSERT_EQ(system->init(8), Result::Ok);
    folder = testing_support::makeTempFolder("containers");
  }
  // `head` followed by a hole up to `size` bytes: reads as zeros, takes no disk.
  std::string sparseFile(const std::string& name, const std::string& head, off_t size) {
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(testing_support::writeFile(path, head));
    EXPECT_EQ(truncate(path.c_str(), size), 0);
    return path;
  }
  // The length the engine reports, or -1 when the open fails.
  std::int64_t openedLength(const std::string& path, std::uint32_t flags, Result& result) {
    engine::Sound* sound = nullptr;
    result = system->createStream(path, flags, sound);
    if (result != Result::Ok) return -1;
    std::uint32_t ms = 0;
    EXPECT_EQ(sound->getLength(ms), Result::Ok) << path;
    sound->release();
    return ms;
  }
  std::unique_ptr<engine::System> system;
  std::string folder;
};

std::int64_t decodedFrames(const std::string& path, SoundType type) {
  engine::OpenError error = engine::OpenError::None;
  auto decoder = engine::openFfmpegDecoder(path, type, error);
  if (!decoder) return -1;
  std::vector<float> buffer(4096 * 2);
  std::int64_t frames = 0;
  for (long n; (n = decoder->decode(buffer.data(), 4096)) > 0;) frames += n;
  return frames;
}

// A WAVE head, or a whole WAVE or MP3 file, followed by 2 GiB of zeros (a
// recorder that preallocated its file, an unfinished copy): opening and
// measuring read the head and the audio, never all the zeros.
TEST_F(EngineContainers, OpensOfAHeadFollowedByGigabytesOfZerosReturn) {
  const std::string wav = testing_support::readFile(fixturePath("tone-440.wav"));
  const std::string mp3 = testing_support::readFile(fixturePath("tone-587.mp3"));
  const std::size_t dataChunk = wav.find("data");
  ASSERT_NE(dataChunk, std::string::npos);
  const off_t twoGiB = off_t(2) << 30;
  const struct {
    std::string path;
    Result result;
    std::int64_t ms;
  } cases[] = {
      {sparseFile("whole-then-zeros.wav", wav, twoGiB), Result::Ok, 3000},
      {sparseFile("whole-then-zeros.mp3", mp3, twoGiB), Result::Ok, 3000},
      {sparseFile("fmt-then-zeros.wav", wav.substr(0, dataChunk), twoGiB), Result::FileBad, -1},
      {fixturePath("container-huge-chunk.wav"), Result::FileBad, -1},
  };
  for (const auto& c : cases) {
    for (std::uint32_t flags : {mode::OpenOnly, mode::OpenOnly | mode::AccurateTime, mode::AccurateTime}) {
      Result result = Result::Ok;
      EXPECT_EQ(openedLength(c.path, flags, result), c.ms) << c.path << " mode " << flags;
      EXPECT_EQ(result, c.result) << c.path << " mode " << flags;
    }
  }
}

// The decoder finds the frames the probe found, plays them from the first
// one, and the length is what it plays (behind junk, a Xing frame is
// played as a silent frame and the encoder's delay stays).
TEST_F(EngineContainers, Mp3BehindJunkOrTwoTagsPlaysAndMeasuresRight) {
  const enginetest::Audio reference = enginetest::referenceDecode(fixturePath("container-frames.mp3"));
  ASSERT_GT(reference.frames(), kRate);
  for (const char* fixture : {"container-junk-frames.mp3", "container-two-id3-junk.mp3"}) {
    enginetest::WavRig rig(kRate);
    engine::Sound* sound = rig.open(fixturePath(fixture));
    ASSERT_NE(sound, nullptr) << fixture;
    engine::Channel channel;
    ASSERT_EQ(rig.system().playSound(sound, false, channel), Result::Ok);
    rig.sleepMs(700);
    const enginetest::Audio heard = rig.finish();
    const long start = enginetest::firstSoundFrame(heard, 0, 1e-3f);
    const long referenceStart = enginetest::firstSoundFrame(reference, 0, 1e-3f);
    ASSERT_GE(start, 0) << fixture;
    EXPECT_LT(enginetest::maxDifference(heard, start, reference, referenceStart, kRate / 2), 1e-5f) << fixture;
  }
  for (const char* fixture : {"container-junk-frames.mp3", "container-two-id3-junk.mp3", "container-two-id3.mp3",
                              "container-junk-xing.mp3"}) {
    const engine::SampleLength length = engine::exactContainerLength(fixturePath(fixture), SoundType::Mpeg);
    EXPECT_EQ(decodedFrames(fixturePath(fixture), SoundType::Mpeg), length.samples) << fixture;
    Result result = Result::Ok;
    EXPECT_EQ(openedLength(fixturePath(fixture), mode::OpenOnly | mode::AccurateTime, result), length.ms()) << fixture;
    EXPECT_NEAR(openedLength(fixturePath(fixture), mode::OpenOnly, result), length.ms(), 30) << fixture;
  }
}

// A header claiming a length its file cannot hold is not believed: the
// length is what the file plays, whether measured exactly or estimated.
TEST_F(EngineContainers, AbsurdSampleCountsGiveThePlayedLength) {
  const struct {
    const char* fixture;
    SoundType type;
  } cases[] = {{"container-huge-total.flac", SoundType::Flac}, {"container-huge-granule.ogg", SoundType::OggVorbis}};
  for (const auto& c : cases) {
    const std::int64_t played = decodedFrames(fixturePath(c.fixture), c.type) * 1000 / kRate;
    EXPECT_NEAR(played, 3000, 20) << c.fixture;
    for (std::uint32_t flags : {mode::OpenOnly | mode::AccurateTime, mode::OpenOnly}) {
      Result result = Result::Ok;
      EXPECT_EQ(openedLength(fixturePath(c.fixture), flags, result), played) << c.fixture << " mode " << flags;
      EXPECT_EQ(result, Result::Ok) << c.fixture;
    }
  }
}

}  // namespace
