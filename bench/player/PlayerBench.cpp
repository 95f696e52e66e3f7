// The real program, started as a child process on the X display:
//
// - Start-up: time from launch to the main window mapped by the X server,
//   with a 10,000-entry "last.m3u" whose files exist and a 100,000-track
//   library database. Target: median under 500 ms.
// - Playing: CPU time of the whole player process (/proc, every thread)
//   while it plays a 192 kbit/s MP3 for 60 s with the playlist and library
//   windows hidden. Target: under 1.5 % of one core. Reference over the same
//   minute, side by side: `ffmpeg -threads 1 -re -i FILE -f null -`.
// - Playing a list: the same over 60 s of a folder of 12-second 192 kbit/s
//   MP3s, five joins in the minute, each next track opened and queued ahead
//   of its join. Target: not above the single MP3's figure.
// - Idle: the player with nothing loaded for 30 s. Target: under 0.2 %.
//
// TARNWICK_BENCH_PLAYER=PATH measures that build of the player instead of
// the build tree's (to set a change's figures beside the ones before it).
//
// The audio output is the runner's (TARNWICK_AUDIO_OUTPUT=none: the silent
// output, which takes the mixed audio in real time). "quick" as an argument
// shortens every phase, for trying the benchmark out; "playing" runs only
// the two playing phases.

#include "Measure.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "library/LibraryTrack.h"

#include <X11/Xlib.h>

#include <fx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace bench;

std::string workFolder;

std::string makeFolder(const std::string& name) {
  const std::string path = workFolder + "/" + name;
  mkdir(path.c_str(), 0755);
  return path;
}

// Starts argv with the environment plus `extra` ("NAME=value" overrides);
// -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int runAndWait(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void endProcess(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// User plus system CPU seconds of every thread of `pid` so far.
double childCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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

// Watches the X server for a top-level window named "Tarnwick Audio Player"
// being mapped.
class MapWatch {
 public:
  MapWatch() : display_(XOpenDisplay(nullptr)) {
    if (display_) {
      XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
      XSync(display_, False);
    }
  }
  ~MapWatch() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  /// Forgets events seen so far.
  void drain() {
    XSync(display_, False);
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }
  /// Waits up to `seconds` for the player's main window to be mapped.
  bool waitForPlayer(double seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != MapNotify) continue;
        char* name = nullptr;
        bool match = false;
        if (XFetchName(display_, event.xmap.window, &name) && name) {
          match = std::strcmp(name, "Tarnwick Audio Player") == 0;
          XFree(name);
        }
        if (match) return true;
      }
      fd_set read;
      FD_ZERO(&read);
      FD_SET(ConnectionNumber(display_), &read);
      timeval wait{0, 2000};
      select(ConnectionNumber(display_) + 1, &read, nullptr, nullptr, &wait);
    }
    return false;
  }

 private:
  Display* display_;
};

std::string copyPlayer() {
  const std::string bin = makeFolder("bin");
  const char* chosen = std::getenv("TARNWICK_BENCH_PLAYER");
  const std::string source = chosen && *chosen ? chosen : std::string(TARNWICK_BUILD_DIR) + "/tarnwick";
  if (runAndWait({"cp", source, bin + "/tarnwick"}) != 0) return {};
  return bin + "/tarnwick";
}

bool fillLibrary(const std::string& dbPath, int tracks) {
  DBHandler db(dbPath);
  if (!db.beginTransaction()) return false;
  for (int i = 0; i < tracks; ++i) {
    LibraryTrack t;
    t.title = FX::FXStringFormat("Title %d", i);
    t.artist = FX::FXStringFormat("Artist %d", i % 3000);
    t.album = FX::FXStringFormat("Album %d", i % 9000);
    t.genre = (i % 3) ? "Rock" : "Jazz";
    t.path = FX::FXStringFormat("/library/artist%d/album%d", i % 3000, i % 9000);
    t.filename = FX::FXStringFormat("%06d.mp3", i);
    t.type = "MP3";
    t.changed = 1000000 + i;
    t.md5 = fingerprint(t.fullPath().text());
    if (!db.insertTrack(t)) return false;
  }
  return db.endTransaction();
}

void startUp(const std::string& player, MapWatch& watch, bool quick) {
  const int entries = 10000, tracks = quick ? 20000 : 100000, runs = quick ? 3 : 7;
  const std::string dataHome = makeFolder("startup-data");
  const std::string data = dataHome + "/TarnwickAudioPlayer";
  mkdir(data.c_str(), 0755);
  const std::string music = makeFolder("music");
  const std::string original = music + "/original.wav";
  if (runAndWait({"cp", std::string(TARNWICK_FIXTURE_DIR) + "/engine-short.wav", original}) != 0) {
    std::printf("start-up: cannot copy the fixture\n");
    return;
  }
  std::ofstream m3u(data + "/last.m3u");
  m3u << "#EXTM3U\n";
  for (int i = 0; i < entries; ++i) {
    const std::string path = music + "/track-" + std::to_string(i) + ".wav";
    if (link(original.c_str(), path.c_str()) != 0) {
      std::printf("start-up: cannot link %s\n", path.c_str());
      return;
    }
    m3u << "#EXTINF:1,Track " << i << "\n" << path << "\n";
  }
  m3u.close();
  std::ofstream(data + "/player.ini") << "playpos=0\nvolume=100\nlibrarydirs=" << music << "\n";
  if (!fillLibrary(data + "/MusicLibrary.db", tracks)) {
    std::printf("start-up: cannot fill the library database\n");
    return;
  }

  std::vector<double> times;
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the caches
    watch.drain();
    const Clock::time_point launched = Clock::now();
    const pid_t pid = spawn({player}, {"XDG_DATA_HOME=" + dataHome});
    const bool mapped = pid > 0 && watch.waitForPlayer(30);
    const double ms = msSince(launched);
    if (pid > 0) endProcess(pid);  // killed: nothing is saved over the prepared files
    if (!mapped) {
      std::printf("start-up: the main window did not appear\n");
      return;
    }
    if (run > 0) times.push_back(ms);
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::printf("start-up to the mapped main window, %d playlist entries, %d library tracks:\n", entries, tracks);
  std::printf("  median %.0f ms over %zu runs (min %.0f, max %.0f)   target < 500 ms   %s\n", median, times.size(),
              sorted.front(), sorted.back(), median < 500 ? "OK" : "OVER TARGET");
}

void playing(const std::string& player, MapWatch& watch, bool quick) {
  const double seconds = quick ? 10 : 60;
  const std::string mp3 = makeFolder("mp3") + "/noise-192k.mp3";
  const std::string duration = std::to_string(static_cast<int>(seconds) + 15);
  if (runAndWait({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "anoisesrc=color=pink:seed=3:amplitude=0.3:sample_rate=44100:duration=" + duration, "-ac", "2",
                  "-c:a", "libmp3lame", "-b:a", "192k", mp3}) != 0) {
    std::printf("playing: ffmpeg could not make the MP3\n");
    return;
  }
  const std::string dataHome = makeFolder("play-data");
  watch.drain();
  const pid_t pid = spawn({player, mp3}, {"XDG_DATA_HOME=" + dataHome});
  if (pid < 0 || !watch.waitForPlayer(30)) {
    std::printf("playing: the player did not start\n");
    if (pid > 0) endProcess(pid);
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // past the start and the first length calculation
  const double before = childCpuSeconds(pid);
  const Clock::time_point t0 = Clock::now();
  const pid_t reference = spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-re", "-i", mp3, "-t",
                                 std::to_string(static_cast<int>(seconds)), "-f", "null", "-"});
  int status = 0;
  rusage usage{};
  const bool referenceRan = reference > 0 && wait4(reference, &status, 0, &usage) == reference;
  std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  const double wall = secondsSince(t0);
  const double used = childCpuSeconds(pid) - before;
  endProcess(pid);
  const double percent = 100.0 * used / wall;
  std::printf("CPU while playing a 192 kbit/s MP3 for %.0f s (whole process, windows hidden):\n", wall);
  std::printf("  player %.2f %% of one core   target < 1.5 %%   %s\n", percent, percent < 1.5 ? "OK" : "OVER TARGET");
  if (referenceRan) {
    const double ff = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
    std::printf("  reference: ffmpeg -threads 1 -re -i FILE -f null - over the same minute: %.2f %% of one core\n",
                100.0 * ff / wall);
  }
}

// Makes `count` MP3s of `seconds` each (different noise in each) in a new
// folder; empty on failure.
std::string makeMp3Folder(const std::string& name, int count, int seconds) {
  const std::string folder = makeFolder(name);
  for (int i = 0; i < count; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "/%02d.mp3", i + 1);
    if (runAndWait({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "anoisesrc=color=pink:seed=" + std::to_string(i + 3) +
                        ":amplitude=0.3:sample_rate=44100:duration=" + std::to_string(seconds),
                    "-ac", "2", "-c:a", "libmp3lame", "-b:a", "192k", folder + file}) != 0)
      return {};
  }
  return folder;
}

void playingList(const std::string& player, MapWatch& watch, bool quick) {
  const double seconds = quick ? 10 : 60;
  const int trackSeconds = quick ? 4 : 12;
  const std::string folder = makeMp3Folder("list", static_cast<int>(seconds) / trackSeconds + 2, trackSeconds);
  if (folder.empty()) {
    std::printf("playing a list: ffmpeg could not make the MP3s\n");
    return;
  }
  const std::string dataHome = makeFolder("list-data");
  watch.drain();
  const pid_t pid = spawn({player, folder}, {"XDG_DATA_HOME=" + dataHome});
  if (pid < 0 || !watch.waitForPlayer(30)) {
    std::printf("playing a list: the player did not start\n");
    if (pid > 0) endProcess(pid);
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // past the start and the list's length calculation
  const double before = childCpuSeconds(pid);
  const Clock::time_point t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = secondsSince(t0);
  const double percent = 100.0 * (childCpuSeconds(pid) - before) / wall;
  endProcess(pid);
  std::printf("CPU while playing a folder of %d-second 192 kbit/s MP3s for %.0f s (each next one queued ahead): "
              "%.2f %% of one core\n",
              trackSeconds, wall, percent);
}

void idle(const std::string& player, MapWatch& watch, bool quick) {
  const double seconds = quick ? 10 : 30;
  const std::string dataHome = makeFolder("idle-data");
  watch.drain();
  const pid_t pid = spawn({player}, {"XDG_DATA_HOME=" + dataHome});
  if (pid < 0 || !watch.waitForPlayer(30)) {
    std::printf("idle: the player did not start\n");
    if (pid > 0) endProcess(pid);
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double before = childCpuSeconds(pid);
  const Clock::time_point t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = secondsSince(t0);
  const double percent = 100.0 * (childCpuSeconds(pid) - before) / wall;
  endProcess(pid);
  std::printf("CPU idle, nothing loaded, for %.0f s: %.3f %% of one core   target < 0.2 %%   %s\n", wall, percent,
              percent < 0.2 ? "OK" : "OVER TARGET");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, onlyPlaying = false;
  for (int i = 1; i < argc; ++i) {
    quick = quick || std::strcmp(argv[i], "quick") == 0;
    onlyPlaying = onlyPlaying || std::strcmp(argv[i], "playing") == 0;
  }
  char folder[] = "/tmp/tarnwick-player-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  workFolder = folder;
  MapWatch watch;
  if (!watch.ok()) {
    std::printf("bench_player: no X display\n");
    return 1;
  }
  const std::string player = copyPlayer();
  if (player.empty()) {
    std::printf("bench_player: cannot copy %s/tarnwick\n", TARNWICK_BUILD_DIR);
    return 1;
  }
  if (!onlyPlaying) {
    startUp(player, watch, quick);
    idle(player, watch, quick);
  }
  playing(player, watch, quick);
  playingList(player, watch, quick);
  runAndWait({"rm", "-rf", workFolder});
  return 0;
}
