/*
 * Tests the platform layer that lets a later launch of the player pass files to the one already
 * running. It checks how the data, runtime and music folders resolve from XDG variables and HOME,
 * how relative paths become absolute, and how the instance lock refuses a second holder. Launches
 * append lines to toadd.m3u in the hand-off folder; the running player takes that file by renaming
 * it, then reads and removes it. A raise request stands in for a launch with no files. Tests
 * change environment variables process-wide; those that change XDG_RUNTIME_DIR or HOME put the
 * saved value back, because later lock and hand-off paths depend on it.
 */
#include "platform/DataPaths.h"
#include "platform/HandOff.h"
#include "platform/InstanceLock.h"
#include "platform/UriList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::runProcess;

TEST(UserDataPath, CreatesTheMissingFoldersButNotTheFile) {
  // The base lies two levels below a fresh folder, so userDataPath has to create every missing
  // folder on the way.
  const std::string base = testing_support::makeTempFolder("data") + "/deep/er";
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  const std::string path = userDataPath("player.ini");
  EXPECT_EQ(path, base + "/TarnwickAudioPlayer/player.ini");
  struct stat st;
  ASSERT_EQ(stat((base + "/TarnwickAudioPlayer").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the folders are made; the returned file is left for the caller to create.
  EXPECT_FALSE(fileExists(path));
}

// With XDG_DATA_HOME unset the path is built from HOME under .local/share, with the same program
// folder and file name.
TEST(UserDataPath, FallsBackToHomeLocalShare) {
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(userDataPath("last.m3u"),
            std::string(getenv("HOME")) + "/.local/share/TarnwickAudioPlayer/last.m3u");
}

TEST(UserDataPath, FailureIsLoggedAndEmpty) {
  const std::string folder = testing_support::makeTempFolder("blocked");
  testing_support::writeFile(folder + "/file", "x");
  // A regular file where the data folder should be makes folder creation fail.
  setenv("XDG_DATA_HOME", (folder + "/file").c_str(), 1);  // a file, not a folder
  // log.txt in the working folder is removed first, so its exact text holds only this call's line.
  std::remove("log.txt");
  EXPECT_EQ(userDataPath("player.ini"), "");
  EXPECT_EQ(readFile("log.txt"), "Error opening/creating %APPDATA%\n");
  // A file standing where our own folder should be.
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  // Anything already at that name is accepted as the folder without checking its type, so the path
  // is returned even though nothing could be written inside it.
  testing_support::writeFile(folder + "/TarnwickAudioPlayer", "x");
  std::remove("log.txt");
  EXPECT_EQ(userDataPath("player.ini"), folder + "/TarnwickAudioPlayer/player.ini")
      << "an existing object of that name counts as the folder";
}

TEST(AbsolutePath, RelativePathsJoinTheBase) {
  // Joining does not normalise: "../" stays in the result, a base of "/" gives a single slash, and
  // an absolute or empty path passes through unchanged.
  EXPECT_EQ(absolutePath("a.mp3", "/home/u"), "/home/u/a.mp3");
  EXPECT_EQ(absolutePath("../b.mp3", "/home/u"), "/home/u/../b.mp3");
  EXPECT_EQ(absolutePath("a.mp3", "/"), "/a.mp3");
  EXPECT_EQ(absolutePath("/x/y.ogg", "/home/u"), "/x/y.ogg");
  EXPECT_EQ(absolutePath("", "/home/u"), "");
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  // Held in a unique_ptr so that reset() can destroy it mid-test; destruction releases the lock.
  auto first = std::make_unique<InstanceLock>();
  ASSERT_EQ(first->acquire(), InstanceLock::State::Acquired);
  InstanceLock second;
  EXPECT_EQ(second.acquire(), InstanceLock::State::HeldByOther);
  first.reset();
  // A refused acquire can be retried on the same object and succeeds once the first holder is
  // gone.
  EXPECT_EQ(second.acquire(), InstanceLock::State::Acquired);
}

TEST(InstanceLock, LivesInTheRuntimeFolder) {
  EXPECT_EQ(InstanceLock::lockPath(), std::string(getenv("XDG_RUNTIME_DIR")) + "/BriselMP3PlayerMutexa.lock");
  // The saved value is needed because the test unsets the variable and must restore it for the
  // hand-off tests.
  const std::string saved = getenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  // Without a runtime folder the lock lives in /tmp, and the uid in its name gives each user a
  // separate file.
  EXPECT_EQ(InstanceLock::lockPath(), "/tmp/BriselMP3PlayerMutexa-" + std::to_string(getuid()) + ".lock");
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(HandOff, AppendsOneLinePerCall) {
  const std::string folder = testing_support::makeTempFolder("handoff");
  EXPECT_TRUE(appendHandOff(folder, "/music/one.mp3"));
  EXPECT_TRUE(appendHandOff(folder, "/music/two words.ogg"));
  EXPECT_EQ(readFile(folder + "/toadd.m3u"), "/music/one.mp3\n/music/two words.ogg\n");
  // A missing folder makes the append fail; the folder is not created.
  EXPECT_FALSE(appendHandOff(folder + "/missing", "/x.mp3"));
  // A launch with several files hands them over together, in order.
  EXPECT_TRUE(appendHandOff(folder, std::vector<std::string>{"/b.flac", "/a.mp3", "/c.ogg"}));
  EXPECT_EQ(readFile(folder + "/toadd.m3u"), "/music/one.mp3\n/music/two words.ogg\n/b.flac\n/a.mp3\n/c.ogg\n");
}

TEST(HandOff, ARaiseRequestIsTakenOnce) {
  const std::string folder = testing_support::makeTempFolder("raise");
  EXPECT_FALSE(takeRaiseRequest(folder));
  EXPECT_TRUE(requestRaise(folder));
  // A raise request is a flag, not a count: two requests before a take yield only one take.
  EXPECT_TRUE(requestRaise(folder)) << "two launches at once ask once";
  EXPECT_TRUE(takeRaiseRequest(folder));
  EXPECT_FALSE(takeRaiseRequest(folder));
  EXPECT_FALSE(requestRaise(folder + "/missing"));
}

// The hand-off file has the lock's scope: beside the lock in the runtime
// folder, or in the data folder when there is no usable runtime folder.
TEST(HandOffFolder, FollowsTheLock) {
  const std::string saved = getenv("XDG_RUNTIME_DIR");
  const std::string data = testing_support::makeTempFolder("data");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // A regular file, used as a runtime folder that exists but is not a directory.
  const std::string notAFolder = testing_support::makeTempFolder("file") + "/runtime";
  testing_support::writeFile(notAFolder, "x");
  const struct {
    const char* name;
    const char* runtime;  // nullptr: unset
    std::string folder;
  } cases[] = {
      {"runtime folder", saved.c_str(), saved + "/TarnwickAudioPlayer"},
      {"no runtime folder", nullptr, data + "/TarnwickAudioPlayer"},
      {"runtime is not a folder", notAFolder.c_str(), data + "/TarnwickAudioPlayer"},
      {"relative runtime", "run/user", data + "/TarnwickAudioPlayer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.runtime) {
      setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(handOffFolder(), c.folder);
    struct stat st;
    // handOffFolder creates the folder it returns in every case, including the data-folder
    // fallback.
    ASSERT_EQ(stat(c.folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The first case is recognised by pointer, since the other cases point elsewhere or are null.
    if (c.runtime == saved.c_str()) {
      // Only the runtime-folder case checks the mode 0700.
      EXPECT_EQ(st.st_mode & 0777, 0700u) << "private to the user";
      EXPECT_EQ(InstanceLock::lockPath(), saved + "/BriselMP3PlayerMutexa.lock") << "beside the lock";
    }
  }
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Second launches of the real program while this process holds the lock. The
// binary is copied into the sandbox, so its program folder is a folder of
// ours, and writable: the hand-off file must still not go there.
class SecondLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The binary runs from a fresh writable folder, so a launch that wrote beside its executable
    // would show up as a file there.
    binFolder = testing_support::makeTempFolder("bin");
    binary = binFolder + "/tarnwick";
    ASSERT_EQ(runProcess({"cp", testing_support::buildFolder() + "/tarnwick", binary}).exitCode, 0);
    // This process holds the lock, so every launch in these tests finds a running player and hands
    // off instead of starting.
    ASSERT_EQ(lock.acquire(), InstanceLock::State::Acquired);
    // handOffFolder resolves from this process's environment each time, so the file may remain
    // from an earlier test and is removed.
    std::remove(handOffPath().c_str());  // the runtime folder is the whole test process's
  }
  static std::string handOffPath() { return handOffFolder() + "/toadd.m3u"; }
  std::string handOff() const {
    // Each read also checks that nothing reached the program folder.
    EXPECT_FALSE(fileExists(binFolder + "/toadd.m3u")) << "never in the program folder";
    return readFile(handOffPath());
  }

  InstanceLock lock;
  std::string binFolder, binary;
};

TEST_F(SecondLaunch, WithoutArgumentAsksTheRunningPlayerToComeToTheFront) {
  EXPECT_EQ(runProcess({binary}).exitCode, 0);
  // A launch without arguments writes no hand-off file at all, only the raise request.
  EXPECT_FALSE(fileExists(binFolder + "/toadd.m3u"));
  EXPECT_FALSE(fileExists(handOffPath()));
  EXPECT_TRUE(takeRaiseRequest(handOffFolder()));
}

TEST_F(SecondLaunch, HandsOverEveryArgumentInOrderMadeAbsolute) {
  const std::string launchFolder = testing_support::makeTempFolder("launch");
  // Run with launchFolder as working folder: relative arguments are joined to it, keeping spaces,
  // and the absolute one is kept as is.
  EXPECT_EQ(runProcess({binary, "song one.mp3", "b.mp3", "/abs/c.mp3"}, {}, 30, launchFolder).exitCode, 0);
  EXPECT_EQ(runProcess({binary, "/abs/two.ogg"}).exitCode, 0);
  EXPECT_EQ(handOff(), launchFolder + "/song one.mp3\n" + launchFolder + "/b.mp3\n/abs/c.mp3\n/abs/two.ogg\n");
  // A launch with files does not also ask for a raise.
  EXPECT_FALSE(takeRaiseRequest(handOffFolder())) << "a launch with files only hands them over";
}

TEST_F(SecondLaunch, RacingLaunchesLoseNoLine) {
  std::vector<std::thread> launches;
  for (int i = 0; i < 8; ++i) {
    launches.emplace_back([this, i] { runProcess({binary, "/f/" + std::to_string(i) + ".mp3"}); });
  }
  for (auto& t : launches) t.join();
  const std::string text = handOff();
  for (int i = 0; i < 8; ++i) EXPECT_NE(text.find("/f/" + std::to_string(i) + ".mp3\n"), std::string::npos);
  // Exactly eight line ends means no line was doubled or split, on top of each one being present.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
}

TEST(HandOff, TakingRenamesSoLaterLinesGoToANewFile) {
  const std::string folder = testing_support::makeTempFolder("take");
  // With no toadd.m3u the take returns an empty path.
  EXPECT_EQ(takeHandOff(folder), "") << "nothing to take";
  appendHandOff(folder, "/a.mp3");
  const std::string taken = takeHandOff(folder);
  // Taking renames toadd.m3u to toadd-taken.m3u and returns that path, so the next append starts a
  // new toadd.m3u.
  EXPECT_EQ(taken, folder + "/toadd-taken.m3u");
  appendHandOff(folder, "/b.mp3");  // a launch while the player reads the taken file
  EXPECT_EQ(readFile(taken), "/a.mp3\n");
  // While the taken file still exists, a take returns it again without renaming, so unread lines
  // are read before newer ones.
  EXPECT_EQ(takeHandOff(folder), taken) << "an unread taken file comes first";
  std::remove(taken.c_str());
  EXPECT_EQ(readFile(takeHandOff(folder)), "/b.mp3\n");
}

// Launches appending while the player takes and reads the file over and
// over, as a watch on the folder makes it do: no line is lost or doubled, and
// each launch's lines stay in order.
TEST(HandOff, NoLineIsLostWhileLaunchesAppendAndThePlayerTakes) {
  const std::string folder = testing_support::makeTempFolder("race");
  constexpr int kLines = 3000;
  std::atomic<bool> writing{true};
  std::thread launches([&] {
    for (int i = 0; i < kLines; ++i) EXPECT_TRUE(appendHandOff(folder, "/" + std::to_string(i) + ".mp3"));
    writing = false;
  });
  std::string read;
  for (;;) {
    // The flag is read before the take: if writing had already ended, an empty take proves nothing
    // is left. Reading it afterwards could miss lines appended between the take and the check.
    const bool more = writing;
    const std::string taken = takeHandOff(folder);
    if (!taken.empty()) {
      read += readFile(taken);
      std::remove(taken.c_str());
    } else if (!more) {
      break;
    }
  }
  launches.join();
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += "/" + std::to_string(i) + ".mp3\n";
  // A single writer, so the whole text must match in exact order.
  EXPECT_EQ(read, expected);
}

// Many launches at once, each a process of its own handing over three files
// in one call, while the player takes and reads the file over and over:
// every file of every launch arrives exactly once, the three together and in
// their launch's order.
TEST(HandOff, ManyConcurrentLaunchesLoseNoFile) {
  const std::string folder = testing_support::makeTempFolder("launches");
  constexpr int kLaunches = 200;
  constexpr int kFiles = 3;
  int gate[2];
  // The pipe is a starting gate: children block reading it until every write end is closed, then
  // all see end of file together.
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> launches;
  for (int launch = 0; launch < kLaunches; ++launch) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child closes its own copy of the write end; otherwise its read would never reach end
      // of file.
      close(gate[1]);
      char byte;
      (void)!read(gate[0], &byte, 1);  // all start together once the gate closes
      std::vector<std::string> files;
      for (int k = 0; k < kFiles; ++k) files.push_back("/l" + std::to_string(launch) + "/" + std::to_string(k) + ".mp3");
      // _exit leaves at once, without atexit handlers or stdio flushing in the copy of the
      // parent's state.
      _exit(appendHandOff(folder, files) ? 0 : 1);
    }
    launches.push_back(pid);
  }
  close(gate[0]);
  // Closing the parent's write end, the last open one, releases all 200 children at once.
  close(gate[1]);
  std::string read;
  int running = kLaunches;
  int failed = 0;
  for (;;) {
    for (pid_t& pid : launches) {
      int status = 0;
      // WNOHANG polls without blocking; a reaped pid is set to 0 so it is never waited on twice.
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        --running;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
      }
    }
    // running is updated before the take, so an empty take with no child left means every line has
    // been read.
    const std::string taken = takeHandOff(folder);
    if (!taken.empty()) {
      read += readFile(taken);
      std::remove(taken.c_str());
    } else if (running == 0) {
      break;
    }
  }
  EXPECT_EQ(failed, 0) << "launches whose hand-off failed";
  EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), kLaunches * kFiles);
  for (int launch = 0; launch < kLaunches; ++launch) {
    std::string lines;
    for (int k = 0; k < kFiles; ++k) lines += "/l" + std::to_string(launch) + "/" + std::to_string(k) + ".mp3\n";
    const std::size_t at = read.find(lines);
    EXPECT_NE(at, std::string::npos) << "launch " << launch;
    if (at != std::string::npos) {
      // The three lines were found together; a search from the next position checks they are not
      // there a second time.
      EXPECT_EQ(read.find(lines, at + 1), std::string::npos) << "launch " << launch;
    }
  }
}

// Two sessions (or two users) run one installed program: each has its own
// runtime and data folder and its own running player, here stood in for by
// a lock this process holds in each runtime folder. Every launch's file goes
// to its own session's hand-off file only.
TEST_F(SecondLaunch, TwoSessionsKeepTheirHandOffsApart) {
  struct Session {
    std::string runtime, data;
    // Each session's own lock stands for that session's running player.
    InstanceLock lock;
    std::vector<std::string> env() const { return {"XDG_RUNTIME_DIR=" + runtime, "XDG_DATA_HOME=" + data}; }
  } sessions[2];
  const std::string saved = getenv("XDG_RUNTIME_DIR");
  for (Session& session : sessions) {
    session.runtime = testing_support::makeTempFolder("runtime");
    session.data = testing_support::makeTempFolder("data");
    // The runtime variable is switched per session so acquire takes each lock in that session's
    // runtime folder.
    setenv("XDG_RUNTIME_DIR", session.runtime.c_str(), 1);
    ASSERT_EQ(session.lock.acquire(), InstanceLock::State::Acquired);
  }
  // Restored before the launches, so this process's own session stays separate from both test
  // sessions.
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  for (int i = 0; i < 6; ++i) {
    // Launches alternate between the sessions: even numbers go to session 0, odd ones to session
    // 1.
    const Session& session = sessions[i % 2];
    EXPECT_EQ(runProcess({binary, "/s" + std::to_string(i % 2) + "/" + std::to_string(i) + ".mp3"}, session.env())
                  .exitCode,
              0);
  }
  // A usable runtime folder holds the hand-off file, so it is read from there, not from the data
  // folder.
  EXPECT_EQ(readFile(sessions[0].runtime + "/TarnwickAudioPlayer/toadd.m3u"), "/s0/0.mp3\n/s0/2.mp3\n/s0/4.mp3\n");
  EXPECT_EQ(readFile(sessions[1].runtime + "/TarnwickAudioPlayer/toadd.m3u"), "/s1/1.mp3\n/s1/3.mp3\n/s1/5.mp3\n");
  EXPECT_FALSE(fileExists(binFolder + "/toadd.m3u"));
  EXPECT_FALSE(fileExists(handOffPath())) << "nor in this process's session";
}

TEST(MusicFolder, TheUsersMusicFolderElseHome) {
  const std::string home = testing_support::makeTempFolder("home");
  const std::string config = home + "/.config";
  ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home + "/Musik").c_str(), 0755), 0);
  const std::string savedHome = getenv("HOME");
  const char* savedConfig = getenv("XDG_CONFIG_HOME");
  const std::string keptConfig = savedConfig ? savedConfig : "";
  setenv("HOME", home.c_str(), 1);
  // With XDG_CONFIG_HOME unset, user-dirs.dirs is read from the temporary home's .config.
  unsetenv("XDG_CONFIG_HOME");
  const struct {
    std::string dirs;  // user-dirs.dirs; empty: none
    std::string folder;
  } cases[] = {
      {"", home + "/"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n",
       home + "/Musik/"},
      {"XDG_MUSIC_DIR=\"" + home + "/Musik\"\n", home + "/Musik/"},
      {"XDG_MUSIC_DIR=\"$HOME/Gone\"\n", home + "/"},   // not there
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", home + "/"},       // the desktop's "not set"
      {"XDG_MUSIC_DIR=\"relative\"\n", home + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dirs);
    // Removed before each case so one case's file does not carry over into the next.
    std::remove((config + "/user-dirs.dirs").c_str());
    if (!c.dirs.empty()) testing_support::writeFile(config + "/user-dirs.dirs", c.dirs);
    // The result always ends in a slash. A missing, relative or bare-home setting falls back to
    // home.
    EXPECT_EQ(musicFolder(), c.folder);
  }
  setenv("HOME", savedHome.c_str(), 1);
  if (savedConfig) setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
}

TEST(UriList, LocalFilesDecodedInOrderEverythingElseLeftOut) {
  const std::string text =
      "# dragged from a file manager\r\n"
      "file:///home/me/Music/Caf%C3%A9%20del%20Mar.mp3\r\n"
      "FILE://localhost/home/me/list.m3u\r\n"
      "file:///home/me/Albums/\r\n"
      "http://example.com/stream.mp3\r\n"
      "file://otherhost/share/a.mp3\r\n"
      "file:///broken%2\r\n"
      "file:///nul%00byte.mp3\r\n"
      "file:relative.mp3\r\n"
      "\r\n"
      "file:///last/one.ogg";  // no line end after the last
  // CRLF endings, comments and blank lines are skipped. The scheme is case-insensitive and
  // localhost is accepted, while other hosts, other schemes, broken or NUL escapes and file:
  // without // are dropped. A last line without an ending is kept, and a folder keeps its trailing
  // slash.
  EXPECT_EQ(localPathsFromUriList(text),
            (std::vector<std::string>{"/home/me/Music/Café del Mar.mp3", "/home/me/list.m3u", "/home/me/Albums/",
                                      "/last/one.ogg"}));
}
