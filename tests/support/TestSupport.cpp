/*
 * Filesystem and process helpers shared by tests. The sandbox path is stored here and set by the
 * test main, and temporary folders are made inside it. Fixture and build paths come from
 * compile-time macros. runProcess spawns a child with the merged environment, collects its
 * combined output through a pipe and kills it on timeout; startProcess leaves a child running with
 * its output going to a log, and waitProcess reaps it later. waitUntil is the polling loop behind
 * waitProcess and the GUI helpers. StalledOpen sets an environment variable for its own lifetime.
 */
#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

std::string& sandboxStorage() {
  // Empty until the test main has built the sandbox.
  static std::string folder;
  return folder;
}

const std::string& sandboxFolder() { return sandboxStorage(); }

std::string makeTempFolder(const std::string& prefix) {
  std::string pattern = sandboxFolder() + "/" + prefix + "-XXXXXX";
  // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated copy; a failure
  // gives "".
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return {};
  return buffer.data();
}

std::string fixturePath(const std::string& name) {
  return std::string(TARNWICK_FIXTURE_DIR) + "/" + name;
}

std::string buildFolder() { return TARNWICK_BUILD_DIR; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives "", the same as an empty one.
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << content;
  // True only if the stream is still good after the write; opening already truncated any old
  // content.
  return static_cast<bool>(out);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extraEnv) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (const std::string& extra : extraEnv) {
    // The name keeps its '=', so "HOME=/x" removes only entries starting with "HOME=" and leaves
    // "HOMEDIR=..." alone.
    const std::string name = extra.substr(0, extra.find('=') + 1);
    for (auto it = envStrings.begin(); it != envStrings.end();) {
      // erase returns the next iterator. Each override is then appended at the end, so a later
      // extra wins over an earlier one with the same name.
      it = it->compare(0, name.size(), name) == 0 ? envStrings.erase(it) : it + 1;
    }
    envStrings.push_back(extra);
  }
  return envStrings;
}

// The pointers point into the strings' buffers, so they are valid only while `strings` lives
// unchanged. The null at the end is what posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv, int timeoutSeconds,
                         const std::string& workFolder) {
  ProcessResult result;
  int pipeFds[2];
  // O_CLOEXEC keeps both ends out of the child; the dup2 copies on descriptors 1 and 2 do not
  // carry the flag.
  if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) return result;

  std::vector<std::string> envStrings = mergedEnvironment(extraEnv);
  std::vector<std::string> args = argv;
  std::vector<char*> envp = pointers(envStrings), argp = pointers(args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never see end-of-file once the child exits.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    result.output = std::string("spawn failed: ") + std::strerror(spawned);
    return result;
  }

  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool killed = false;
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // The 100 ms poll lets the timeout be checked even while the child writes nothing.
    const int ready = poll(&p, 1, 100);
    if (ready > 0) {
      char buffer[4096];
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
        continue;
      }
      // A read error falls through to the timeout check instead of ending the loop.
      if (n == 0) break;  // every writer closed its end
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds only. With a timeout of 20, the kill comes once 21 seconds have passed.
    const long elapsed = now.tv_sec - start.tv_sec;
    if (!killed && elapsed > timeoutSeconds) {
      kill(pid, SIGKILL);
      killed = true;
      result.output += "\n[killed after timeout]";
    }
    // After the kill, reading goes on for up to 3 more seconds.
    if (killed && elapsed > timeoutSeconds + 3) break;  // a grandchild holds the pipe
  }
  close(pipeFds[0]);
  int status = 0;
  // Retried while interrupted by a signal.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Set only on a normal exit; a child killed by a signal leaves exitCode at its default.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

BackgroundProcess startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                               const std::string& workFolder, const std::string& logPath) {
  BackgroundProcess process;
  if (argv.empty()) return process;
  std::vector<std::string> envStrings = mergedEnvironment(extraEnv);
  std::vector<std::string> args = argv;
  std::vector<char*> envp = pointers(envStrings), argp = pointers(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = logPath.empty() ? "/dev/null" : logPath;
  // The log is appended to, and stderr is joined to it. No pipe is used, so the caller never reads
  // the output here.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
  pid_t pid = -1;
  // On a failed spawn pid keeps its default, which waitProcess treats as nothing to wait for.
  if (posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) process.pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  return process;
}

int waitProcess(BackgroundProcess& process, int timeoutSeconds) {
  if (process.pid <= 0) return -1;
  int status = 0;
  // Polls without blocking every 50 ms; a matching waitpid also reaps the child.
  const bool exited = waitUntil([&] { return waitpid(process.pid, &status, WNOHANG) == process.pid; }, timeoutSeconds);
  if (!exited) {
    // On timeout the child is killed and reaped, and -1 is returned, the same as for a death by
    // signal.
    kill(process.pid, SIGKILL);
    waitpid(process.pid, &status, 0);
    process.pid = -1;
    return -1;
  }
  process.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitUntil(const std::function<bool()>& check, double timeoutSeconds) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (check()) return true;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // check always runs at least once, even with a timeout of 0.
    if ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > timeoutSeconds) return false;
    usleep(50000);
  }
}

// The variable holds for the object's lifetime and is removed on destruction, whatever value it
// had before.
StalledOpen::StalledOpen(const std::string& path) { setenv("TARNWICK_AUDIO_STALL_OPEN", path.c_str(), 1); }

StalledOpen::~StalledOpen() { unsetenv("TARNWICK_AUDIO_STALL_OPEN"); }

}  // namespace testing_support
