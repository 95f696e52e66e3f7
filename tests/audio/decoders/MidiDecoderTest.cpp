// The MIDI decoder against the generated files (scripts/fixtures/gen-midi),
// rendered with the system's General MIDI SoundFont.

#include "MidiBytes.h"
#include "SignalAnalysis.h"
#include "TestSupport.h"

#include "audio/engine/decoders/Decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

using decoder_test::decodeAll;
using decoder_test::decodeFrames;
using decoder_test::dominantFrequency;
using testing_support::fixturePath;
using testing_support::makeTempFolder;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Every expected length is the time of the last event plus this tail.
constexpr std::int64_t kTailMs = 500;  // release tail after the last event

std::unique_ptr<engine::Decoder> openMidi(const std::string& path) {
  // error starts as Internal, so the check below fails unless the open itself sets None.
  engine::OpenError error = engine::OpenError::Internal;
  std::string text;
  auto decoder = engine::openMidiDecoder(path, error, text);
  // EXPECT rather than ASSERT lets the caller see the null pointer and stop on its own
  // ASSERT_TRUE.
  EXPECT_TRUE(decoder) << path << ": " << text;
  EXPECT_EQ(error, engine::OpenError::None);
  return decoder;
}

struct Note {
  double fromSeconds, toSeconds;
  double frequency;
};

struct MidiCase {
  const char* file;
  std::int64_t lengthMs;
  const char* title;
  std::vector<Note> notes;
};

// The note windows sit inside each note's span. The second note of tone.mid is checked at a
// different pitch from the first, so a tempo error would show as the wrong pitch in the window.
const MidiCase kFiles[] = {
    // 4 s of events: 2 s at 120 bpm, then 60 bpm.
    {"tone.mid", 4000 + kTailMs, "Fixture MIDI Tone", {{0.5, 1.5, 440.0}, {2.5, 3.5, 659.3}}},
    {"tone-format0.mid", 3000 + kTailMs, "Fixture Format 0", {{0.5, 2.5, 440.0}}},
};

class MidiFixture : public ::testing::TestWithParam<MidiCase> {};

TEST_P(MidiFixture, PlaysItsNotesForItsLength) {
  const MidiCase& c = GetParam();
  auto decoder = openMidi(fixturePath(c.file));
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->lengthMs(), c.lengthMs);
  EXPECT_EQ(decoder->title(), c.title);
  const int rate = decoder->sampleRate();

  const std::vector<float> pcm = decodeAll(*decoder);
  // The PCM is interleaved stereo, so there are size / 2 frames. The count must equal lengthMs *
  // rate / 1000, e.g. 4500 ms at a rate of 48000 gives 216000 frames.
  EXPECT_EQ(static_cast<std::int64_t>(pcm.size() / 2), c.lengthMs * rate / 1000);
  for (const Note& note : c.notes) {
    SCOPED_TRACE(testing::Message() << "note at " << note.fromSeconds << " s");
    const auto first = static_cast<std::int64_t>(note.fromSeconds * rate);
    const auto count = static_cast<std::int64_t>((note.toSeconds - note.fromSeconds) * rate);
    EXPECT_GT(decoder_test::rms(pcm, first, count), 0.005);
    // The pitch must be within 1.5% of the note, e.g. ±6.6 Hz around 440.
    EXPECT_NEAR(dominantFrequency(pcm, rate, first, count), note.frequency, note.frequency * 0.015);
  }
  float block[2 * 64];
  // After decodeAll has drained the decoder, one more decode must yield 0 frames.
  EXPECT_EQ(decoder->decode(block, 64), 0);
}

TEST_P(MidiFixture, SeekLandsOnTheExactFrame) {
  const MidiCase& c = GetParam();
  auto reference = openMidi(fixturePath(c.file));
  auto seeking = openMidi(fixturePath(c.file));
  ASSERT_TRUE(reference && seeking);
  // Every target plus this window stays within total. The release-tail step ends exactly on the
  // last frame.
  const std::int64_t window = 4800;
  const std::vector<float> whole = decodeAll(*reference);
  const std::int64_t total = static_cast<std::int64_t>(whole.size() / 2);

  struct Step {
    std::int64_t decodeFirst;
    std::int64_t target;
  };
  const Step steps[] = {
      {0, 96000 + 777},     // forward into the middle of a sounding note
      {100, 100 + 3},       // a tiny hop
      {total, 50001},       // backward, after reaching the end
      {1000, 0},            // back to the start
      {0, total - window},  // the release tail
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << c.file << " seek to " << step.target);
    // Decoding some frames first leaves the decoder at a different position before each seek,
    // including at the very end for the backward step.
    decodeFrames(*seeking, step.decodeFirst);
    ASSERT_TRUE(seeking->seek(step.target));
    const std::vector<float> got = decodeFrames(*seeking, window);
    // Offsets are doubled because each frame holds two samples. The comparison is exact, so a seek
    // must give bit-identical audio, not just audio that sounds alike.
    const std::vector<float> expected(whole.begin() + 2 * step.target,
                                      whole.begin() + 2 * (step.target + window));
    EXPECT_EQ(got, expected);
  }
  // Seeking to total, the frame after the last, must be accepted and yield no frames. One past
  // that, or any negative frame, must be refused.
  ASSERT_TRUE(seeking->seek(total));
  float block[2 * 16];
  EXPECT_EQ(seeking->decode(block, 16), 0);
  EXPECT_FALSE(seeking->seek(total + 1));
  EXPECT_FALSE(seeking->seek(-1));
}

INSTANTIATE_TEST_SUITE_P(Midi, MidiFixture, ::testing::ValuesIn(kFiles), [](const auto& info) {
  // Names the instances by position in kFiles, so adding a third file would give it the name
  // format0 as well.
  return info.index == 0 ? std::string("format1") : std::string("format0");
});

// Decoders share the SoundFont but nothing that changes what they play.
TEST(MidiDecoder, InterleavedDecodersPlayIndependently) {
  auto first = openMidi(fixturePath("tone.mid"));
  auto second = openMidi(fixturePath("tone.mid"));
  ASSERT_TRUE(first && second);
  for (int block = 0; block < 20; ++block) {
    // Each pair of 2000-frame blocks must be identical across 20 blocks. Any state shared between
    // the two decoders would make them drift apart.
    EXPECT_EQ(decodeFrames(*first, 2000), decodeFrames(*second, 2000)) << "block " << block;
  }
}

// 17 s: short flute notes every two beats, 120 bpm until 8 s, then 90 bpm
// (notes at 0, 1, ... 7, 8, 9.33, 10.67, 12, 13.33, 14.67, 16 s). A low
// note is held from the start to 6 s.
std::string longMidiFile() {
  using namespace decoder_test;
  // std::map keeps the ticks sorted, so the loop below can write deltas as differences between
  // consecutive ticks. At 480 ticks per quarter and 120 bpm, 960 ticks is 1 s. Tick 5760 releases
  // the held note at 6 s.
  std::map<int, std::string> events;  // tick -> events at that tick
  events[0] += bytes({0xC0, 73}) + bytes({0x90, 64, 100});
  events[5760] += bytes({0x80, 64, 0});
  for (int i = 0; i < 15; ++i) {
    // Pitches cycle through 69, 73, 77. Each note-off comes 120 ticks later, 0.125 s at 120 bpm.
    const int pitch = 69 + (i % 3) * 4;
    events[960 * i] += bytes({0x90, pitch, 100});
    events[960 * i + 120] += bytes({0x80, pitch, 0});
  }
  std::string notes;
  int previous = 0;
  for (const auto& [tick, data] : events) {
    // Several events at one tick: the first carries the delta, the rest 0.
    for (std::size_t at = 0; at < data.size(); at += data[at] == static_cast<char>(0xC0) ? 2 : 3) {
      notes += varLen(at == 0 ? tick - previous : 0) +
               data.substr(at, data[at] == static_cast<char>(0xC0) ? 2 : 3);
    }
    previous = tick;
  }
  // The first track names the song and holds the tempo map. 666667 µs per quarter is 90 bpm from
  // tick 7680 (8 s). Its end comes 6480 ticks later: 8 s + 13.5 quarters * 0.666667 s = 17 s. The
  // last note, at tick 13440, falls at 8 + 12 * 0.666667 = 16 s.
  return headerChunk(1, 2, 480) +
         trackChunk(metaEvent(0, 0x03, "Long") + tempoEvent(0, 500000) + tempoEvent(7680, 666667) +
                    endOfTrack(6480)) +
         trackChunk(notes + endOfTrack());
}

/// First frame from `from` on whose level rises above `threshold`.
std::int64_t onsetAfter(const std::vector<float>& pcm, std::int64_t from, float threshold) {
  for (std::int64_t i = from; i < static_cast<std::int64_t>(pcm.size() / 2); ++i) {
    // Sums the absolute left and right samples of the frame. Returns -1 when no frame from `from`
    // on passes the threshold.
    if (std::fabs(pcm[2 * i]) + std::fabs(pcm[2 * i + 1]) > threshold) return i;
  }
  return -1;
}

// Far jumps skip to a tick ahead of the target instead of rendering all the
// way: the timeline must still be exact (the next note starts where an
// uninterrupted decode has it) and nothing from before the jump may hang on.
TEST(MidiDecoder, FarSeekKeepsTheTimeline) {
  const std::string path = makeTempFolder("long") + "/long.mid";
  ASSERT_TRUE(writeFile(path, longMidiFile()));
  auto reference = openMidi(path);
  auto seeking = openMidi(path);
  ASSERT_TRUE(reference && seeking);
  const int rate = reference->sampleRate();
  EXPECT_EQ(reference->lengthMs(), 17000 + kTailMs);
  const std::vector<float> whole = decodeAll(*reference);

  // Each target falls between notes, and the next note starts within the 1.5 s read. After 12.3
  // the next note is at 13.33, after 9.5 at 10.67, and after 15.5 at 16.
  for (const double target : {12.3, 9.5, 15.5}) {
    SCOPED_TRACE(testing::Message() << "seek to " << target << " s");
    const auto frame = static_cast<std::int64_t>(target * rate);
    ASSERT_TRUE(seeking->seek(frame));
    const std::vector<float> got = decodeFrames(*seeking, rate * 3 / 2);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(2 * rate * 3 / 2));
    // Between notes: quiet in both (only release and reverb tails).
    const double quietUntil = 0.3;
    const auto quiet = static_cast<std::int64_t>(quietUntil * rate);
    const std::int64_t expectedOnset = onsetAfter(whole, frame + quiet, 0.02f) - frame;
    // Guards the test itself: the next onset must come after the quiet stretch, or the two checks
    // below would compare the wrong parts.
    ASSERT_GT(expectedOnset, quiet);
    // The quiet stretch may carry at most 1.5 times the uninterrupted level plus a small floor, so
    // a note left sounding from before the jump fails here.
    EXPECT_LT(decoder_test::rms(got, 0, quiet), decoder_test::rms(whole, frame, quiet) * 1.5 + 1e-3);
    // The onset must land within 128 frames of where the uninterrupted decode has it.
    EXPECT_NEAR(onsetAfter(got, quiet, 0.02f), expectedOnset, 128);
  }
}

// FluidSynth's player takes only ticks per quarter note; SMPTE files must
// still play on their own clock, where tempo events mean nothing.
TEST(MidiDecoder, SmpteFilesPlayOnTheirOwnClock) {
  using namespace decoder_test;
  struct Case {
    const char* name;
    int division;
    std::uint32_t noteOn, noteOff, end;  // ticks
    double onSeconds, offSeconds, endSeconds;
  };
  // The high byte of the division is minus the frame rate and the low byte is ticks per frame.
  // 0xE728 gives 25 * 40 = 1000 ticks per second, so tick 1000 is 1.0 s. 0xE304 gives 29.97 * 4 =
  // 119.88 ticks per second, so tick 120 is about 1.001 s and tick 300 is about 2.5025 s.
  const Case cases[] = {
      {"25 fps x 40", 0xE728, 1000, 2000, 2500, 1.0, 2.0, 2.5},
      {"29.97 fps x 4", 0xE304, 120, 240, 300, 1.001, 2.002, 2.5025},
  };
  const std::string folder = makeTempFolder("smpte");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/smpte.mid";
    // The 250000 µs tempo event would move every time if it were honoured, so the expected times
    // only hold if it is ignored.
    ASSERT_TRUE(writeFile(path, headerChunk(0, 1, c.division) +
                                    trackChunk(tempoEvent(0, 250000) + varLen(0) + bytes({0xC0, 73}) +
                                               varLen(c.noteOn) + bytes({0x90, 69, 100}) +
                                               varLen(c.noteOff - c.noteOn) + bytes({0x80, 69, 0}) +
                                               endOfTrack(c.end - c.noteOff))));
    auto decoder = openMidi(path);
    ASSERT_TRUE(decoder);
    const int rate = decoder->sampleRate();
    EXPECT_NEAR(decoder->lengthMs(), c.endSeconds * 1000 + kTailMs, 1);
    const std::vector<float> pcm = decodeAll(*decoder);
    const auto on = static_cast<std::int64_t>(c.onSeconds * rate);
    // The flute takes a few tens of milliseconds to speak.
    EXPECT_GE(onsetAfter(pcm, 0, 0.02f), on);
    // The onset may come no earlier than the note-on and at most rate / 16 frames (62.5 ms) later.
    EXPECT_LT(onsetAfter(pcm, 0, 0.02f), on + rate / 16);
    const auto held = static_cast<std::int64_t>((c.offSeconds - c.onSeconds) * rate) / 2;
    // held is half the note's length, and the window starts a quarter of the way in. This measures
    // the middle half of the note, away from attack and release.
    EXPECT_NEAR(dominantFrequency(pcm, rate, on + held / 2, held), 440.0, 440.0 * 0.015);
  }
}

class SoundFontOverride {
 public:
  // The last argument 1 overwrites any value already set. The destructor unsets the variable, so
  // each loop iteration, and the test after the loop, starts without it.
  explicit SoundFontOverride(const std::string& path) { setenv("TARNWICK_SOUNDFONT", path.c_str(), 1); }
  ~SoundFontOverride() { unsetenv("TARNWICK_SOUNDFONT"); }
};

TEST(MidiDecoder, UnusableSoundFontIsAResourceErrorNamingTheFile) {
  const std::string notASoundFont = makeTempFolder("sf") + "/broken.sf2";
  // 4096 bytes of 'x' form a file that exists but cannot be loaded as a SoundFont. The path above
  // it is one that does not exist.
  ASSERT_TRUE(writeFile(notASoundFont, std::string(4096, 'x')));
  for (const std::string& path : {std::string("/nonexistent"), notASoundFont}) {
    SCOPED_TRACE(path);
    SoundFontOverride override(path);
    EXPECT_EQ(engine::soundFontPath(), path);
    engine::OpenError error = engine::OpenError::None;
    std::string text;
    EXPECT_EQ(engine::openMidiDecoder(fixturePath("tone.mid"), error, text), nullptr);
    EXPECT_EQ(error, engine::OpenError::Resource);
    // The error text must name the failing path, so a user can tell which file was at fault.
    EXPECT_NE(text.find(path), std::string::npos) << text;
  }
  // With the variable unset again, the built-in default path returns and opening must work once
  // more.
  EXPECT_EQ(engine::soundFontPath(), "/usr/share/sounds/sf2/default-GM.sf2");
  EXPECT_TRUE(openMidi(fixturePath("tone.mid")));
}

TEST(MidiDecoder, RejectsWhatIsNotAMidiFile) {
  const std::string folder = makeTempFolder("midi");
  // A fixed seed makes the garbage the same bytes on every run.
  std::mt19937 random(11);
  std::string garbage(5000, '\0');
  for (char& ch : garbage) ch = static_cast<char>(random());
  const std::string midi = readFile(fixturePath("tone.mid"));
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty.mid", ""},
      {"garbage.mid", garbage},
      {"garbage-after-header.mid", midi.substr(0, 14) + garbage},
      {"header-only.mid", midi.substr(0, 14)},
      {"cut-in-first-track.mid", midi.substr(0, 30)},
      {"cut-in-last-track.mid", midi.substr(0, midi.size() - 5)},
      {"module.mid", readFile(fixturePath("tone.mod"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    ASSERT_TRUE(writeFile(path, c.content));
    engine::OpenError error = engine::OpenError::None;
    std::string text;
    EXPECT_EQ(engine::openMidiDecoder(path, error, text), nullptr);
    // Each unreadable file must give Format. Only the missing path below gives FileNotFound.
    EXPECT_EQ(error, engine::OpenError::Format);
  }
  engine::OpenError error = engine::OpenError::None;
  std::string text;
  EXPECT_EQ(engine::openMidiDecoder(folder + "/missing.mid", error, text), nullptr);
  EXPECT_EQ(error, engine::OpenError::FileNotFound);
}

}  // namespace
