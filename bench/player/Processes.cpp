#include "Processes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace bench {
namespace {

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra)
      replaced = replaced || x == name || x.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& x : extra)
    if (x.find('=') != std::string::npos) env.push_back(x);
  return env;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts argv with standard output on `stdoutFd` (/dev/null when -1) and
// standard error on /dev/null.
pid_t spawnWithOutput(const std::vector<std::string>& argv, const std::vector<std::string>& extra, int stdoutFd) {
  const std::vector<std::string> env = environmentWith(extra);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra) {
  return spawnWithOutput(argv, extra, -1);
}

pid_t spawnReading(const std::vector<std::string>& argv, const std::vector<std::string>& extra, int& output) {
  int ends[2];
  output = -1;
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  const pid_t pid = spawnWithOutput(argv, extra, ends[1]);
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return -1;
  }
  output = ends[0];
  return pid;
}

int runAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& extra) {
  const pid_t pid = spawn(argv, extra);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void endProcess(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void stopProcess(pid_t pid, double graceSeconds) {
  kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  endProcess(pid);
}

double childCpuSeconds(pid_t pid) {
  const std::string text = readAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  // Fields after the name start at "state" (field 3): utime is 14, stime 15.
  if (fields.size() < 13) return -1;
  const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
  return ticks / sysconf(_SC_CLK_TCK);
}

std::vector<ThreadCpu> threadCpu(pid_t pid) {
  std::vector<ThreadCpu> threads;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return threads;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    ThreadCpu thread;
    thread.tid = std::atoi(entry->d_name);
    const std::string base = tasks + "/" + entry->d_name;
    thread.name = readAll(base + "/comm");
    if (!thread.name.empty() && thread.name.back() == '\n') thread.name.pop_back();
    thread.seconds = std::atof(readAll(base + "/schedstat").c_str()) / 1e9;  // first field: ns on a core
    threads.push_back(thread);
  }
  closedir(dir);
  return threads;
}

void printThreadShares(const std::vector<ThreadCpu>& before, const std::vector<ThreadCpu>& after, double wall) {
  for (const ThreadCpu& now : after) {
    double start = 0;  // a thread begun in between counts from zero
    for (const ThreadCpu& then : before)
      if (then.tid == now.tid) start = then.seconds;
    const double percent = 100.0 * (now.seconds - start) / wall;
    if (percent >= 0.005) std::printf("    thread %-16s %.2f %%\n", now.name.c_str(), percent);
  }
}

CpuShare cpuShareOver(pid_t pid, double seconds) {
  const double before = childCpuSeconds(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  CpuShare share;
  share.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  share.percent = 100.0 * (childCpuSeconds(pid) - before) / share.wall;
  return share;
}

}  // namespace bench
