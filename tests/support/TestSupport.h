#pragma once
// Helpers shared by every test executable.
//
// Each test process runs in a sandbox made by the test main before any test
// starts: HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME and
// XDG_CACHE_HOME point into a fresh temporary folder, which is also the
// current directory (so log.txt and friends land there). GUI test
// executables also get a private Xvfb display when DISPLAY is unset.

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

/// Root of this process's sandbox (removed at exit unless
/// TARNWICK_KEEP_TEST_DIRS is set).
const std::string& sandboxFolder();

/// A new empty folder inside the sandbox.
std::string makeTempFolder(const std::string& prefix = "tmp");

/// Full path of a generated fixture (build/fixtures/NAME).
std::string fixturePath(const std::string& name);

/// Folder of the built executables (where build/tarnwick lives).
std::string buildFolder();

/// Whole file as bytes; empty when unreadable.
std::string readFile(const std::string& path);

/// Writes (replaces) a file; false on failure.
bool writeFile(const std::string& path, const std::string& content);

bool fileExists(const std::string& path);

struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string output;  // stdout and stderr together
};

/// Runs a program with an argument vector (no shell) and waits for it.
/// `extraEnv` entries are "NAME=value" and are added to the sandbox
/// environment. Gives up and kills it after `timeoutSeconds`. `workFolder`,
/// when not empty, is the child's current directory.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv = {},
                         int timeoutSeconds = 60, const std::string& workFolder = {});

/// A program started in the background (output to `logPath`, or discarded).
struct BackgroundProcess {
  int pid = -1;
};

/// Starts a program with an argument vector (no shell), not waiting for it.
/// pid -1 when it could not be started.
BackgroundProcess startProcess(const std::vector<std::string>& argv,
                               const std::vector<std::string>& extraEnv = {},
                               const std::string& workFolder = {}, const std::string& logPath = {});

/// Waits up to `timeoutSeconds` for it to exit; its exit code, or -1 when
/// it did not exit in time (it is then killed) or ended by a signal.
int waitProcess(BackgroundProcess& process, int timeoutSeconds);

/// Polls `check` every 50 ms until it is true or `timeoutSeconds` passed.
bool waitUntil(const std::function<bool()>& check, double timeoutSeconds);

/// While it lives, the engine holds every non-blocking open of `path` as
/// loading until that sound is released or its system closes (the engine's
/// test hook, TARNWICK_AUDIO_STALL_OPEN).
class StalledOpen {
 public:
  explicit StalledOpen(const std::string& path);
  ~StalledOpen();
  StalledOpen(const StalledOpen&) = delete;
  StalledOpen& operator=(const StalledOpen&) = delete;
};

}  // namespace testing_support
