// The further kinds FFmpeg decodes for the engine (Opus, Ogg FLAC, AAC and
// ALAC in MP4, raw AAC, Monkey's Audio, WavPack, AIFF): recognised by
// content, measured exactly in samples, decoded and sought to the sample as
// the ffmpeg command line decodes them, and their damaged heads refused with
// the results the older kinds give. Fixtures: scripts/fixtures/gen-formats.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "audio/engine/decoders/ContainerLength.h"
#include "audio/engine/decoders/FfmpegDecoder.h"
#include "audio/engine/decoders/FileProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

using engine::Result;
using engine::SoundType;
using enginetest::Audio;
using testing_support::fixturePath;

namespace {

struct Kind {
  const char* fixture;
  SoundType type;
  std::int64_t samples;  // heard, at `rate`
  int rate;
  bool lossy;
};

// Every fixture is 3.000 s of a sine. Opus counts at 48 kHz; raw AAC has
// nothing that tells its priming and padding, so all 131 frames are heard.
const Kind kKinds[] = {
    {"format-opus.opus", SoundType::Opus, 144000, 48000, true},
    {"format-opus-in-ogg.ogg", SoundType::Opus, 144000, 48000, true},
    {"format-flac.oga", SoundType::OggFlac, 132300, 44100, false},
    {"format-aac.m4a", SoundType::Mp4Aac, 132300, 44100, true},
    {"format-aac.mp4", SoundType::Mp4Aac, 132300, 44100, true},
    {"format-aac.m4b", SoundType::Mp4Aac, 132300, 44100, true},
    {"format-smpb.m4a", SoundType::Mp4Aac, 132300, 44100, true},
    {"format-alac.m4a", SoundType::Mp4Alac, 132300, 44100, false},
    {"format-adts.aac", SoundType::Aac, 131 * 1024, 44100, true},
    {"format-ape.ape", SoundType::Ape, 132300, 44100, false},
    {"format-wavpack.wv", SoundType::WavPack, 132300, 44100, false},
    {"format-aiff.aiff", SoundType::Aiff, 132300, 44100, false},
    {"format-aifc.aifc", SoundType::Aiff, 132300, 44100, false},
    {"format-ima4.aifc", SoundType::Aiff, 2068 * 64, 44100, false},  // whole ADPCM packets
};

std::unique_ptr<engine::Decoder> openDecoder(const Kind& kind) {
  engine::OpenError error = engine::OpenError::Internal;
  auto decoder = engine::openFfmpegDecoder(fixturePath(kind.fixture), kind.type, error);
  EXPECT_TRUE(decoder) << kind.fixture << " error " << static_cast<int>(error);
  return decoder;
}

// Decodes everything from the decoder's position, at most `limit` frames.
Audio decodeRest(engine::Decoder& decoder, long limit = 60 * 48000) {
  Audio audio;
  audio.rate = decoder.sampleRate();
  audio.channels = 2;
  std::vector<float> buffer(4096 * 2);
  for (long n; audio.frames() < limit && (n = decoder.decode(buffer.data(), std::min(4096L, limit - audio.frames()))) > 0;)
    audio.samples.insert(audio.samples.end(), buffer.begin(), buffer.begin() + n * 2);
  return audio;
}

}  // namespace

TEST(EngineFormats, RecognisedByContent) {
  for (const Kind& kind : kKinds) {
    const engine::ProbeResult probe = engine::probeFile(fixturePath(kind.fixture));
    EXPECT_EQ(probe.result, Result::Ok) << kind.fixture;
    EXPECT_EQ(probe.type, kind.type) << kind.fixture;
  }
}

// The container's count, the decoder's output and the engine's exact length
// agree to the sample (to the ms for the engine).
TEST(EngineFormats, ExactLengthsInSamples) {
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.fixture);
    const engine::SampleLength length = engine::exactContainerLength(fixturePath(kind.fixture), kind.type);
    // Unknown where the container does not say (raw AAC, compressed AIFF-C,
    // whose COMM counts packets): then the engine counts by decoding.
    if (std::string(kind.fixture) == "format-ima4.aifc") {
      EXPECT_EQ(length.samples, -1);
    } else if (engine::hasContainerLength(kind.type)) {
      EXPECT_EQ(length.samples, kind.samples);
      EXPECT_EQ(length.sampleRate, kind.rate);
    }
    auto decoder = openDecoder(kind);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->sampleRate(), kind.rate);
    EXPECT_EQ(decodeRest(*decoder).frames(), kind.samples);
    engine::SoundHandle sound;
    ASSERT_EQ(system->createStream(fixturePath(kind.fixture), engine::mode::AccurateTime, sound), Result::Ok);
    std::uint32_t ms = 0;
    ASSERT_EQ(sound->getLength(ms), Result::Ok);
    EXPECT_EQ(ms, kind.samples * 1000 / kind.rate);
    SoundType type = SoundType::Unknown;
    EXPECT_EQ(sound->getType(type), Result::Ok);
    EXPECT_EQ(type, kind.type);
  }
}

// Sample for sample what the ffmpeg command line decodes, over the heard
// length (the command line plays an MP4's padding on).
TEST(EngineFormats, DecodeMatchesTheReference) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.fixture);
    const Audio reference = enginetest::referenceDecode(fixturePath(kind.fixture));
    ASSERT_GE(reference.frames(), kind.samples);
    auto decoder = openDecoder(kind);
    ASSERT_TRUE(decoder);
    const Audio decoded = decodeRest(*decoder);
    ASSERT_EQ(decoded.frames(), kind.samples);
    EXPECT_LT(enginetest::maxDifference(decoded, 0, reference, 0, static_cast<long>(kind.samples)), 1e-6f);
  }
}

// After a seek the next sample is the one at the target: exactly for the
// lossless kinds, and for the lossy ones after the decoder settled on the
// preroll, as close as the window overlap allows.
TEST(EngineFormats, SeeksLandOnTheSample) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.fixture);
    // Not IMA ADPCM in AIFF-C: after a seek FFmpeg stamps its packets from a
    // byte rate rounded to whole bytes, up to a sample or two late.
    if (std::string(kind.fixture) == "format-ima4.aifc") continue;
    const Audio reference = enginetest::referenceDecode(fixturePath(kind.fixture));
    auto decoder = openDecoder(kind);
    ASSERT_TRUE(decoder);
    for (const std::int64_t target : {std::int64_t{0}, std::int64_t{12345}, kind.samples / 2 + 77, kind.samples - 1000}) {
      SCOPED_TRACE(target);
      ASSERT_TRUE(decoder->seek(target));
      const Audio after = decodeRest(*decoder, 1000);
      ASSERT_EQ(after.frames(), 1000);
      EXPECT_LT(enginetest::maxDifference(after, 0, reference, static_cast<long>(target), 1000),
                kind.lossy ? 2e-3f : 1e-6f);
    }
    ASSERT_TRUE(decoder->seek(kind.samples - 10));
    EXPECT_EQ(decodeRest(*decoder).frames(), 10) << "the end stays where the length says";
  }
}

// Each kind followed by zeros up to 2 GiB (a sparse copy, as an unfinished
// download leaves it): its audio and nothing more, and the exact length
// still measured, without reading on through the zeros.
TEST(EngineFormats, FilesPaddedWithGigabytesOfZerosEnd) {
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  const std::string folder = testing_support::makeTempFolder("padded-formats");
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.fixture);
    const std::string path = folder + "/" + kind.fixture;
    ASSERT_TRUE(testing_support::writeFile(path, testing_support::readFile(fixturePath(kind.fixture))));
    ASSERT_EQ(truncate(path.c_str(), std::int64_t{2} << 30), 0);
    engine::OpenError error = engine::OpenError::Internal;
    auto decoder = engine::openFfmpegDecoder(path, kind.type, error);
    ASSERT_TRUE(decoder);
    // Within one packet: a decoder may flush a last partial frame
    // differently when the file does not end there.
    EXPECT_NEAR(decodeRest(*decoder).frames(), kind.samples, 2048);
    engine::SoundHandle sound;
    ASSERT_EQ(system->createStream(path, engine::mode::AccurateTime, sound), Result::Ok);
    std::uint32_t ms = 0;
    ASSERT_EQ(sound->getLength(ms), Result::Ok);
    EXPECT_NEAR(ms, kind.samples * 1000 / kind.rate, 50);
  }
}

// Damaged heads: a file cut inside its header or before its audio is
// refused with FileBad (or NoAudio), never taken for another kind, and an
// open of every cut returns.
TEST(EngineFormats, CutHeadsAreRefused) {
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  const std::string folder = testing_support::makeTempFolder("cut-heads");
  for (const Kind& kind : kKinds) {
    const std::string whole = testing_support::readFile(fixturePath(kind.fixture));
    for (const std::size_t cut : {std::size_t{12}, std::size_t{30}, std::size_t{60}}) {
      SCOPED_TRACE(std::string(kind.fixture) + " cut at " + std::to_string(cut));
      const std::string path = folder + "/" + std::to_string(cut) + "-" + kind.fixture;
      ASSERT_TRUE(testing_support::writeFile(path, whole.substr(0, cut)));
      const engine::ProbeResult probe = engine::probeFile(path);
      if (probe.result == Result::Ok) {
        EXPECT_EQ(probe.type, kind.type);
      }
      engine::SoundHandle sound;
      const Result opened = system->createStream(path, engine::mode::AccurateTime, sound);
      EXPECT_TRUE(opened == Result::FileBad || opened == Result::NoAudio || opened == Result::Format)
          << engine::resultText(opened);
    }
  }
}
