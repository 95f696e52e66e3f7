// The library scanner over a synthetic library of 20,000 tagged files (70%
// MP3, the rest Ogg Vorbis, FLAC and WMA, in artist/album folders, some
// non-ASCII tags), made by scripts/bench/gen-scan-library and kept in the
// build tree between runs. Warm page cache.
//
// Figures: the bare walk and stat of the tree, the first scan into an empty
// database, and the rescan of the unchanged library, each as the median of a
// few runs, with files per second and the CPU time of this process.
// Targets: first scan under 5 s; unchanged rescan under 0.4 s (stretch 0.105 s)
// and at most 1.3 times the bare walk and stat.
// A second library of the same size holds today's kinds mixed in (a third
// MP3, the rest Ogg Vorbis, FLAC, Opus, AAC in M4A, WavPack, Monkey's Audio,
// AIFF and WMA): its first scan is measured too.
// Recorded figures (bench::recordFigure, wall medians in seconds):
// walk_stat_20000, rescan_20000, first_scan_20000, first_scan_mixed_20000.

#include "Measure.h"
#include "audio/engine/Engine.h"
#include "library/DBHandler.h"
#include "library/DirectoryScanner.h"
#include "audio/tags/TagReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace bench;

constexpr int kFiles = 20000;
constexpr double kFirstScanTarget = 5.0;
constexpr double kRescanTarget = 0.4;
constexpr double kRescanStretch = 0.105;
constexpr double kRescanToWalkTarget = 1.3;


double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every entry of the tree listed and every non-folder stat-ed, as the scan's
// walk does before it touches the database. Returns the number of files.
int walkAndStat(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int files = 0;
  std::vector<std::string> subfolders;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (entry->d_type == DT_DIR) {
      subfolders.push_back(folder + "/" + entry->d_name);
      continue;
    }
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) ++files;
  }
  closedir(dir);
  for (const std::string& sub : subfolders) files += walkAndStat(sub);
  return files;
}

struct ScanResult {
  double seconds = 0;
  double cpu = 0;
  int processed = 0;
};

ScanResult runScan(DBHandler& database, TagReader& reader, engine::System& system, const std::string& library) {
  DirectoryScanner scanner(database, reader, system);
  const std::atomic<bool> stop{false};
  const double cpuStart = cpuSeconds();
  const Clock::time_point start = Clock::now();
  scanner.scan({library.c_str()}, stop);
  return {secondsSince(start), cpuSeconds() - cpuStart, scanner.processed.load()};
}

// Three first scans of `library`, each into a new database; after the last,
// five unchanged rescans when `rescans` is given. False when the database
// cannot be made.
bool scanRounds(TagReader& reader, engine::System& system, const std::string& library,
                const std::string& databasePath, std::vector<ScanResult>& firstScans,
                std::vector<ScanResult>* rescans) {
  for (int round = 0; round < 3; ++round) {
    unlink(databasePath.c_str());
    DBHandler database(databasePath);
    if (!database.openError().empty()) {
      std::fprintf(stderr, "database: %s\n", database.openError().c_str());
      return false;
    }
    firstScans.push_back(runScan(database, reader, system, library));
    if (round == 2 && rescans) {
      for (int again = 0; again < 5; ++again) rescans->push_back(runScan(database, reader, system, library));
    }
  }
  return true;
}

// Prints the medians of the runs; returns the wall-clock median.
double printScan(const char* what, const std::vector<ScanResult>& runs, double target) {
  std::vector<double> seconds, cpu;
  for (const ScanResult& run : runs) {
    seconds.push_back(run.seconds);
    cpu.push_back(run.cpu);
  }
  const double wall = median(seconds);
  std::printf("  %-16s %7.3f s  %7.0f files/s  cpu %6.3f s   target < %.3f s  %s\n", what, wall, kFiles / wall,
              median(cpu), target, wall < target ? "ok" : "MISSED");
  return wall;
}

}  // namespace

int main() {
  const std::string library = std::string(TARNWICK_BUILD_DIR) + "/bench-data/scan-library";
  const Clock::time_point generateStart = Clock::now();
  if (!runProgram({std::string(TARNWICK_SOURCE_DIR) + "/scripts/bench/gen-scan-library", library,
                   std::to_string(kFiles)})) {
    std::fprintf(stderr, "making the library failed\n");
    return 1;
  }
  const double generateSeconds = secondsSince(generateStart);

  std::unique_ptr<engine::System> system;
  if (engine::System::create(system) != engine::Result::Ok ||
      system->setOutput(engine::OutputType::NoSound) != engine::Result::Ok ||
      system->init(4) != engine::Result::Ok) {
    std::fprintf(stderr, "engine start failed\n");
    return 1;
  }
  TagReader reader;

  const int filesFound = walkAndStat(library);  // also warms the cache
  std::vector<double> walkTimes, walkCpu;
  for (int round = 0; round < 5; ++round) {
    const double cpuStart = cpuSeconds();
    const Clock::time_point start = Clock::now();
    walkAndStat(library);
    walkTimes.push_back(secondsSince(start));
    walkCpu.push_back(cpuSeconds() - cpuStart);
  }

  const std::string databasePath = "scan-bench.db";
  const std::string mixedLibrary = std::string(TARNWICK_BUILD_DIR) + "/bench-data/scan-library-mixed";
  if (!runProgram({std::string(TARNWICK_SOURCE_DIR) + "/scripts/bench/gen-scan-library", mixedLibrary,
                   std::to_string(kFiles), "--mixed"})) {
    std::fprintf(stderr, "making the mixed library failed\n");
    return 1;
  }
  walkAndStat(mixedLibrary);  // warms the cache
  std::vector<ScanResult> mixedScans, firstScans, rescans;
  if (!scanRounds(reader, *system, mixedLibrary, databasePath, mixedScans, nullptr) ||
      !scanRounds(reader, *system, library, databasePath, firstScans, &rescans)) {
    return 1;
  }
  system.reset();

  std::printf("library scan, %d files (70%% MP3, 10%% each Ogg, FLAC, WMA), warm cache, load %.1f:\n", kFiles,
              loadAverage());
  if (generateSeconds > 1) std::printf("  (library made in %.1f s)\n", generateSeconds);
  const double walk = median(walkTimes);
  std::printf("  %-16s %7.3f s                 cpu %6.3f s   (%d files listed and stat-ed)\n", "walk + stat", walk,
              median(walkCpu), filesFound);
  const double firstScan = printScan("first scan", firstScans, kFirstScanTarget);
  const double rescan = printScan("unchanged rescan", rescans, kRescanTarget);
  std::printf("  %-16s %7.3f s  %s\n", "rescan stretch", kRescanStretch, rescan < kRescanStretch ? "ok" : "not reached");
  // Less dependent on the machine's load than the seconds: MPD re-checks
  // such a library in 0.105 s where the bare walk and stat take 0.04 s.
  std::printf("  rescan / (walk + stat): %.2f  target <= %.1f  %s  (MPD: 2.6)\n", rescan / walk, kRescanToWalkTarget,
              rescan / walk <= kRescanToWalkTarget ? "ok" : "MISSED");
  recordFigure("walk_stat_20000", walk, "s");
  recordFigure("rescan_20000", rescan, "s");
  recordFigure("first_scan_20000", firstScan, "s");
  const double mixedScan = printScan("first scan mixed", mixedScans, kFirstScanTarget);
  std::printf("    (a third MP3; Ogg Vorbis, FLAC, Opus, AAC, WavPack, APE, AIFF, WMA: %.2f x the MP3-heavy scan)\n",
              mixedScan / firstScan);
  recordFigure("first_scan_mixed_20000", mixedScan, "s");
  for (const ScanResult& run : mixedScans) {
    if (run.processed != kFiles) {
      std::printf("  FAILED: a first scan of the mixed library counted %d of %d files\n", run.processed, kFiles);
      return 1;
    }
  }

  for (const ScanResult& run : firstScans) {
    if (run.processed != kFiles) {
      std::printf("  FAILED: a first scan counted %d of %d files\n", run.processed, kFiles);
      return 1;
    }
  }
  for (const ScanResult& run : rescans) {
    if (run.processed != kFiles) {
      std::printf("  FAILED: a rescan counted %d of %d files\n", run.processed, kFiles);
      return 1;
    }
  }
  return 0;
}
