// Reading length and title from Standard MIDI Files built byte by byte.

#include "MidiBytes.h"

#include "audio/engine/decoders/MidiFileParser.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace decoder_test;

namespace {

bool parse(const std::string& smf, engine::MidiFileInfo& info) {
  // The reinterpret_cast only changes the pointer type. The parser reads the same bytes that the
  // string holds.
  return engine::parseMidiFile(reinterpret_cast<const std::uint8_t*>(smf.data()), smf.size(), info);
}

// A note-on on channel 0, key 60, velocity 100. It also sets running status for bare data bytes
// that follow.
const std::string kNote = bytes({0x90, 60, 100});

TEST(MidiFileParser, LengthFollowsTheTempoMap) {
  struct Case {
    const char* name;
    std::string smf;
    double seconds;
  };
  // With no tempo event, 500000 µs per quarter applies: 960 ticks at 480 per quarter is 2
  // quarters, or 1.0 s. For the mid-song change at division 100, 200 ticks at 1 s per quarter
  // gives 2 s, then 400 ticks at 0.25 s gives 1 s. For the SMPTE 29.97 case, 0xE302 gives 59.94
  // ticks per second, so 5994 ticks is 100 s. In the sysex case, three 240-tick steps at 0.25 s
  // each give 0.75 s. bytes({60, 0}) and bytes({6}) rely on running status.
  const Case cases[] = {
      {"no tempo event: 120 bpm",
       headerChunk(0, 1, 480) + trackChunk(varLen(0) + kNote + endOfTrack(960)), 1.0},
      {"tempo change mid-song",
       headerChunk(0, 1, 100) +
           trackChunk(tempoEvent(0, 1000000) + tempoEvent(200, 250000) + endOfTrack(400)),
       2.0 + 1.0},
      {"tempo map in the first track applies to the second",
       headerChunk(1, 2, 96) + trackChunk(tempoEvent(0, 2000000) + endOfTrack()) +
           trackChunk(varLen(0) + kNote + varLen(192) + bytes({60, 0}) + endOfTrack()),
       4.0},
      {"tempo change in a later track applies to all",
       headerChunk(1, 2, 96) + trackChunk(varLen(0) + kNote + endOfTrack(192)) +
           trackChunk(tempoEvent(96, 250000) + endOfTrack()),
       0.5 + 0.25},
      {"longest track decides",
       headerChunk(1, 2, 480) + trackChunk(endOfTrack(480)) + trackChunk(endOfTrack(1440)), 1.5},
      {"SMPTE 25 fps x 40 ticks ignores tempo",
       headerChunk(0, 1, 0xE728) + trackChunk(tempoEvent(0, 1000000) + endOfTrack(2000)), 2.0},
      {"SMPTE 29.97 fps",
       headerChunk(0, 1, 0xE302) + trackChunk(endOfTrack(5994)), 100.0},
      {"sysex and running status are stepped over",
       headerChunk(0, 1, 480) +
           trackChunk(varLen(0) + bytes({0xF0, 3, 0x7E, 0x7F, 0xF7}) + varLen(0) + kNote +
                      varLen(240) + bytes({60, 0}) + varLen(240) + bytes({0xC0, 5}) +
                      varLen(240) + bytes({6}) + endOfTrack()),
       0.75},
      {"bytes after the end of track are ignored",
       headerChunk(0, 1, 480) + trackChunk(endOfTrack(480) + "junk"), 0.5},
      {"unknown chunks are skipped",
       headerChunk(0, 1, 480) + "XFIH" + bigEndian(3, 4) + "abc" + trackChunk(endOfTrack(480)),
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::MidiFileInfo info;
    ASSERT_TRUE(parse(c.smf, info));
    // lastEventSeconds is the time of the latest event over all tracks, as the longest-track case
    // shows: 1440 / 480 * 0.5 s = 1.5 s.
    EXPECT_NEAR(info.lastEventSeconds, c.seconds, 1e-9);
  }
}

TEST(MidiTempoMap, FindsTheTickAtOrBeforeATime) {
  // 120 bpm, then 60 bpm from tick 960 (1 s); two changes at one tick: the later wins.
  const auto map = engine::MidiTempoMap::metrical(480, {{960, 2000000}, {960, 1000000}});
  const std::pair<double, std::int64_t> cases[] = {
      {-1.0, 0}, {0.0, 0}, {0.999, 959}, {1.0, 960}, {1.5, 1200}, {3.0, 1920}};
  for (const auto& [seconds, tick] : cases) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(map.lastTickAtOrBefore(seconds), tick);
    // The tick returned must never fall after the time asked for. A negative time is compared as
    // 0, since the result is tick 0.
    EXPECT_LE(map.secondsAt(tick), std::max(seconds, 0.0));
  }
  EXPECT_DOUBLE_EQ(map.secondsAt(1200), 1.5);
  // The smpte argument is ticks per second, so tick 2500 at 1000 per second is 2.5 s.
  EXPECT_DOUBLE_EQ(engine::MidiTempoMap::smpte(1000.0).secondsAt(2500), 2.5);
}

TEST(MidiFileParser, TitleIsTheFirstTrackNameOfTheFirstTrack) {
  struct Case {
    const char* name;
    std::string smf;
    std::string title;
  };
  const auto named = [](const std::string& first, const std::string& second) {
    return headerChunk(1, 2, 480) + trackChunk(first + endOfTrack()) +
           trackChunk(second + endOfTrack());
  };
  const Case cases[] = {
      {"first name wins",
       named(metaEvent(0, 0x03, "Song") + metaEvent(0, 0x03, "Later"), metaEvent(0, 0x03, "Piano")),
       "Song"},
      {"other tracks' names are not titles", named("", metaEvent(0, 0x03, "Piano")), ""},
      {"other text events are not titles", named(metaEvent(0, 0x01, "Comment"), ""), ""},
      {"padding is trimmed", named(metaEvent(0, 0x03, std::string("Song  \0\0", 8)), ""), "Song"},
      {"UTF-8 stays", named(metaEvent(0, 0x03, "Caf\xC3\xA9"), ""), "Caf\xC3\xA9"},
      {"Windows-1252 becomes UTF-8", named(metaEvent(0, 0x03, "Caf\xE9 \x80"), ""),
       "Caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::MidiFileInfo info;
    ASSERT_TRUE(parse(c.smf, info));
    EXPECT_EQ(info.title, c.title);
  }
}

TEST(MidiFileParser, RejectsFilesThatAreNotCompleteMidi) {
  const std::string good = headerChunk(1, 2, 480) + trackChunk(endOfTrack(480)) +
                           trackChunk(varLen(0) + kNote + varLen(480) + bytes({60, 0}) + endOfTrack());
  struct Case {
    const char* name;
    std::string smf;
  };
  // A header length below 6 is refused. An SMPTE rate byte of 0xE9, i.e. 23 fps, is not one of the
  // SMF rates 24, 25, 29.97 and 30. The meta event declares 0x40 = 64 bytes but the track holds 3.
  // A delta time is limited to four bytes. 0xF8 is a real-time status, which has no place in a
  // file.
  const Case cases[] = {
      {"empty", ""},
      {"not MIDI", "RIFF\x10\0\0\0WAVEfmt "},
      {"header cut short", good.substr(0, 10)},
      {"header length below 6", "MThd" + bigEndian(4, 4) + bigEndian(0, 2) + bigEndian(1, 2)},
      {"format 3", headerChunk(3, 1, 480) + trackChunk(endOfTrack())},
      {"no tracks", headerChunk(1, 0, 480)},
      {"division 0", headerChunk(0, 1, 0) + trackChunk(endOfTrack())},
      {"SMPTE rate 23", headerChunk(0, 1, 0xE904) + trackChunk(endOfTrack())},
      {"a declared track is missing", good.substr(0, good.size() - 20)},
      {"track runs past the end of the file", good.substr(0, good.size() - 3)},
      {"event cut inside the track",
       headerChunk(0, 1, 480) + trackChunk(varLen(0) + bytes({0x90, 60}))},
      {"meta length past the track",
       headerChunk(0, 1, 480) + trackChunk(varLen(0) + bytes({0xFF, 0x03, 0x40}) + "abc")},
      {"data byte without running status",
       headerChunk(0, 1, 480) + trackChunk(varLen(0) + bytes({60, 100}) + endOfTrack())},
      {"running status does not survive a meta event",
       headerChunk(0, 1, 480) +
           trackChunk(varLen(0) + kNote + metaEvent(0, 0x01, "x") + varLen(0) + bytes({60, 0}) +
                      endOfTrack())},
      {"five-byte delta time",
       headerChunk(0, 1, 480) + trackChunk(bytes({0x81, 0x81, 0x81, 0x81, 0x01}) + endOfTrack())},
      {"real-time status byte", headerChunk(0, 1, 480) + trackChunk(varLen(0) + bytes({0xF8}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::MidiFileInfo info;
    EXPECT_FALSE(parse(c.smf, info));
  }
}

}  // namespace
