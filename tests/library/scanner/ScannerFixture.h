#pragma once
// The scanner tests' fixture: a real database file in a fresh folder, a
// music folder to fill, the real engine (no sound) opening files open-only,
// and whole scans run as the library window runs them.

#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "audio/tags/TagReader.h"
#include "library/DBHandler.h"
#include "library/DirectoryThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ScannerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scantest::CommitRecorder::install();
    ASSERT_EQ(engine::System::create(system_), engine::Result::Ok);
    ASSERT_EQ(system_->setOutput(engine::OutputType::NoSound), engine::Result::Ok);
    ASSERT_EQ(system_->init(4), engine::Result::Ok);
  }
  static void TearDownTestSuite() { system_.reset(); }

  void SetUp() override {
    music = testing_support::makeTempFolder("music");
    databasePath = testing_support::makeTempFolder("db") + "/MusicLibrary.db";
    database = std::make_unique<DBHandler>(databasePath);
    ASSERT_EQ(database->openError(), "");
  }

  std::unique_ptr<DirectoryThread> makeScanner(const std::vector<std::string>& folders) {
    auto scanner = std::make_unique<DirectoryThread>(*database, tagReader, *system_);
    for (const std::string& folder : folders) scanner->directories.push_back(folder.c_str());
    return scanner;
  }

  // A whole scan as the library window runs it: start, poll `running`, join.
  std::unique_ptr<DirectoryThread> scan(const std::vector<std::string>& folders,
                                        const std::function<void(DirectoryThread&)>& whileRunning = {}) {
    auto scanner = makeScanner(folders);
    EXPECT_TRUE(scanner->start());
    if (whileRunning) whileRunning(*scanner);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !scanner->running.load(); }, 120)) << "the scan never ended";
    scanner->join();
    return scanner;
  }

  int scanProcessed(const std::vector<std::string>& folders) {
    const int processed = scan(folders)->processed.load();
    EXPECT_FALSE(database->inTransaction());
    return processed;
  }

  std::map<std::string, scantest::Row> library() { return scantest::readLibrary(databasePath); }

  // `count` copies of the tiny MP3 fixture named "<stem><i>.mp3" in `folder`.
  void makeTinyFiles(const std::string& folder, const std::string& stem, int count) {
    scantest::makeFolders(folder);
    const std::string bytes = testing_support::readFile(testing_support::fixturePath("scan-tiny.mp3"));
    ASSERT_FALSE(bytes.empty());
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(testing_support::writeFile(folder + "/" + stem + std::to_string(i) + ".mp3", bytes));
    }
  }

  static inline std::unique_ptr<engine::System> system_;
  TagReader tagReader;
  std::string music;
  std::string databasePath;
  std::unique_ptr<DBHandler> database;
};
