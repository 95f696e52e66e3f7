#pragma once
// The scanner tests' fixture: a real database file in a fresh folder, a
// music folder to fill, the real engine (no sound) opening files open-only,
// and whole scans run on a thread of their own, as the library service's
// writer thread runs them.

#include "ScannerTestSupport.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"
#include "audio/tags/TagReader.h"
#include "library/DBHandler.h"
#include "library/DirectoryScanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

  // A scan while it runs, as the test may watch and stop it.
  struct RunningScan {
    explicit RunningScan(std::atomic<int>& counted) : processed(counted) {}
    void requestStop() { stop.store(true); }

    std::atomic<bool> running{true};  // false once scan() returned
    std::atomic<int>& processed;      // the scanner's count
    std::atomic<bool> stop{false};    // the stop flag handed to scan()
  };

  struct ScanResult {
    int processed = 0;
    DirectoryScanner::Outcome outcome;
  };

  // A whole scan on a thread of its own; `whileRunning` runs on the test's
  // thread meanwhile.
  ScanResult scan(const std::vector<std::string>& folders,
                  const std::function<void(RunningScan&)>& whileRunning = {}) {
    std::vector<FX::FXString> queued;
    for (const std::string& folder : folders) queued.emplace_back(folder.c_str());
    DirectoryScanner scanner(*database, tagReader, *system_);
    RunningScan running(scanner.processed);
    ScanResult result;
    std::thread thread([&] {
      result.outcome = scanner.scan(queued, running.stop);
      running.running.store(false);
    });
    if (whileRunning) whileRunning(running);
    thread.join();
    result.processed = scanner.processed.load();
    return result;
  }

  int scanProcessed(const std::vector<std::string>& folders) {
    const int processed = scan(folders).processed;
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
