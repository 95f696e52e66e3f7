// libFuzzer entry for cue sheets. The input is taken twice: as a sheet's
// bytes (parseCueSheet), and as an image file whose embedded sheet is
// looked for (a FLAC's metadata blocks, an APEv2 tag at its end). Findings
// besides the sanitizers: a parsed sheet that breaks its stated contract
// (text not UTF-8, numbers not rising or out of range, an empty or inverted
// range, a track in no file), and a location that does not read back.

#include "audio/cue/CueSheet.h"
#include "audio/cue/CueText.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkSheet(const cue::CueSheet& sheet) {
  check(!sheet.tracks.empty() && sheet.tracks.size() <= static_cast<std::size_t>(cue::kMaxTracks));
  for (const std::string* text : {&sheet.title, &sheet.performer, &sheet.genre, &sheet.date})
    check(cue::isValidUtf8(*text));
  int previous = 0;
  for (const cue::CueTrack& t : sheet.tracks) {
    check(t.number > previous && t.number <= cue::kMaxTracks);
    previous = t.number;
    check(t.file < sheet.files.size());
    check(t.start == t.index01 && t.start >= 0 && (t.end == 0 || t.end > t.start));
    check(cue::isValidUtf8(t.title) && cue::isValidUtf8(t.performer));
    std::string path;
    int number = 0;
    check(cue::parseCueTrackLocation(cue::cueTrackLocation("/m/a.cue", t.number), path, number));
    check(path == "/m/a.cue" && number == t.number);
  }
  for (const std::string& file : sheet.files) check(cue::isValidUtf8(file));
}

std::string imagePath() {
  static const std::string path = "/tmp/tarnwick-fuzz-cue-" + std::to_string(getpid()) + ".flac";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  cue::CueSheet sheet;
  if (cue::parseCueSheet(bytes, sheet)) checkSheet(sheet);

  std::string path;
  int number = 0;
  if (cue::parseCueTrackLocation(bytes, path, number)) {
    check(number >= 1 && number <= cue::kMaxTracks);
    check(bytes.compare(0, path.size(), path) == 0 && bytes[path.size()] == '#');
  }

  std::FILE* file = std::fopen(imagePath().c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  cue::CueSheet embedded;
  if (cue::readEmbeddedCueSheet(imagePath(), embedded)) {
    checkSheet(embedded);
    check(embedded.files.size() == 1 && embedded.files[0] == imagePath());
  }
  return 0;
}
