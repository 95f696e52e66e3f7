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
// - Playing through PulseAudio: the single MP3 again, for 60 s, through the
//   player's own output (the sound server's stream; TARNWICK_BENCH_AUDIO_OUTPUT
//   =sdl for the SDL one) to a private PulseAudio daemon (48 kHz null sink),
//   then mpv playing the same file to it for as long. Targets: at most 0.5 %
//   and at most a quarter of mpv's figure. Skipped, with a word, when the
//   daemon cannot start. Figures play_cpu_pulse and mpv.play_cpu_pulse; the
//   player's threads one by one.
//
// - Transport: how soon a command is heard, through the player's real audio
//   output to the same kind of private PulseAudio daemon, whose sink's
//   monitor is recorded: pause and resume by key, pause by the media
//   controls, a 5 s seek by key (and the silence in it), a volume step by
//   key, and the media controls' Position against the position heard.
//   Targets: 30 ms (seek 50 ms, its silence 20 ms, the position within
//   20 ms). Skipped, with a word, when the daemon, parec or dbus-daemon
//   cannot start. See TransportPhase.h; TARNWICK_BENCH_AUDIO_OUTPUT=sdl or
//   pulse chooses the output it goes through.
//
// TARNWICK_BENCH_PLAYER=PATH measures that build of the player instead of
// the build tree's (to set a change's figures beside the ones before it).
//
// The audio output is the runner's (TARNWICK_AUDIO_OUTPUT=none: the silent
// output, which takes the mixed audio in real time) but for the PulseAudio
// and transport phases. "quick" as an argument shortens every phase, for
// trying the benchmark out; "playing" runs only the playing phases, "pulse"
// only the PulseAudio one, "transport" only the transport one.

#include "Measure.h"
#include "Processes.h"
#include "PrivatePulse.h"
#include "TransportPhase.h"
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
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;

std::string workFolder;

std::string makeFolder(const std::string& name) {
  const std::string path = workFolder + "/" + name;
  mkdir(path.c_str(), 0755);
  return path;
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

// The 44.1 kHz 192 kbit/s pink-noise MP3 the playing phases play, long
// enough for `seconds` of measuring after the start; empty on failure.
std::string noiseMp3(double seconds) {
  const std::string mp3 = workFolder + "/noise-192k.mp3";
  const std::string duration = std::to_string(static_cast<int>(seconds) + 15);
  if (runAndWait({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "anoisesrc=color=pink:seed=3:amplitude=0.3:sample_rate=44100:duration=" + duration, "-ac", "2",
                  "-c:a", "libmp3lame", "-b:a", "192k", mp3}) != 0)
    return {};
  return mp3;
}

// Starts the player on `path` with `environment` added and waits until its
// window is up and it is past the start and the first length calculation;
// -1 when it did not start.
pid_t startPlaying(const std::string& player, MapWatch& watch, const std::string& path,
                   std::vector<std::string> environment) {
  static int started = 0;
  environment.push_back("XDG_DATA_HOME=" + makeFolder("play-data-" + std::to_string(++started)));
  watch.drain();
  const pid_t pid = spawn({player, path}, environment);
  if (pid < 0 || !watch.waitForPlayer(30)) {
    if (pid > 0) endProcess(pid);
    return -1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  return pid;
}

void playing(const std::string& player, MapWatch& watch, bool quick) {
  const double seconds = quick ? 10 : 60;
  const std::string mp3 = noiseMp3(seconds);
  if (mp3.empty()) {
    std::printf("playing: ffmpeg could not make the MP3\n");
    return;
  }
  const pid_t pid = startPlaying(player, watch, mp3, {});
  if (pid < 0) {
    std::printf("playing: the player did not start\n");
    return;
  }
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

// CPU of one client of `pulse` over `seconds`, taken only while it plays a
// stream to the daemon.
struct PulseReading {
  double wall = 0, percent = 0, serverPercent = 0;
  std::vector<ThreadCpu> threadsBefore, threadsAfter;
};

bool readWhilePlaying(const PrivatePulse& pulse, pid_t pid, double seconds, PulseReading& reading) {
  int connected = 0, running = 0;
  pulse.countStreams(connected, running);
  if (running < 1) return false;
  reading.threadsBefore = threadCpu(pid);
  const double before = childCpuSeconds(pid), serverBefore = childCpuSeconds(pulse.pid());
  const Clock::time_point t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  reading.wall = secondsSince(t0);
  reading.percent = 100.0 * (childCpuSeconds(pid) - before) / reading.wall;
  reading.serverPercent = 100.0 * (childCpuSeconds(pulse.pid()) - serverBefore) / reading.wall;
  reading.threadsAfter = threadCpu(pid);
  return true;
}

// mpv playing the same file to the same daemon, after the player: its
// percentage of a core, or -1.
double mpvThroughPulse(const PrivatePulse& pulse, const std::string& mp3, double seconds) {
  const pid_t mpv = spawn({"mpv", "--no-video", "--ao=pulse", "--really-quiet", "--input-terminal=no", mp3},
                          pulse.clientEnvironment());
  if (mpv < 0) {
    std::printf("  mpv: not installed\n");
    recordMissing("mpv.play_cpu_pulse");
    return -1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // past its start
  PulseReading reading;
  const bool played = readWhilePlaying(pulse, mpv, seconds, reading);
  endProcess(mpv);
  if (!played) {
    std::printf("  mpv: played no stream to the daemon\n");
    recordMissing("mpv.play_cpu_pulse", "no-stream");
    return -1;
  }
  std::printf("  mpv --no-video --ao=pulse, the next %.0f s: %.2f %% of one core (sound server %.2f %%)\n",
              reading.wall, reading.percent, reading.serverPercent);
  recordFigure("mpv.play_cpu_pulse", reading.percent, "%");
  return reading.percent;
}

// Through the sound server a desktop has: the player's real output
// (TARNWICK_AUDIO_OUTPUT taken away, or TARNWICK_BENCH_AUDIO_OUTPUT's) plays to a private PulseAudio daemon
// whose sink runs at 48 kHz, so the 44.1 kHz MP3 is resampled as on a usual
// desktop. Then mpv plays the same file to the same daemon, alone as well:
// a sink serves its streams at the shortest latency any of them asks for.
void playingPulse(const std::string& player, MapWatch& watch, bool quick) {
  constexpr int kSinkRate = 48000;
  const double seconds = quick ? 10 : 60;
  const std::string mp3 = noiseMp3(seconds);
  if (mp3.empty()) {
    std::printf("playing through PulseAudio: ffmpeg could not make the MP3\n");
    return;
  }
  PrivatePulse pulse(makeFolder("pulse"), kSinkRate);
  if (!pulse.ok()) {
    std::printf("playing through PulseAudio: skipped, %s\n", pulse.failure().c_str());
    return;
  }
  std::vector<std::string> environment = pulse.clientEnvironment();
  const char* chosen = std::getenv("TARNWICK_BENCH_AUDIO_OUTPUT");
  const std::string output = chosen && *chosen ? chosen : "";
  // Taken away: the player's own choice, the sound server's stream.
  environment.push_back(output.empty() ? "TARNWICK_AUDIO_OUTPUT" : "TARNWICK_AUDIO_OUTPUT=" + output);
  environment.push_back("SDL_AUDIODRIVER=pulseaudio");
  const pid_t pid = startPlaying(player, watch, mp3, environment);
  if (pid < 0) {
    std::printf("playing through PulseAudio: the player did not start\n");
    return;
  }
  PulseReading reading;
  const bool played = readWhilePlaying(pulse, pid, seconds, reading);
  endProcess(pid);
  if (!played) {
    std::printf("playing through PulseAudio: the player played no stream to the daemon\n");
    return;
  }
  std::printf("CPU while playing a 192 kbit/s 44.1 kHz MP3 for %.0f s through PulseAudio (%s output, %d Hz sink; "
              "load average %.2f):\n",
              reading.wall, output.empty() ? "its own" : output.c_str(), pulse.sinkRate(), loadAverage());
  std::printf("  player %.2f %% of one core   target <= 0.5 %%   %s   (sound server %.2f %%)\n", reading.percent,
              reading.percent <= 0.5 ? "OK" : "OVER TARGET", reading.serverPercent);
  printThreadShares(reading.threadsBefore, reading.threadsAfter, reading.wall);
  recordFigure("play_cpu_pulse", reading.percent, "%");
  const double mpv = mpvThroughPulse(pulse, mp3, seconds);
  if (mpv > 0)
    std::printf("  player / mpv: %.2f   target <= 0.25   %s\n", reading.percent / mpv,
                reading.percent / mpv <= 0.25 ? "OK" : "OVER TARGET");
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
  const CpuShare share = cpuShareOver(pid, seconds);
  endProcess(pid);
  std::printf("CPU while playing a folder of %d-second 192 kbit/s MP3s for %.0f s (each next one queued ahead): "
              "%.2f %% of one core\n",
              trackSeconds, share.wall, share.percent);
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
  const CpuShare share = cpuShareOver(pid, seconds);
  endProcess(pid);
  std::printf("CPU idle, nothing loaded, for %.0f s: %.3f %% of one core   target < 0.2 %%   %s\n", share.wall,
              share.percent, share.percent < 0.2 ? "OK" : "OVER TARGET");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, onlyPlaying = false, onlyPulse = false, onlyTransport = false;
  for (int i = 1; i < argc; ++i) {
    quick = quick || std::strcmp(argv[i], "quick") == 0;
    onlyPlaying = onlyPlaying || std::strcmp(argv[i], "playing") == 0;
    onlyPulse = onlyPulse || std::strcmp(argv[i], "pulse") == 0;
    onlyTransport = onlyTransport || std::strcmp(argv[i], "transport") == 0;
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
  const bool all = !onlyPlaying && !onlyPulse && !onlyTransport;
  if (all) {
    startUp(player, watch, quick);
    idle(player, watch, quick);
  }
  if (all || onlyPlaying) {
    playing(player, watch, quick);
    playingList(player, watch, quick);
  }
  if (all || onlyPlaying || onlyPulse) playingPulse(player, watch, quick);
  if (all || onlyTransport) transportPhase(player, makeFolder("transport"), quick);
  runAndWait({"rm", "-rf", workFolder});
  return 0;
}
