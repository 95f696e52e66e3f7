// TagReader through the real engine: fixtures opened open-only, as the
// library scanner opens them (tags written by scripts/fixtures/gen-tags).

#include "audio/tags/TagReader.h"

#include "audio/engine/Engine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing_support::fixturePath;

namespace {

std::string utf8(const FX::FXString& s) { return std::string(s.text(), std::size_t(s.length())); }

class TagReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(engine::System::create(system_), engine::Result::Ok);
    ASSERT_EQ(system_->setOutput(engine::OutputType::NoSound), engine::Result::Ok);
    ASSERT_EQ(system_->init(4), engine::Result::Ok);
  }
  static void TearDownTestSuite() { system_.reset(); }

  // An open-only sound, released when the holder goes.
  struct OpenSound {
    engine::Sound* sound = nullptr;
    ~OpenSound() {
      if (sound) sound->release();
    }
  };

  void open(const std::string& path, OpenSound& holder) {
    const std::uint32_t scanMode = engine::mode::LoopOff | engine::mode::TwoD | engine::mode::Software |
                                   engine::mode::Stream | engine::mode::OpenOnly;
    ASSERT_EQ(system_->createStream(path, scanMode, holder.sound), engine::Result::Ok) << path;
  }

  TrackTags read(const std::string& fixture) {
    OpenSound holder;
    open(fixturePath(fixture), holder);
    return holder.sound ? reader_.readTrackInfo(fixturePath(fixture).c_str(), holder.sound) : TrackTags();
  }

  std::string displayTitle(const std::string& path) {
    OpenSound holder;
    open(path, holder);
    return holder.sound ? utf8(reader_.displayTitle(path.c_str(), holder.sound)) : std::string();
  }

  static std::unique_ptr<engine::System> system_;
  TagReader reader_;
};

std::unique_ptr<engine::System> TagReaderTest::system_;

TEST_F(TagReaderTest, ReadsTagsOfEveryKindAndEncoding) {
  const struct {
    const char* fixture;
    const char* type;
    const char* artist;
    const char* title;
    const char* genre;
    const char* album;
  } cases[] = {
      // UTF-16 with BOM, UTF-16BE, UTF-8 and Latin-1 frames; "(17)Rock" decoded.
      {"tags-v24-encodings.mp3", "MP3", "Ärtist", "Título ☃", "Rock Rock", "Albüm ♫"},
      // Latin-1 text that is not UTF-8 is read as Windows-1252; TXXX:ARTIST is not the artist.
      {"tags-v23-latin1.mp3", "MP3", "Björk", "Café", "Metal Black Metal", ""},
      {"tags-tit2-and-title.mp3", "MP3", "V1 Artist", "V2 Title", "Rock", ""},
      {"tags-id3v1-only.mp3", "MP3", "Old Artist", "Café V1", "Rock", "Old Album"},
      // v2.2 frames, a big-endian byte-order mark, "(RX)".
      {"tags-v22.mp3", "MP3", "Artist 22", "Two Two", "Remix", "Album 22"},
      // A blank UTF-16 TPE1 counts as absent: the ID3v1 artist follows.
      {"tags-blank-utf16-artist.mp3", "MP3", "Fallback Artist", "Title", "", ""},
      // A blank 8-bit TPE1 is not converted, so it ends the search: no artist.
      {"tags-blank-latin1-artist.mp3", "MP3", "", "Title", "", ""},
      // Vorbis names in any letter case; no genre decoding outside MP3.
      {"tags-mixed-case.flac", "FLAC", "Vorbis Artist", "Vorbis Title ✓", "(17)Rock", "Vorbis Album"},
      {"tags-mixed-case.ogg", "OGG", "Vorbis Artist", "Vorbis Title ✓", "(17)Rock", "Vorbis Album"},
      // An empty AUTHOR gives way to WM/AlbumArtist.
      {"tags-empty-author.wma", "WMA", "WMA Album Artist", "WMA Title", "Jazz", "WMA Album"},
      {"tone-784.wma", "WMA", "Fixture Artist", "Tone 784 Hz", "Electronic", "Fixture Album"},
      {"tone-587.mp3", "MP3", "Fixture Artist", "Tone 587 Hz", "Electronic", "Fixture Album"},
      // No tags: the title is the file name without its extension.
      {"tags-none.mp3", "MP3", "", "tags-none", "", ""},
      // The further kinds (scripts/fixtures/gen-formats): Vorbis comments,
      // MP4 items, APEv2 items, ID3 in front of raw AAC and in AIFF's chunk.
      {"format-opus.opus", "OPUS", "Fixture Artist", "Tone 392 Hz", "Electronic", "Fixture Album"},
      {"format-flac.oga", "OGA", "Fixture Artist", "Tone 415 Hz", "Electronic", "Fixture Album"},
      {"format-aac.m4a", "AAC", "Fixture Artist", "Tone 466 Hz", "Electronic", "Fixture Album"},
      {"format-aac.m4b", "AAC", "Fixture Artist", "Tone 622 Hz", "Electronic", "Fixture Album"},
      {"format-alac.m4a", "ALAC", "Fixture Artist", "Tone 494 Hz", "Electronic", "Fixture Album"},
      {"format-adts.aac", "AAC", "Fixture Artist", "Tone 740 Hz", "Electronic", "Fixture Album"},
      {"format-ape.ape", "APE", "Fixture Artist", "Tone 1047 Hz", "Electronic", "Fixture Album"},
      {"format-wavpack.wv", "WV", "Fixture Artist", "Tone 831 Hz", "Electronic", "Fixture Album"},
      {"format-aiff.aiff", "AIFF", "Fixture Artist", "Tone 932 Hz", "Electronic", "Fixture Album"},
      {"format-aifc.aifc", "AIFF", "", "format-aifc", "", ""},
      // WAVE: its LIST INFO fields; the kind comes from the content, whatever the name.
      {"tone-440.wav", "WAV", "Fixture Artist", "Tone 440 Hz", "Electronic", "Fixture Album"},
      {"wav-named.mp3", "WAV", "Fixture Artist", "Tone 440 Hz", "Electronic", "Fixture Album"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const TrackTags track = read(c.fixture);
    EXPECT_EQ(utf8(track.type), c.type);
    EXPECT_EQ(utf8(track.artist), c.artist);
    EXPECT_EQ(utf8(track.title), c.title);
    EXPECT_EQ(utf8(track.genre), c.genre);
    EXPECT_EQ(utf8(track.album), c.album);
    EXPECT_EQ(utf8(track.filename), c.fixture);
    EXPECT_EQ(utf8(track.path), utf8(FX::FXPath::directory(fixturePath(c.fixture).c_str())));
  }
}

TEST_F(TagReaderTest, OtherKindsGiveOnlyTheQuestionMark) {
  for (const char* fixture : {"tone.mod"}) {
    SCOPED_TRACE(fixture);
    const TrackTags track = read(fixture);
    EXPECT_EQ(utf8(track.type), "?");
    EXPECT_TRUE(track.title.empty() && track.artist.empty() && track.filename.empty() && track.path.empty());
  }
}

TEST_F(TagReaderTest, NullSoundCountsAsUnknownKind) {
  EXPECT_EQ(utf8(reader_.readTrackInfo("/music/song.mp3", nullptr).type), "?");
  EXPECT_EQ(utf8(reader_.displayTitle("/music/song.mp3", nullptr)), "song");
}

TEST_F(TagReaderTest, DisplayTitle) {
  EXPECT_EQ(displayTitle(fixturePath("tone-587.mp3")), "Fixture Artist - Tone 587 Hz");
  EXPECT_EQ(displayTitle(fixturePath("tags-v24-encodings.mp3")), "Ärtist - Título ☃");
  // No tags: the file name without its extension.
  EXPECT_EQ(displayTitle(fixturePath("tags-none.mp3")), "tags-none");
  // Other kinds: the sound's name when it is not just the file name.
  EXPECT_EQ(displayTitle(fixturePath("tone-440.wav")), "Fixture Artist - Tone 440 Hz");
  EXPECT_EQ(displayTitle(fixturePath("wav-named.mp3")), "Fixture Artist - Tone 440 Hz");
  EXPECT_EQ(displayTitle(fixturePath("tone.mod")), "Fixture MOD Tone");
}

TEST(TagReaderDisplayName, KnownKindJoinsArtistAndTitle) {
  const TagReader reader;
  const struct {
    const char* artist;
    const char* title;
    const char* expected;
  } cases[] = {{"A", "T", "A - T"}, {"", "T", "T"}, {"A", "", ""}};
  for (const auto& c : cases) {
    TrackTags track;
    track.type = "MP3";
    track.artist = c.artist;
    track.title = c.title;
    reader.applyDisplayName("/music/song.mp3", nullptr, track);
    EXPECT_EQ(utf8(track.title), c.expected) << c.artist << "|" << c.title;
  }
}

}  // namespace
