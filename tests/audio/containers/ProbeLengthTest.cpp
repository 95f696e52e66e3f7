// The format probe and the length read from a file's own structure, over
// real damaged or unusual files and small byte strings: MP3 frames found
// behind tags and junk but not in stray sync bytes, and sizes from a file
// that would wrap or run past its end.

#include "TestSupport.h"
#include "audio/engine/decoders/ContainerLength.h"
#include "audio/engine/decoders/FileProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using engine::Result;
using engine::SampleLength;
using engine::SoundType;
using testing_support::fixturePath;

namespace {

engine::ProbeResult probeString(const std::string& bytes) {
  return engine::probeBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "input.mp3");
}

SampleLength lengthOf(const std::string& bytes, SoundType type) {
  return engine::exactContainerLength(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), type);
}

std::string le32(std::uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// A 128 kbit/s, 44.1 kHz MPEG-1 layer III frame: 417 bytes, header included.
std::string mpegFrame() { return std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\0'); }
std::string frames(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += mpegFrame();
  return s;
}
// An ID3v2.3 tag with `body` bytes of padding.
std::string id3Tag(unsigned char body) { return std::string("ID3\x03\x00\x00\x00\x00\x00", 9) + char(body) + std::string(body, '\0'); }

// RIFF/WAVE of 16-bit stereo at 44.1 kHz with `chunks` after "fmt ".
std::string wave(const std::string& chunks, std::uint32_t rate = 44100) {
  const std::string fmt = "fmt " + le32(16) + std::string("\x01\x00\x02\x00", 4) + le32(rate) + le32(rate * 4) +
                          std::string("\x04\x00\x10\x00", 4);
  const std::string body = "WAVE" + fmt + chunks;
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST(Probe, RealFilesBehindTagsAndJunk) {
  const struct {
    const char* fixture;
    Result result;
    SoundType type;
  } cases[] = {
      {"container-frames.mp3", Result::Ok, SoundType::Mpeg},
      {"container-junk-frames.mp3", Result::Ok, SoundType::Mpeg},
      {"container-two-id3.mp3", Result::Ok, SoundType::Mpeg},
      {"container-two-id3-junk.mp3", Result::Ok, SoundType::Mpeg},
      {"container-junk-xing.mp3", Result::Ok, SoundType::Mpeg},
      {"container-far-junk-frames.mp3", Result::Format, SoundType::Unknown},  // frames beyond 64 KiB
      {"container-huge-chunk.wav", Result::FileBad, SoundType::Unknown},
      {"container-huge-total.flac", Result::Ok, SoundType::Flac},
      {"container-huge-granule.ogg", Result::Ok, SoundType::OggVorbis},
  };
  for (const auto& c : cases) {
    const engine::ProbeResult fromFile = engine::probeFile(fixturePath(c.fixture));
    EXPECT_EQ(fromFile.result, c.result) << c.fixture;
    EXPECT_EQ(fromFile.type, c.type) << c.fixture;
    const engine::ProbeResult fromBytes = probeString(testing_support::readFile(fixturePath(c.fixture)));
    EXPECT_EQ(fromBytes.result, c.result) << c.fixture;
    EXPECT_EQ(fromBytes.type, c.type) << c.fixture;
  }
}

TEST(Probe, ARunOfFramesIsAnMp3AndStraySyncBytesAreNot) {
  const std::string noFF(2000, '\x5A');
  const std::string text = "Shopping list: eggs, milk \xFF\xFB\x90\x64 and bread.\n";
  std::string zerosWithOneHeader(64 * 1024, '\0');
  zerosWithOneHeader.replace(1000, 4, "\xFF\xFB\x90\x64");
  const struct {
    const char* what;
    std::string bytes;
    Result expected;
  } cases[] = {
      {"text holding a frame header", text, Result::Format},
      {"zeros holding a frame header", zerosWithOneHeader, Result::Format},
      {"two frames, then more bytes", frames(2) + noFF, Result::Format},
      {"one frame that ends the file", frames(1), Result::Format},
      {"two frames that end the file", frames(2), Result::Ok},
      {"two frames and an ID3v1 tag", frames(2) + "TAG" + std::string(125, ' '), Result::Ok},
      {"three frames, then more bytes", frames(3) + noFF, Result::Ok},
      {"junk, then frames", noFF + frames(3), Result::Ok},
      {"two ID3v2 tags, then frames", id3Tag(20) + id3Tag(30) + frames(3), Result::Ok},
      {"two ID3v2 tags, junk, then frames", id3Tag(20) + id3Tag(30) + noFF + frames(3), Result::Ok},
      {"frames starting just inside 64 KiB", std::string(64 * 1024 - 1, '\x5A') + frames(3), Result::Ok},
      {"frames starting past 64 KiB", std::string(64 * 1024, '\x5A') + frames(3), Result::Format},
      {"two ID3v2 tags and nothing else", id3Tag(20) + id3Tag(30), Result::FileBad},
      {"an ID3v2 tag cut off", id3Tag(100).substr(0, 50), Result::FileBad},
  };
  for (const auto& c : cases) {
    const engine::ProbeResult probe = probeString(c.bytes);
    EXPECT_EQ(probe.result, c.expected) << c.what;
    EXPECT_EQ(probe.type, c.expected == Result::Ok ? SoundType::Mpeg : SoundType::Unknown) << c.what;
  }
}

// Chunk sizes near 4 GiB once wrapped the 32-bit walk back onto itself.
TEST(Probe, WaveChunkWalkEndsOnAnySize) {
  const std::string data = "data" + le32(400) + std::string(400, '\0');
  const struct {
    const char* what;
    std::string bytes;
    Result expected;
  } cases[] = {
      {"plain", wave(data), Result::Ok},
      {"a chunk whose size wraps to 0", wave("LIST" + le32(0xFFFFFFF7) + std::string(64, 'x') + data), Result::FileBad},
      {"a chunk whose size wraps to 8", wave("LIST" + le32(0xFFFFFFFF) + std::string(64, 'x') + data), Result::FileBad},
      {"zeros where chunks should be", wave(std::string(64 * 1024, '\0') + data), Result::FileBad},
      {"a data chunk claiming 4 GiB", wave("data" + le32(0xFFFFFFFF) + std::string(400, '\0')), Result::Ok},
      {"no fmt before data", "RIFF" + le32(412) + "WAVE" + data, Result::FileBad},
  };
  for (const auto& c : cases) EXPECT_EQ(probeString(c.bytes).result, c.expected) << c.what;
}

TEST(ContainerLength, RealFilesBehindTagsAndJunk) {
  const auto exact = [](const char* fixture, SoundType type) {
    return engine::exactContainerLength(fixturePath(fixture), type).ms();
  };
  const std::int64_t frameMs = exact("container-frames.mp3", SoundType::Mpeg);
  EXPECT_NEAR(frameMs, 3000, 60);  // no Xing frame: the encoder's delay and padding count
  EXPECT_EQ(exact("container-junk-frames.mp3", SoundType::Mpeg), frameMs);
  EXPECT_EQ(exact("container-two-id3-junk.mp3", SoundType::Mpeg), frameMs);
  EXPECT_EQ(exact("container-two-id3.mp3", SoundType::Mpeg), 3000);  // the Xing frame behind both tags
  // Behind junk the encoder's delay and padding are played, so they count
  // (less than two frames); the Xing frame itself is never audio.
  EXPECT_GT(exact("container-junk-xing.mp3", SoundType::Mpeg), 3000);
  EXPECT_LT(exact("container-junk-xing.mp3", SoundType::Mpeg), 3000 + 2 * 1152 * 1000 / 44100);
  EXPECT_NEAR(engine::estimatedMpegLength(fixturePath("container-junk-frames.mp3")).ms(), frameMs, 30);
  EXPECT_EQ(engine::estimatedMpegLength(fixturePath("container-two-id3.mp3")).ms(), 3000);
  // Counts the files could not hold are unknown, not a wrapped or absurd number.
  EXPECT_EQ(exact("container-huge-total.flac", SoundType::Flac), -1);
  EXPECT_EQ(exact("container-huge-granule.ogg", SoundType::OggVorbis), -1);
  EXPECT_EQ(exact("container-huge-chunk.wav", SoundType::Wav), -1);
  EXPECT_EQ(exact("tone-523.flac", SoundType::Flac), 3000);
  EXPECT_EQ(exact("tone-698.ogg", SoundType::OggVorbis), 3000);
  EXPECT_NEAR(engine::estimatedAsfLength(fixturePath("tone-784.wma")).ms(), 3000, 60);
}

TEST(ContainerLength, WaveSizesAreCheckedAgainstTheFile) {
  const struct {
    const char* what;
    std::string bytes;
    std::int64_t samples;
  } cases[] = {
      {"plain", wave("data" + le32(400) + std::string(400, '\0')), 100},
      {"a data chunk claiming 4 GiB", wave("data" + le32(0xFFFFFFFF) + std::string(400, '\0')), 100},
      {"a chunk whose size wraps to 0", wave("LIST" + le32(0xFFFFFFF7) + "data" + le32(4) + "abcd"), -1},
      {"zeros where chunks should be", wave(std::string(64 * 1024, '\0') + "data" + le32(4) + "abcd"), -1},
      {"a sample rate of 2^32 - 1", wave("data" + le32(400) + std::string(400, '\0'), 0xFFFFFFFF), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(lengthOf(c.bytes, SoundType::Wav).samples, c.samples) << c.what;
}

TEST(ContainerLength, MillisecondsNeverWrap) {
  const struct {
    std::int64_t samples;
    int rate;
    std::int64_t ms;
  } cases[] = {
      {132300, 44100, 3000},
      {SampleLength::kMaxMs, 1000, SampleLength::kMaxMs},
      {SampleLength::kMaxMs + 1, 1000, -1},
      {std::int64_t(1) << 46, 44100, -1},  // once multiplied by 1000 in 64 bits, it wrapped to nonsense
      {INT64_MAX, 1, -1},
      {SampleLength::kMaxMs * 48, 48000, SampleLength::kMaxMs},
      {-1, 44100, -1},
      {1000, 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ((SampleLength{c.samples, c.rate}.ms()), c.ms) << c.samples << " at " << c.rate;
}

// ---- The further kinds: MP4 boxes, AIFF chunks, ADTS frames, WavPack and
// Monkey's Audio headers, built byte by byte.

std::string be32(std::uint32_t v) {
  return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}
std::string box(const char* type, const std::string& body) { return be32(std::uint32_t(8 + body.size())) + type + body; }
std::string fullBox(const char* type, const std::string& body) { return box(type, std::string(4, '\0') + body); }

// An MP4 of one AAC sound track at 44.1 kHz: `frames` packets of 1024
// samples, and an edit list starting at `editStart` lasting `editMs`
// (movie time scale 1000) unless editStart < 0.
std::string mp4(int frames, int editStart, std::uint32_t editMs, const char* codec = "mp4a",
                const char* handler = "soun") {
  const std::string entry = box(codec, std::string(6, '\0') + std::string("\x00\x01", 2) + std::string(8, '\0') +
                                           std::string("\x00\x02\x00\x10", 4) + std::string(4, '\0') + be32(44100u << 16));
  const std::string stbl = box("stbl", fullBox("stsd", be32(1) + entry) + fullBox("stts", be32(1) + be32(frames) + be32(1024)));
  const std::string mdia = box("mdia", fullBox("mdhd", be32(0) + be32(0) + be32(44100) + be32(frames * 1024) + be32(0)) +
                                           fullBox("hdlr", be32(0) + handler + std::string(12, '\0') + std::string(1, '\0')) +
                                           box("minf", stbl));
  std::string trak = mdia;
  if (editStart >= 0) trak = box("edts", fullBox("elst", be32(1) + be32(editMs) + be32(editStart) + be32(0x10000))) + trak;
  const std::string moov = box("moov", fullBox("mvhd", be32(0) + be32(0) + be32(1000) + be32(editMs) + std::string(80, '\0')) +
                                           box("trak", trak));
  return box("ftyp", std::string("M4A ") + be32(0)) + box("mdat", std::string(frames * 20, '\x21')) + moov;
}

TEST(Mp4, CodecAndLengthFromTheBoxes) {
  const struct {
    const char* what;
    std::string bytes;
    Result result;
    SoundType type;
    std::int64_t samples;
  } cases[] = {
      // 131 packets less the 1024 priming samples, up to the edit's 3000 ms.
      {"AAC with an edit list", mp4(131, 1024, 3000), Result::Ok, SoundType::Mp4Aac, 132300},
      {"an edit longer than the media", mp4(10, 1024, 3000), Result::Ok, SoundType::Mp4Aac, 9 * 1024},
      {"no edit list", mp4(10, -1, 0), Result::Ok, SoundType::Mp4Aac, 10 * 1024},
      // Fragmented: the movie's table is empty, the fragments are not read.
      {"an empty sample table", mp4(0, 1024, 3000), Result::Ok, SoundType::Mp4Aac, -1},
      {"ALAC", mp4(10, 0, 100, "alac"), Result::Ok, SoundType::Mp4Alac, 4410},
      {"another codec", mp4(10, 0, 100, "ac-3"), Result::Format, SoundType::Unknown, 0},
      {"video only", mp4(10, 0, 100, "avc1", "vide"), Result::NoAudio, SoundType::Unknown, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const engine::ProbeResult probe = probeString(c.bytes);
    EXPECT_EQ(probe.result, c.result);
    EXPECT_EQ(probe.type, c.type);
    if (c.result == Result::Ok) {
      EXPECT_EQ(lengthOf(c.bytes, c.type).samples, c.samples);
    }
  }
}

// A file cut before its movie box (encoders write it last) and boxes whose
// sizes do not fit are damage, found without reading past the file.
TEST(Mp4, DamagedBoxesAreFileBad) {
  const std::string whole = mp4(130, 1024, 3000);
  std::string broken = whole;
  const std::size_t trak = broken.find("trak") - 4;
  broken.replace(trak, 4, be32(0x7FFFFFF0));  // a track larger than its movie
  std::string huge = whole;
  huge.replace(huge.find("mdat") - 4, 4, be32(1));  // a 64-bit size of 2^64 - 1 follows
  huge.insert(huge.find("mdat") + 4, std::string(8, '\xFF'));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut inside the media data", whole.substr(0, whole.size() / 2)},
      {"cut inside the movie box", whole.substr(0, whole.size() - 40)},
      {"a track larger than its movie", broken},
      {"a media box of 2^64 - 1 bytes", huge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(probeString(c.bytes).result, Result::FileBad);
    EXPECT_EQ(lengthOf(c.bytes, SoundType::Mp4Aac).samples, -1);
  }
}

// AIFF: 16-bit stereo at 44.1 kHz (80-bit 0x400EAC44...) with `frames` in
// COMM and `bytes` of samples in SSND.
std::string aiff(std::uint32_t frames, std::size_t bytes, std::uint32_t ssndSize) {
  const std::string comm = "COMM" + be32(18) + std::string("\x00\x02", 2) + be32(frames) + std::string("\x00\x10", 2) +
                           std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
  const std::string ssnd = "SSND" + be32(ssndSize) + std::string(8, '\0') + std::string(bytes, '\x01');
  const std::string body = "AIFF" + comm + ssnd;
  return "FORM" + be32(std::uint32_t(body.size())) + body;
}

TEST(Aiff, FramesAreWhatTheFileHolds) {
  const struct {
    const char* what;
    std::string bytes;
    Result result;
    std::int64_t samples;
  } cases[] = {
      {"plain", aiff(100, 400, 408), Result::Ok, 100},
      {"COMM claiming more than SSND holds", aiff(1000000, 400, 408), Result::Ok, 100},
      {"SSND claiming 4 GiB", aiff(100, 400, 0xFFFFFFFF), Result::Ok, 100},
      {"no samples", aiff(100, 0, 8), Result::NoAudio, 0},
      {"cut inside COMM", aiff(100, 400, 408).substr(0, 30), Result::FileBad, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(probeString(c.bytes).result, c.result);
    const SampleLength length = lengthOf(c.bytes, SoundType::Aiff);
    if (c.samples >= 0) {
      EXPECT_EQ(length.sampleRate, 44100);
    }
    if (c.result == Result::Ok) {
      EXPECT_EQ(length.samples, c.samples);
    }
  }
}

// ADTS sync (layer 0) is never MP3's, nor MP3's sync ADTS.
TEST(Probe, AdtsFramesAreAacNotMp3) {
  // AAC LC, 44.1 kHz, stereo, no CRC, 100-byte frames.
  const std::string adts = std::string("\xFF\xF1\x50\x80\x0C\x9F\xFC", 7) + std::string(93, '\0');
  std::string three;
  for (int i = 0; i < 3; ++i) three += adts;
  EXPECT_EQ(probeString(three).type, SoundType::Aac);
  EXPECT_EQ(probeString(id3Tag(20) + three).type, SoundType::Aac);
  EXPECT_EQ(probeString(adts + adts).type, SoundType::Aac);  // two frames that end the file
  EXPECT_EQ(probeString(adts).result, Result::Format);       // one lone frame is no stream
  EXPECT_EQ(probeString(frames(3)).type, SoundType::Mpeg);
  std::string broken = three;
  broken[100] = '\0';  // the second frame's sync is gone
  EXPECT_EQ(probeString(broken).result, Result::Format);
}

TEST(ContainerLength, WavPackAndApeHeaders) {
  // WavPack 4 block: 44.1 kHz (rate index 9 in bits 23-26 of the flags).
  const auto wavpack = [](std::uint32_t total, std::uint32_t rateIndex) {
    return "wvpk" + le32(24) + std::string("\x10\x04\x00\x00", 4) + le32(total) + le32(0) + le32(4410) +
           le32(rateIndex << 23) + le32(0) + std::string(64, '\0');
  };
  EXPECT_EQ(lengthOf(wavpack(132300, 9), SoundType::WavPack).samples, 132300);
  EXPECT_EQ(lengthOf(wavpack(0xFFFFFFFF, 9), SoundType::WavPack).samples, -1);  // unknown: counted by decoding
  EXPECT_EQ(lengthOf(wavpack(132300, 15), SoundType::WavPack).samples, -1);     // rate in the metadata
  // Monkey's Audio 3.99: a 52-byte descriptor, then the header.
  const auto ape = [](std::uint32_t frames, std::uint32_t finalBlocks) {
    const std::string descriptor = "MAC " + std::string("\x96\x0F\x00\x00", 4) + le32(52) + le32(24) + std::string(36, '\0');
    const std::string header = std::string(4, '\0') + le32(73728) + le32(finalBlocks) + le32(frames) +
                               std::string("\x10\x00\x02\x00", 4) + le32(44100);
    return descriptor + header + std::string(4096, '\0');
  };
  EXPECT_EQ(probeString(ape(2, 58572)).type, SoundType::Ape);
  EXPECT_EQ(lengthOf(ape(2, 58572), SoundType::Ape).samples, 73728 + 58572);
  EXPECT_EQ(lengthOf(ape(0, 0), SoundType::Ape).samples, -1);
  EXPECT_EQ(lengthOf(ape(2, 80000), SoundType::Ape).samples, -1);  // a last frame longer than a frame
  EXPECT_EQ(lengthOf(ape(0xFFFFFFFF, 1), SoundType::Ape).samples, -1);  // more than the file could hold
  std::string wide = ape(0xF1EC1D65, 1);  // frames x block size beyond 64 bits (found by fuzzing)
  wide.replace(52 + 4, 4, le32(0xC0A8C07F));
  EXPECT_EQ(lengthOf(wide, SoundType::Ape).samples, -1);
}

}  // namespace
