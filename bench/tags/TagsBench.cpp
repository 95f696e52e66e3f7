// readTrackInfo over 5,000 tagged files (MP3, Ogg Vorbis, FLAC in turn), each
// opened open-only as the library scanner opens it, on a warm cache.
// Target: above 5,000 files per second.
//
// The files are made in a temporary folder from the tone fixtures: MP3s get
// a fresh ID3v2.3 tag and an ID3v1 tag built here, Ogg and FLAC copies get
// their Vorbis comments rewritten with TagLib. Every file has its own tags.

#include "Measure.h"
#include "audio/engine/Engine.h"
#include "audio/tags/TagReader.h"

#include <taglib/flacfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace bench;

// Files are made in the order MP3, Ogg, FLAC by i % 3, so 5,000 gives 1,667 MP3, 1,667 Ogg and
// 1,666 FLAC files.
constexpr int kFiles = 5000;
// Only the best wall-clock rate is compared with this; missing it prints MISSED but leaves the
// exit status unchanged.
constexpr double kTargetPerSecond = 5000;
constexpr std::size_t kMpegAudioBytes = 16 * 1024;  // a few dozen frames: enough to recognise

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Four bytes, most significant first, of the low 32 bits of n; for example, 300 gives 0, 0, 1, 44.
std::string be32(std::size_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }

// An ID3v2.3 text frame is a four-character id, the big-endian content size, two zero flag bytes,
// then the content, whose leading 0 byte selects ISO-8859-1. The size counts that byte, so "Title
// 7" gives size 8 and an 18-byte frame.
std::string frame(const std::string& id, const std::string& text) {
  const std::string content = '\0' + text;
  return id + be32(content.size()) + std::string(2, '\0') + content;
}

// Titles are unique per file, while artists repeat every 97 files and albums every 31. The size is
// written syncsafe, seven bits per byte, and excludes the 10-byte header; a 300-byte body gives 0,
// 0, 2, 44. The 256 zero bytes pad the body after the frames.
std::string id3v2(int i) {
  const std::string body = frame("TIT2", "Title " + std::to_string(i)) + frame("TPE1", "Artist " + std::to_string(i % 97)) +
                           frame("TALB", "Album " + std::to_string(i % 31)) + frame("TCON", "(17)Rock") +
                           std::string(256, '\0');
  const std::size_t n = body.size();
  return std::string("ID3\x03\0\0", 6) + char((n >> 21) & 0x7f) + char((n >> 14) & 0x7f) + char((n >> 7) & 0x7f) +
         char(n & 0x7f) + body;
}

// The 128-byte ID3v1 tag holds TAG, three 30-byte fields cut or NUL-padded, the year, 30 zero
// bytes and one last byte. Its "Old Title i" does not start with "Title ", so a reader that takes
// it instead of the ID3v2 title is not counted by readAllTracks.
std::string id3v1(int i) {
  std::string tag = "TAG";
  for (const std::string& field : {"Old Title " + std::to_string(i), std::string("Old Artist"), std::string("Old Album")}) {
    tag += field.substr(0, 30) + std::string(30 - std::min<std::size_t>(30, field.size()), '\0');
  }
  tag += "2001" + std::string(30, '\0') + char(17);
  return tag;
}

// The MPEG audio of an MP3 fixture, without its ID3v2 tag, cut short.
std::string mpegAudio(const std::string& file) {
  std::size_t start = 0;
  if (file.compare(0, 3, "ID3") == 0) {
    const auto* s = reinterpret_cast<const unsigned char*>(file.data()) + 6;
    // Reads back the syncsafe size from bytes 6 to 9 and skips it plus the 10-byte header; a size
    // past the end of the file makes substr throw std::out_of_range.
    start = 10 + (std::size_t(s[0]) << 21 | std::size_t(s[1]) << 14 | std::size_t(s[2]) << 7 | s[3]);
  }
  return file.substr(start, kMpegAudioBytes);
}

TagLib::Ogg::XiphComment* commentOf(TagLib::Ogg::Vorbis::File& file) { return file.tag(); }
// With true, TagLib creates the FLAC Vorbis comment block when the fixture lacks one. The
// overloads let rewriteVorbis treat Ogg and FLAC alike.
TagLib::Ogg::XiphComment* commentOf(TagLib::FLAC::File& file) { return file.xiphComment(true); }

template <typename File>
void rewriteVorbis(const fs::path& path, int i) {
  File file(path.c_str());
  TagLib::Ogg::XiphComment* comment = commentOf(file);
  comment->setTitle("Title " + TagLib::String(std::to_string(i)));
  comment->setArtist("Artist " + TagLib::String(std::to_string(i % 97)));
  comment->setAlbum("Album " + TagLib::String(std::to_string(i % 31)));
  comment->setGenre("Electronic");
  // Writes the new comment into the copy; the file closes when it leaves scope.
  file.save();
}

// The kind of paths[i] is fixed by i % 3, and main's per-kind loop and its kinds array rely on
// that order.
std::vector<std::string> makeFiles(const fs::path& folder) {
  const fs::path fixtures = TARNWICK_FIXTURE_DIR;
  const std::string mpeg = mpegAudio(readAll(fixtures / "tone-587.mp3"));
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    fs::path path = folder / ("track-" + std::to_string(i));
    switch (i % 3) {
      case 0:
        path += ".mp3";
        writeAll(path, id3v2(i) + mpeg + id3v1(i));
        break;
      case 1:
        path += ".ogg";
        // copy_file with default options fails if the destination exists; the folder is freshly
        // made by mkdtemp.
        fs::copy_file(fixtures / "tone-698.ogg", path);
        rewriteVorbis<TagLib::Ogg::Vorbis::File>(path, i);
        break;
      default:
        path += ".flac";
        fs::copy_file(fixtures / "tone-523.flac", path);
        rewriteVorbis<TagLib::FLAC::File>(path, i);
        break;
    }
    paths.push_back(path.string());
  }
  return paths;
}

// Opens, reads and releases every file; the number of tracks with a title tag.
int readAllTracks(engine::System& system, const TagReader& reader, const std::vector<std::string>& paths) {
  const std::uint32_t scanMode = engine::mode::LoopOff | engine::mode::TwoD | engine::mode::Software |
                                 engine::mode::Stream | engine::mode::OpenOnly;
  int titled = 0;
  for (const std::string& path : paths) {
    engine::Sound* sound = nullptr;
    // A file the engine cannot open is skipped uncounted, so it shows as a shortfall in the title
    // count rather than stopping the run.
    if (system.createStream(path, scanMode, sound) != engine::Result::Ok) continue;
    const TrackTags track = reader.readTrackInfo(path.c_str(), sound);
    // Counts only titles that begin with "Title ", as written in the ID3v2 and Vorbis tags.
    if (track.title.find("Title ") == 0) ++titled;
    sound->release();
  }
  return titled;
}

}  // namespace

int main() {
  // mkdtemp rewrites the XXXXXX in place, so this must be a writable array, not a string literal.
  char folderTemplate[] = "/tmp/tarnwick-bench-tags-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const fs::path folder = folderTemplate;
  const std::vector<std::string> paths = makeFiles(folder);

  std::unique_ptr<engine::System> system;
  if (engine::System::create(system) != engine::Result::Ok ||
      system->setOutput(engine::OutputType::NoSound) != engine::Result::Ok ||
      system->init(4) != engine::Result::Ok) {
    std::fprintf(stderr, "engine start failed\n");
    return 1;
  }
  const TagReader reader;
  readAllTracks(*system, reader, paths);  // warms the page cache

  // best and bestCpu keep the highest rate of the three rounds, while titled keeps the last
  // round's count, which decides the exit status.
  double best = 0, bestCpu = 0;
  int titled = 0;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    titled = readAllTracks(*system, reader, paths);
    // Files per second; for example, 5,000 files in 0.8 s give 6,250.
    best = std::max(best, paths.size() / secondsSince(start));
    bestCpu = std::max(bestCpu, paths.size() / (cpuSeconds() - cpuStart));
  }
  // Each kind alone (every third file), to show where the time goes.
  const char* const kinds[] = {"MP3", "OGG", "FLAC"};
  double perKind[3] = {};
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<std::string> some;
    // Takes indices kind, kind + 3, kind + 6 and so on, which makeFiles gave the same format.
    for (std::size_t i = std::size_t(kind); i < paths.size(); i += 3) some.push_back(paths[i]);
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      readAllTracks(*system, reader, some);
      perKind[kind] = std::max(perKind[kind], some.size() / secondsSince(start));
    }
  }
  system.reset();
  fs::remove_all(folder);

  std::printf("readTrackInfo, open-only, warm cache, %d files (1/3 each MP3, Ogg, FLAC), load %.1f:\n", kFiles,
              loadAverage());
  std::printf("  wall: %6.0f files/s   target > %.0f/s  %s\n", best, kTargetPerSecond,
              best > kTargetPerSecond ? "ok" : "MISSED");
  std::printf("  cpu:  %6.0f files/s   (per CPU second of this process)\n", bestCpu);
  for (int kind = 0; kind < 3; ++kind) std::printf("  %-4s alone: %6.0f files/s (wall)\n", kinds[kind], perKind[kind]);
  // Fails when any file failed to open or its title lacked the "Title " prefix.
  if (titled != kFiles) {
    std::printf("  FAILED: only %d of %d files gave their own title\n", titled, kFiles);
    return 1;
  }
  return 0;
}
