// main() of every test executable: builds the sandbox before any test runs,
// and for GUI tests (TARNWICK_GUI_TEST defined) starts a private Xvfb server
// when no display is set.

#include "SanitizerDefaults.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
std::string& sandboxStorage();
}

namespace {

pid_t xvfbPid = -1;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void removeTree(const std::string& path) {
  nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void setEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

// The programs a test starts (the player itself, built with the same
// sanitizer) do not link this main and so lack its built-in suppressions:
// they get the same text as a file named in the sanitizer's options
// variable, which they inherit. A test that names its own file keeps it.
[[maybe_unused]] void passSuppressions(const std::string& sandbox, const char* variable, const char* fileName,
                                       const char* text) {
  const char* given = std::getenv(variable);
  const std::string options = given ? given : "";
  if (options.find("suppressions=") != std::string::npos) return;
  const std::string file = sandbox + "/" + fileName;
  testing_support::writeFile(file, text);
  setEnv(variable, options + (options.empty() ? "" : ":") + "suppressions=" + file);
}

void passSanitizerSuppressions([[maybe_unused]] const std::string& sandbox) {
#if defined(__SANITIZE_ADDRESS__)
  passSuppressions(sandbox, "LSAN_OPTIONS", ".lsan-suppressions", __lsan_default_suppressions());
#endif
#if defined(__SANITIZE_THREAD__)
  passSuppressions(sandbox, "TSAN_OPTIONS", ".tsan-suppressions", __tsan_default_suppressions());
#endif
}

bool makeSandbox() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnwick-test-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  testing_support::sandboxStorage() = pattern;
  const std::string home = pattern + "/home";
  const std::string runtime = pattern + "/runtime";
  mkdir(home.c_str(), 0700);
  mkdir(runtime.c_str(), 0700);
  setEnv("HOME", home);
  setEnv("XDG_DATA_HOME", home + "/.local/share");
  setEnv("XDG_CONFIG_HOME", home + "/.config");
  setEnv("XDG_CACHE_HOME", home + "/.cache");
  setEnv("XDG_RUNTIME_DIR", runtime);
  // Sound never reaches a real device from a test unless the test asks.
  setenv("TARNWICK_AUDIO_OUTPUT", "none", 0);
  // A test that lets the engine choose never finds the user's sound server:
  // one that wants a server starts its own.
  setEnv("PULSE_SERVER", "unix:" + runtime + "/no-sound-server");
  // Nor does a player under test reach the user's session bus: a test that
  // wants a bus starts its own.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  passSanitizerSuppressions(pattern);
  return chdir(pattern.c_str()) == 0;
}

// Starts "Xvfb -displayfd" and waits for it to name its display.
[[maybe_unused]] bool startXvfb() {  // GUI tests only
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string fdText = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&xvfbPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 15000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return false;
  setEnv("DISPLAY", ":" + number);
  return true;
}

void cleanUp() {
  if (xvfbPid > 0) {
    kill(xvfbPid, SIGTERM);
    waitpid(xvfbPid, nullptr, 0);
    xvfbPid = -1;
  }
  const std::string& folder = testing_support::sandboxFolder();
  if (!folder.empty() && !std::getenv("TARNWICK_KEEP_TEST_DIRS")) removeTree(folder);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!makeSandbox()) {
    std::fprintf(stderr, "cannot create the test sandbox\n");
    return 1;
  }
#ifdef TARNWICK_GUI_TEST
  const char* display = std::getenv("DISPLAY");
  if ((!display || !*display) && !startXvfb()) {
    std::fprintf(stderr, "cannot start Xvfb for the GUI tests\n");
    cleanUp();
    return 1;
  }
#endif
  const int result = RUN_ALL_TESTS();
  cleanUp();
  return result;
}
