#include "platform/DataPaths.h"
#include "platform/HandOff.h"
#include "platform/InstanceLock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::runProcess;

TEST(UserDataPath, CreatesTheMissingFoldersButNotTheFile) {
  const std::string base = testing_support::makeTempFolder("data") + "/deep/er";
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  const std::string path = userDataPath("player.ini");
  EXPECT_EQ(path, base + "/TarnwickAudioPlayer/player.ini");
  struct stat st;
  ASSERT_EQ(stat((base + "/TarnwickAudioPlayer").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(fileExists(path));
}

TEST(UserDataPath, FallsBackToHomeLocalShare) {
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(userDataPath("last.m3u"),
            std::string(getenv("HOME")) + "/.local/share/TarnwickAudioPlayer/last.m3u");
}

TEST(UserDataPath, FailureIsLoggedAndEmpty) {
  const std::string folder = testing_support::makeTempFolder("blocked");
  testing_support::writeFile(folder + "/file", "x");
  setenv("XDG_DATA_HOME", (folder + "/file").c_str(), 1);  // a file, not a folder
  std::remove("log.txt");
  EXPECT_EQ(userDataPath("player.ini"), "");
  EXPECT_EQ(readFile("log.txt"), "Error opening/creating %APPDATA%\n");
  // A file standing where our own folder should be.
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  testing_support::writeFile(folder + "/TarnwickAudioPlayer", "x");
  std::remove("log.txt");
  EXPECT_EQ(userDataPath("player.ini"), folder + "/TarnwickAudioPlayer/player.ini")
      << "an existing object of that name counts as the folder";
}

TEST(AbsolutePath, RelativePathsJoinTheBase) {
  EXPECT_EQ(absolutePath("a.mp3", "/home/u"), "/home/u/a.mp3");
  EXPECT_EQ(absolutePath("../b.mp3", "/home/u"), "/home/u/../b.mp3");
  EXPECT_EQ(absolutePath("a.mp3", "/"), "/a.mp3");
  EXPECT_EQ(absolutePath("/x/y.ogg", "/home/u"), "/x/y.ogg");
  EXPECT_EQ(absolutePath("", "/home/u"), "");
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  auto first = std::make_unique<InstanceLock>();
  ASSERT_EQ(first->acquire(), InstanceLock::State::Acquired);
  InstanceLock second;
  EXPECT_EQ(second.acquire(), InstanceLock::State::HeldByOther);
  first.reset();
  EXPECT_EQ(second.acquire(), InstanceLock::State::Acquired);
}

TEST(InstanceLock, LivesInTheRuntimeFolder) {
  EXPECT_EQ(InstanceLock::lockPath(), std::string(getenv("XDG_RUNTIME_DIR")) + "/BriselMP3PlayerMutexa.lock");
  const std::string saved = getenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceLock::lockPath(), "/tmp/BriselMP3PlayerMutexa-" + std::to_string(getuid()) + ".lock");
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(HandOff, AppendsOneLinePerCall) {
  const std::string folder = testing_support::makeTempFolder("handoff");
  EXPECT_TRUE(appendHandOff(folder, "/music/one.mp3"));
  EXPECT_TRUE(appendHandOff(folder, "/music/two words.ogg"));
  EXPECT_EQ(readFile(folder + "/toadd.m3u"), "/music/one.mp3\n/music/two words.ogg\n");
  EXPECT_FALSE(appendHandOff(folder + "/missing", "/x.mp3"));
}

// Second launches of the real program while this process holds the lock. The
// binary is copied into the sandbox, so its program folder (where toadd.m3u
// goes) is a folder of ours.
class SecondLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    binFolder = testing_support::makeTempFolder("bin");
    binary = binFolder + "/tarnwick";
    ASSERT_EQ(runProcess({"cp", testing_support::buildFolder() + "/tarnwick", binary}).exitCode, 0);
    ASSERT_EQ(lock.acquire(), InstanceLock::State::Acquired);
  }
  std::string handOff() const { return readFile(binFolder + "/toadd.m3u"); }

  InstanceLock lock;
  std::string binFolder, binary;
};

TEST_F(SecondLaunch, WithoutArgumentTouchesNothing) {
  EXPECT_EQ(runProcess({binary}).exitCode, 0);
  EXPECT_FALSE(fileExists(binFolder + "/toadd.m3u"));
}

TEST_F(SecondLaunch, HandsOverOnlyTheFirstArgumentMadeAbsolute) {
  const std::string launchFolder = testing_support::makeTempFolder("launch");
  EXPECT_EQ(runProcess({binary, "song one.mp3", "b.mp3", "c.mp3"}, {}, 30, launchFolder).exitCode, 0);
  EXPECT_EQ(runProcess({binary, "/abs/two.ogg"}).exitCode, 0);
  EXPECT_EQ(handOff(), launchFolder + "/song one.mp3\n/abs/two.ogg\n");
}

TEST_F(SecondLaunch, RacingLaunchesLoseNoLine) {
  std::vector<std::thread> launches;
  for (int i = 0; i < 8; ++i) {
    launches.emplace_back([this, i] { runProcess({binary, "/f/" + std::to_string(i) + ".mp3"}); });
  }
  for (auto& t : launches) t.join();
  const std::string text = handOff();
  for (int i = 0; i < 8; ++i) EXPECT_NE(text.find("/f/" + std::to_string(i) + ".mp3\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
}

TEST(HandOff, TakingRenamesSoLaterLinesGoToANewFile) {
  const std::string folder = testing_support::makeTempFolder("take");
  EXPECT_EQ(takeHandOff(folder), "") << "nothing to take";
  appendHandOff(folder, "/a.mp3");
  const std::string taken = takeHandOff(folder);
  EXPECT_EQ(taken, folder + "/toadd-taken.m3u");
  appendHandOff(folder, "/b.mp3");  // a launch while the player reads the taken file
  EXPECT_EQ(readFile(taken), "/a.mp3\n");
  EXPECT_EQ(takeHandOff(folder), taken) << "an unread taken file comes first";
  std::remove(taken.c_str());
  EXPECT_EQ(readFile(takeHandOff(folder)), "/b.mp3\n");
}
