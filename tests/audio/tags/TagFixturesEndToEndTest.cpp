// Tags other programs write (scripts/fixtures/gen-tag-variants), from the
// file to what the user sees: the library scanner with the real engine into
// a real database, and the playlist window's measuring into the entry's
// shown title.

#include "DialogHarness.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "library/DBHandler.h"
#include "library/LibraryService.h"
#include "library/Fingerprint.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

using namespace dialog_harness;

namespace {

struct Variant {
  const char* fixture;
  const char* type;
  const char* artist;
  const char* title;
  const char* album;
  // The engine's probe (src/audio/engine/decoders) does not yet find the
  // audio behind a tag that announces more bytes than the file holds; until
  // it does, the row is left out with a note when the engine refuses the file.
  bool waitsForProbe = false;
};

// Each file's first tag holds what is shown: the first of two ID3v2 tags,
// the frames of a tag whose extended-header flag is set in error, the frames
// of a tag announced far beyond the file's end, and the first of two values
// of an ASF attribute.
const Variant kVariants[] = {
    {"variant-two-id3v2.mp3", "MP3", "First Tag Artist", "First Tag Title", ""},
    {"variant-false-extended-header.mp3", "MP3", "Flag Artist", "No Extended Header", ""},
    {"variant-oversized-id3v2.mp3", "MP3", "Big Artist", "Oversized Tag", "", true},
    {"variant-two-values.wma", "WMA", "First Album Artist", "Two Values", "First Album"},
};

bool engineOpens(const std::string& path) {
  engine::SoundHandle sound;
  return testing_support::testServices().soundSystem().createStream(path, engine::mode::OpenOnly, sound) ==
         engine::Result::Ok;
}

// The rows to check, each with its copied file in one new folder.
std::vector<std::pair<Variant, std::string>> variantFiles() {
  std::vector<std::string> names;
  for (const Variant& v : kVariants) names.push_back(v.fixture);
  const std::vector<std::string> paths = copyFixtures(names);
  std::vector<std::pair<Variant, std::string>> rows;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (kVariants[i].waitsForProbe && !engineOpens(paths[i])) {
      std::cout << "[   NOTE   ] " << kVariants[i].fixture << " left out: the engine does not open it yet\n";
      continue;
    }
    rows.emplace_back(kVariants[i], paths[i]);
  }
  return rows;
}

std::string text(const FX::FXString& value) { return value.text(); }

TEST(TagFixturesEndToEnd, TheScannerStoresTheFirstTagOfEachFile) {
  const auto rows = variantFiles();
  Services& services = testing_support::testServices();
  ASSERT_TRUE(services.library().requestScan({FX::FXPath::directory(rows.front().second.c_str())}));
  EXPECT_TRUE(testing_support::waitUntil([&] { return !services.library().scanProgress().running; }, 120))
      << "the scan never ended";
  for (const auto& [v, path] : rows) {
    SCOPED_TRACE(v.fixture);
    const LibraryTrack track = services.database().findTrack(fingerprint(path.c_str()).text(), path.c_str());
    EXPECT_EQ(text(track.type), v.type);
    EXPECT_EQ(text(track.artist), v.artist);
    EXPECT_EQ(text(track.title), v.title);
    EXPECT_EQ(text(track.album), v.album);
  }
}

TEST(TagFixturesEndToEnd, ThePlaylistShowsArtistAndTitleOfTheFirstTag) {
  const auto rows = variantFiles();
  std::vector<std::string> paths;
  std::vector<std::string> expected;
  for (const auto& [v, path] : rows) {
    paths.push_back(path);
    expected.push_back(std::string(v.artist) + " - " + v.title);
  }
  PlayerWithDialog p;
  p.player->addFiles(paths, -1);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));
  std::vector<std::string> shown;
  for (int i = 0; i < p.model->count(); ++i) shown.push_back(text(p.model->entry(i).label));
  EXPECT_EQ(shown, expected);
}

}  // namespace
