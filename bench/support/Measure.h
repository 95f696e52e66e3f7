#pragma once
// Clocks and process figures shared by the benchmarks.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// CPU time of this process in milliseconds: on a machine shared with other
/// work the wall clock also counts the time spent waiting for a core.
inline double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

/// CPU seconds (user and system) this process has used so far.
inline double cpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// A "kB" field of /proc/self/status ("VmRSS:", "VmHWM:"); -1 when missing.
inline long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::stol(line.substr(length + 1));
  }
  return -1;
}

/// The 1-minute load average: wall-clock figures mean little on a busy machine.
inline double loadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

/// Records one headline figure for the side-by-side table that `make bench`
/// prints at the end (scripts/bench/compare-figures): appends the line
/// "KEY VALUE UNIT" to the file named by TARNWICK_BENCH_FIGURES, if set.
/// Our own figures use a bare key ("rescan_20000"); a peer's figure is
/// prefixed with the peer ("cmus.rescan_20000") and may be recorded as
/// "not-installed" through recordMissing.
inline void recordFigure(const char* key, double value, const char* unit) {
  const char* path = std::getenv("TARNWICK_BENCH_FIGURES");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %.6g %s\n", key, value, unit);
    std::fclose(f);
  }
}

/// Records that a peer's figure could not be measured ("not-installed").
inline void recordMissing(const char* key, const char* why = "not-installed") {
  const char* path = std::getenv("TARNWICK_BENCH_FIGURES");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s -\n", key, why);
    std::fclose(f);
  }
}

}  // namespace bench
