// Files that open but go wrong later, and files too large to open: damaged
// audio ends its track instead of crashing or hanging the decoding, the
// measuring or the scanner; a FLAC followed by gigabytes of zeros (an
// unfinished download) plays its real audio and ends; oversized MIDI files
// and modules are refused at once with their own result. Large files are
// sparse copies of real fixtures, so they cost no disk.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "audio/engine/decoders/Decoder.h"
#include "audio/engine/decoders/FfmpegDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>

using engine::Result;
using engine::SoundType;
using testing_support::fixturePath;
namespace mode = engine::mode;

namespace {

constexpr long kRate = 44100;
constexpr std::int64_t kGiB = std::int64_t{1} << 30;

const struct {
  const char* extension;
  SoundType type;
} kFormats[] = {{"mp3", SoundType::Mpeg}, {"flac", SoundType::Flac}, {"ogg", SoundType::OggVorbis},
                {"wma", SoundType::Asf},  {"wav", SoundType::Wav}};

/// A copy of `fixture` in a fresh temporary folder, extended with zeros
/// (a hole) to `size` bytes.
std::string paddedCopy(const std::string& fixture, std::int64_t size) {
  const std::string path = testing_support::makeTempFolder("padded") + "/" + fixture;
  EXPECT_TRUE(testing_support::writeFile(path, testing_support::readFile(fixturePath(fixture))));
  EXPECT_EQ(truncate(path.c_str(), size), 0) << path;
  return path;
}

/// Decodes to the end; gives up (and fails) past `limit` frames, as a
/// decoder that never ends would run on.
std::int64_t decodeToEnd(engine::Decoder& decoder, std::int64_t limit) {
  std::vector<float> buffer(4096 * 2);
  std::int64_t frames = 0;
  for (long n; frames <= limit && (n = decoder.decode(buffer.data(), 4096)) > 0;) frames += n;
  EXPECT_LE(frames, limit) << "the decoder does not end";
  return frames;
}

// 1 s of 523 Hz followed by zeros up to past 2 GiB (beyond any 32-bit offset).
TEST(EngineDamaged, FlacPaddedWithGigabytesOfZerosPlaysItsAudioAndEnds) {
  const std::string path = paddedCopy("padded-head.flac", 2 * kGiB + 4096);
  engine::OpenError error = engine::OpenError::Internal;
  auto decoder = engine::openFfmpegDecoder(path, SoundType::Flac, error);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decodeToEnd(*decoder, 10 * kRate), kRate);
  // Seeks (FFmpeg's FLAC parser may not find a position before a long run
  // of zeros) answer, and decoding after them ends.
  for (const std::int64_t target : {kRate / 2, kRate * 3 / 2, std::int64_t{0}}) {
    const bool sought = decoder->seek(target);
    const std::int64_t rest = decodeToEnd(*decoder, 10 * kRate);
    if (sought) {
      EXPECT_EQ(rest, std::max<std::int64_t>(0, kRate - target)) << target;
    }
  }

  // The driven output waits for the decoder wherever it is slow (FFmpeg's
  // second packet of this file takes a third of a second under TSan).
  enginetest::DrivenRig rig(kRate);
  engine::Sound* sound = rig.open(path, mode::LoopOff | mode::TwoD | mode::Hardware | mode::AccurateTime);
  ASSERT_NE(sound, nullptr);
  rig.play(sound);
  bool ended = false;
  while (!ended && rig.frames() < 30 * kRate) {
    rig.render(100);
    for (const engine::Event& event : rig.takeEvents()) ended |= event.kind == engine::Event::Kind::ChannelEnded;
  }
  EXPECT_TRUE(ended) << "the track never ends";
  const enginetest::Audio heard = rig.mixed();
  const double start = testing_support::firstSoundSeconds(heard);
  ASSERT_GE(start, 0) << "nothing was heard";
  // The fixture's sine has FFmpeg's default amplitude of 1/8.
  EXPECT_GT(testing_support::toneLevel(heard, 523, start + 0.1, start + 0.9), 0.06);
}

// Every format, followed by zeros up to 2 GiB: all of its audio and nothing
// more, and the measuring ends too (a WAV's header walk reads on through the
// zeros, within the input's bound).
TEST(EngineDamaged, PaddedFilesDecodeTheirAudioAndEnd) {
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  for (const auto& format : kFormats) {
    const std::string source = std::string("damaged-source.") + format.extension;
    const std::string path = paddedCopy(source, 2 * kGiB);
    SCOPED_TRACE(path);
    engine::OpenError error = engine::OpenError::Internal;
    auto whole = engine::openFfmpegDecoder(fixturePath(source), format.type, error);
    auto padded = engine::openFfmpegDecoder(path, format.type, error);
    ASSERT_TRUE(whole && padded);
    // Within one MP3 frame: FFmpeg drops the encoder's padding at the end of
    // an MP3 only when the file ends there.
    EXPECT_NEAR(decodeToEnd(*padded, 20 * kRate), decodeToEnd(*whole, 20 * kRate), 1152);
    for (const std::uint32_t flags : {mode::AccurateTime, mode::OpenOnly | mode::Stream}) {
      engine::SoundHandle sound;
      std::uint32_t ms = 0;
      ASSERT_EQ(system->createStream(path, flags, sound), Result::Ok) << flags;
      ASSERT_EQ(sound->getLength(ms), Result::Ok) << flags;
      EXPECT_NEAR(ms, 6000, 100) << flags;
    }
  }
}

// Each source is 6 s of 440 Hz; the damage begins at 40 % of the file (the
// cut at 50 %), so the audio before it must come out: at least 1.8 s, as
// FFmpeg's FLAC parser drops a few frames before a cut.
TEST(EngineDamaged, DamagedAudioEndsDecodingAndMeasuring) {
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  for (const auto& format : kFormats) {
    for (const char* damage : {"random", "zeros", "cut"}) {
      const std::string path = fixturePath(std::string("damaged-") + damage + "." + format.extension);
      SCOPED_TRACE(path);
      // Playback's decoding, from the start and after a seek into the damage.
      engine::OpenError error = engine::OpenError::Internal;
      auto decoder = engine::openFfmpegDecoder(path, format.type, error);
      ASSERT_TRUE(decoder);
      EXPECT_GE(decodeToEnd(*decoder, 20 * kRate), kRate * 18 / 10);
      if (decoder->seek(kRate * 3)) decodeToEnd(*decoder, 20 * kRate);
      // The player's and the playlist's exact length, the scanner's estimate
      // (opened without a decoder) and the playlist's non-blocking open.
      for (const std::uint32_t flags : {mode::AccurateTime, mode::OpenOnly | mode::Stream,
                                        mode::NonBlocking | mode::OpenOnly | mode::AccurateTime}) {
        engine::SoundHandle sound;
        const Result opened = system->createStream(path, flags, sound);
        if (opened != Result::Ok) {
          EXPECT_EQ(opened, Result::FileBad) << engine::resultText(opened);
          continue;
        }
        engine::OpenState state = engine::OpenState::Loading;
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return sound->getOpenState(state) != Result::Ok || state != engine::OpenState::Loading; }, 30));
        std::uint32_t ms = 0;
        if (state == engine::OpenState::Ready && sound->getLength(ms) == Result::Ok) {
          EXPECT_LE(ms, 6100u);
        }
      }
    }
  }
}

// Refused before anything is read, with a result of its own; a file of
// exactly the limit (the fixture and trailing zeros, which both formats
// ignore) still plays.
TEST(EngineDamaged, OversizedMidiAndModulesAreRefused) {
  const struct {
    const char* fixture;
    std::int64_t size;
    Result expected;
  } cases[] = {
      {"tone.mid", 2 * kGiB, Result::FileTooLarge},
      {"tone.mid", engine::kMaxMidiBytes + 1, Result::FileTooLarge},
      {"tone.mid", engine::kMaxMidiBytes, Result::Ok},
      {"tone.xm", 2 * kGiB, Result::FileTooLarge},
      {"tone.it", engine::kMaxModuleBytes + 1, Result::FileTooLarge},
      {"tone.mod", engine::kMaxModuleBytes, Result::Ok},
  };
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  for (const auto& c : cases) {
    const std::string path = paddedCopy(c.fixture, c.size);
    SCOPED_TRACE(path + " of " + std::to_string(c.size) + " bytes");
    // Played (the decoder made at open) and measured (made on first need).
    engine::SoundHandle sound;
    EXPECT_EQ(system->createStream(path, mode::LoopOff | mode::TwoD | mode::Software, sound), c.expected);
    ASSERT_EQ(system->createStream(path, mode::OpenOnly, sound), Result::Ok);
    std::uint32_t ms = 0;
    EXPECT_EQ(sound->getLength(ms), c.expected);
  }
  EXPECT_NE(std::string(engine::resultText(Result::FileTooLarge)).find("too large"), std::string::npos);

  const std::string midi = paddedCopy("tone.mid", 2 * kGiB);
  engine::OpenError error = engine::OpenError::None;
  std::string text;
  EXPECT_FALSE(engine::openMidiDecoder(midi, error, text));
  EXPECT_EQ(error, engine::OpenError::TooLarge);
  EXPECT_NE(text.find("too large for a MIDI file"), std::string::npos) << text;
}

}  // namespace
