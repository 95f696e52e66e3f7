#include "TestServices.h"

#include "platform/DataPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testing_support {

std::string testMixPath() { return userDataPath("mix.wav"); }

void useTestAudioOutput() { setenv("TARNWICK_AUDIO_OUTPUT", ("wav:" + testMixPath()).c_str(), 1); }

Services& testServices() {
  // Never destroyed: windows of the test may still hold sounds when the
  // process ends, and releasing the engine under them would free those.
  static Services* services = [] {
    useTestAudioOutput();
    auto* started = new Services();
    FX::FXString error;
    EXPECT_TRUE(started->start(userDataPath("MusicLibrary.db"), error)) << error.text();
    return started;
  }();
  return *services;
}

DBHandler& testLibraryWriter() {
  testServices();
  static DBHandler* writer = [] {
    auto* opened = new DBHandler(userDataPath("MusicLibrary.db"));
    EXPECT_EQ(opened->openError(), "");
    return opened;
  }();
  return *writer;
}

}  // namespace testing_support
