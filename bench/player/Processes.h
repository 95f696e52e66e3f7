#pragma once
// Child processes for the player benchmark: starting them with a changed
// environment, ending them, and the CPU time they used. Main thread only.

#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

/// Starts argv with the environment plus `extra` ("NAME=value" overrides,
/// a bare "NAME" takes the variable away), output to /dev/null; -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {});
/// As spawn, with the child's standard output going into a pipe whose
/// reading end (close-on-exec) is stored in `output`; -1 on failure.
pid_t spawnReading(const std::vector<std::string>& argv, const std::vector<std::string>& extra, int& output);
/// Runs argv to its end: its exit status, -1 when it could not run or died.
int runAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {});
/// Kills `pid` and reaps it.
void endProcess(pid_t pid);
/// Asks `pid` to end (SIGTERM), kills it after `graceSeconds`, and reaps it.
void stopProcess(pid_t pid, double graceSeconds);

/// User plus system CPU seconds of every thread of `pid` so far; -1 when
/// it is gone.
double childCpuSeconds(pid_t pid);

/// One thread's name and the CPU seconds it has run so far (the
/// scheduler's nanosecond count, finer than the clock ticks of /proc stat).
struct ThreadCpu {
  pid_t tid = 0;
  std::string name;
  double seconds = 0;
};
std::vector<ThreadCpu> threadCpu(pid_t pid);

/// The share of one core (percent) `pid` used over the next `seconds`, and
/// the wall time those seconds really took.
struct CpuShare {
  double wall = 0;
  double percent = 0;
};
CpuShare cpuShareOver(pid_t pid, double seconds);

/// Prints, per thread, the share of one core each used between `before`
/// and `after` (two threadCpu() readings `wall` seconds apart).
void printThreadShares(const std::vector<ThreadCpu>& before, const std::vector<ThreadCpu>& after, double wall);

}  // namespace bench
