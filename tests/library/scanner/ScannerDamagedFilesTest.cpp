// The library scanner over MP3 files that other players open although their
// first frame is not where it usually is: behind junk, behind two ID3v2
// tags. They are stored like any MP3; files that merely hold an MP3 sync
// word, or whose frames start too far in, are left out.

#include "library/DirectoryScanner.h"

#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "audio/tags/TagReader.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>

using testing_support::makeTempFolder;

namespace {

class ScannerDamagedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine::System::create(system), engine::Result::Ok);
    ASSERT_EQ(system->setOutput(engine::OutputType::NoSound), engine::Result::Ok);
    ASSERT_EQ(system->init(4), engine::Result::Ok);
    music = makeTempFolder("music");
    databasePath = makeTempFolder("db") + "/MusicLibrary.db";
    database = std::make_unique<DBHandler>(databasePath);
    ASSERT_EQ(database->openError(), "");
  }

  // A whole scan on this thread; the number of files it processed.
  int scan() {
    DirectoryScanner scanner(*database, tagReader, *system);
    const std::atomic<bool> stop{false};
    EXPECT_TRUE(scanner.scan({music.c_str()}, stop).complete);
    return scanner.processed.load();
  }

  std::unique_ptr<engine::System> system;
  TagReader tagReader;
  std::string music;
  std::string databasePath;
  std::unique_ptr<DBHandler> database;
};

TEST_F(ScannerDamagedFiles, Mp3BehindJunkOrTwoTagsIsStoredAndStraySyncBytesAreNot) {
  scantest::copyFixture("container-junk-frames.mp3", music + "/junk-first.mp3");
  scantest::copyFixture("container-two-id3.mp3", music + "/two-tags.mp3");
  scantest::copyFixture("container-two-id3-junk.mp3", music + "/two-tags-then-junk.mp3");
  scantest::copyFixture("container-far-junk-frames.mp3", music + "/frames-too-far-in.mp3");
  ASSERT_TRUE(testing_support::writeFile(music + "/note.mp3", "A note, not music: \xFF\xFB\x90\x64 and more text.\n"));
  scan();

  const auto rows = scantest::readLibrary(databasePath);
  std::set<std::string> stored;
  for (const auto& entry : rows) stored.insert(entry.first);
  const std::set<std::string> expected = {music + "/junk-first.mp3", music + "/two-tags.mp3",
                                          music + "/two-tags-then-junk.mp3"};
  EXPECT_EQ(stored, expected);
  for (const std::string& path : expected) {
    if (!rows.count(path)) continue;
    EXPECT_EQ(rows.at(path).type, "MP3") << path;
    EXPECT_EQ(rows.at(path).md5, fingerprint(path.c_str()).text()) << path;
  }
  if (rows.count(music + "/two-tags.mp3")) {
    EXPECT_FALSE(rows.at(music + "/two-tags.mp3").title.empty()) << "the tags are read too";
  }
}

}  // namespace
