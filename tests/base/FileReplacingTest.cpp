/*
 * Checks writeFileReplacing, which stores a whole text under a path and, on failure, reports a
 * reason string with the system's error wording. After a successful write the target holds the new
 * text, keeps its mode and, if the path was a link, still is a link. After a failed write the old
 * content is unchanged. Every case also lists the folder, so a leftover temporary file would fail
 * the test. One test forks a child under a file-size limit to make a write fail part way through.
 */
#include "base/FileReplacing.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

using testing_support::fileExists;
using testing_support::makeTempFolder;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Sorted names without "." and "..", so the comparison does not depend on readdir order. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Permission bits plus setuid, setgid and sticky (mask 07777), or 0 if stat fails. stat follows
// links, so a link reports its target's mode.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// lstat inspects the link itself instead of following it to its target.
bool isLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// Each case prepares a folder, writes "new" to one name in it and checks the
// result, the reason, and that nothing but what the case expects is left.
TEST(FileReplacing, ReplacesWholeOrLeavesTheOldFile) {
  // `left` lists every entry expected in the folder afterwards, so any extra file, such as a
  // temporary copy, fails the case.
  const struct {
    const char* name;
    std::function<void(const std::string& folder)> prepare;
    const char* target;            // written, relative to the folder
    bool written;
    const char* reason;            // on failure
    const char* readBack;          // the file the text should be in
    const char* oldText;           // what it held before
    std::vector<std::string> left; // the folder's entries afterwards
  } cases[] = {
      {"new file", [](const std::string&) {}, "list.m3u", true, "", "list.m3u", "", {"list.m3u"}},
      {"existing file keeps its mode",
       [](const std::string& f) {
         writeFile(f + "/list.m3u", "old");
         chmod((f + "/list.m3u").c_str(), 0640);
       },
       "list.m3u", true, "", "list.m3u", "old", {"list.m3u"}},
      {"a link is followed and stays",
       [](const std::string& f) {
         mkdir((f + "/real").c_str(), 0755);
         writeFile(f + "/real/list.m3u", "old");
         symlink("real/list.m3u", (f + "/link.m3u").c_str());
       },
       "link.m3u", true, "", "real/list.m3u", "old", {"link.m3u", "real"}},
      {"a user's own .tmp file is not touched",
       [](const std::string& f) { writeFile(f + "/list.m3u.tmp", "mine"); },
       "list.m3u", true, "", "list.m3u", "", {"list.m3u", "list.m3u.tmp"}},
      {"missing folder", [](const std::string&) {}, "missing/list.m3u", false, "No such file or directory",
       "missing/list.m3u", "", {}},
      {"a folder at the path",
       [](const std::string& f) { mkdir((f + "/list.m3u").c_str(), 0755); },
       "list.m3u", false, "Is a directory", "", "", {"list.m3u"}},
      {"a loop of links",
       [](const std::string& f) { symlink("list.m3u", (f + "/list.m3u").c_str()); },
       "list.m3u", false, "Too many levels of symbolic links", "", "", {"list.m3u"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder("replace");
    c.prepare(folder);
    // The mode is only taken when the case has an old file. readBack names the real file behind a
    // link, because that file's mode is the one that must survive.
    const mode_t oldMode = c.oldText[0] ? modeOf(folder + "/" + c.readBack) : 0;
    std::string reason;
    EXPECT_EQ(writeFileReplacing(folder + "/" + c.target, "new", &reason), c.written);
    if (c.written) {
      EXPECT_EQ(readFile(folder + "/" + c.readBack), "new");
      if (oldMode) {
        EXPECT_EQ(modeOf(folder + "/" + c.readBack), oldMode);
      }
      // When target and readBack differ, the target is a link; it must still be a link, not a
      // regular file put in its place.
      if (std::string(c.target) != c.readBack) {
        EXPECT_TRUE(isLink(folder + "/" + c.target));
      }
    } else {
      EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(folderEntries(folder), c.left);
  }
}

// An empty path fails with the same reason as opening an empty name.
TEST(FileReplacing, EmptyPathFails) {
  std::string reason;
  EXPECT_FALSE(writeFileReplacing("", "x", &reason));
  EXPECT_EQ(reason, "No such file or directory");
}

// Writes that fail halfway: a file-size limit (what a full disk does to a
// write, without needing one) and, where permissions hold, a folder the user
// may not write. The old file stays byte for byte and no new file is left.
TEST(FileReplacing, FailedWritesKeepTheOldFile) {
  const std::string oldText = "#EXTM3U\n/music/old.mp3\n";
  const std::string newText = "#EXTM3U\n" + std::string(4096, 'x') + "\n";

  // In a child process, so the limit and the ignored signal stay there.
  const std::string folder = makeTempFolder("limit");
  writeFile(folder + "/last.m3u", oldText);
  // The pipe carries the child's reason text back to the parent, since the child's own EXPECTs
  // would not reach this test's result.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes write fail with EFBIG ("File too large")
    // instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // 1024 bytes fits oldText but not newText, which is over 4096 bytes, so the failure comes part
    // way through the new file.
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string reason;
    const bool written = writeFileReplacing(folder + "/last.m3u", newText, &reason);
    (void)!write(pipeEnds[1], reason.data(), reason.size());
    // Exit status 0 means the write failed as intended. _exit skips the atexit handlers and stream
    // flushing inherited from the parent.
    _exit(written ? 1 : 0);
  }
  close(pipeEnds[1]);
  char buffer[256] = {};
  const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer - 1);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail";
  // n can be -1 or 0 if the child wrote nothing; then an empty string is compared.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "File too large");
  EXPECT_EQ(readFile(folder + "/last.m3u"), oldText);
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"last.m3u"});

  // Root bypasses permission checks, so the permission cases below could not fail.
  if (getuid() == 0) GTEST_SKIP() << "root writes any file and folder; the size limit above covers the failure path";
  const std::string locked = makeTempFolder("locked");
  writeFile(locked + "/last.m3u", oldText);
  writeFile(locked + "/readonly.m3u", oldText);
  chmod((locked + "/readonly.m3u").c_str(), 0444);
  // First pass: a writable folder with a 0444 file. Second pass: a 0555 folder with a writable
  // file. Both must refuse with "Permission denied" and keep the old text.
  for (const bool lockFolder : {false, true}) {
    SCOPED_TRACE(lockFolder ? "folder without write permission" : "file without write permission");
    const std::string path = locked + (lockFolder ? "/last.m3u" : "/readonly.m3u");
    chmod(locked.c_str(), lockFolder ? 0555 : 0755);
    std::string reason;
    EXPECT_FALSE(writeFileReplacing(path, newText, &reason));
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(readFile(path), oldText);
  }
  // Write permission is restored so the folder can be listed and later removed.
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(folderEntries(locked), (std::vector<std::string>{"last.m3u", "readonly.m3u"}));
}
