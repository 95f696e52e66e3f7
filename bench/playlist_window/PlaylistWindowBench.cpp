// Playlist window: how long a freshly added playlist of 1,000 files takes
// until every entry has its length and title, with the window shown.
//
// First run: the library knows the files (as after a scan) but holds no
// length, so every file is opened with accurate time. Second run: the
// lengths measured by the first run are in the library, so every file is
// opened for its tags only. The measured lengths are written to the
// database in one transaction between the runs, as the library service does.
//
// The measuring keeps a few non-blocking opens running ahead of its
// position (the engine works through them one after another on its open
// worker), polls them every millisecond, and shows what ended in the list a few
// times a second. Targets: 1,000 new files in under 1.5 s, 1,000 known ones
// in under 0.3 s, no event-loop round over 20 ms of GUI-thread time, and the
// list changing a few times a second rather than once per entry. (Before,
// one open at a time on a 20 ms timer took two steps, 40 ms, per file: 41 s
// for 1,000 files whether the library knew them or not.)
//
// Figures recorded (bench::recordFigure): playlist_new_1000 and
// playlist_known_1000 (wall seconds of the two runs; with another COUNT the
// keys say that count), playlist_max_step_ms (the longest event-loop round of
// both runs in GUI-thread CPU time, ms).
//
// The 1,000 files are symbolic links to the six 3-second fixtures (WAV,
// FLAC, MP3 CBR and VBR, Ogg, WMA) in turn; each has its own path, so its
// own fingerprint. Last, 5,000 restored entries whose files were deleted from
// a folder that still exists are walked and dropped. Usage:
// bench_playlist_window [COUNT]

#include "app/Services.h"
#include "playback/Playback.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "audio/tags/TagReader.h"
#include "playlistwindow/PlayList.h"
#include "playlist/PlaylistModel.h"
#include "playlistwindow/LoopSteps.h"
#include "playlistwindow/PlaylistDialog.h"
#include "playlist/PlaylistFiles.h"

#include "Measure.h"

#include <fx.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ftw.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace FX;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultCount = 1000;
constexpr int kVanishedCount = 5000;
constexpr double kStepTargetMs = 20.0;
constexpr double kNewTargetMsPerFile = 1.5;    // 1.5 s for 1,000
constexpr double kKnownTargetMsPerFile = 0.3;  // 0.3 s for 1,000
const char* const kFixtures[] = {"tone-440.wav", "tone-523.flac", "tone-587.mp3",
                                 "tone-659-vbr.mp3", "tone-698.ogg", "tone-784.wma"};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The dialog with each calculation step timed.
class TimedDialog : public PlaylistDialog {
public:
  using PlaylistDialog::PlaylistDialog;
  long handle(FXObject* sender, FXSelector selector, void* data) override {
    if (FXSELTYPE(selector) != SEL_TIMEOUT || FXSELID(selector) != ID_CALC_TIMER) {
      return PlaylistDialog::handle(sender, selector, data);
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    const long handled = PlaylistDialog::handle(sender, selector, data);
    stepMs.push_back(ms(std::chrono::steady_clock::now() - start));
    stepCpuMs.push_back(threadCpuMs() - cpuStart);
    return handled;
  }
  void clearSteps() {
    stepMs.clear();
    stepCpuMs.clear();
  }
  std::vector<double> stepMs;     // wall time, which on a busy machine includes waiting for a core
  std::vector<double> stepCpuMs;  // CPU time of the GUI thread
};

// Hosts the window as the player does, with a real playback; queues
// measured lengths as the library does.
class BenchPlayer : public FXMainWindow, public PlaylistWindowHost, public PlayRecorder, public StepScheduler {
  FXDECLARE(BenchPlayer)
protected:
  BenchPlayer() = default;

public:
  BenchPlayer(FXApp* app, Services& services)
      : FXMainWindow(app, "bench", nullptr, nullptr, DECOR_TITLE, 0, 0, 100, 50),
        playback(std::make_unique<Playback>(services.soundSystem(), services.tagReader(), *this, *this)),
        playlist(&playback->playlist()) {}
  ~BenchPlayer() override {
    getApp()->removeChore(this, ID_ADD_STEP);
    getApp()->removeTimeout(this, ID_ADD_STEP);
  }
  void addFiles(const std::vector<std::string>& paths, int start) { playback->addPaths(paths, start); }
  void clearPlaylist(bool stop) { playback->clear(stop); }
  DialogPlace& dialogPlace() override { return dialogs; }
  void showLoadFilesDialog() override {}
  void closePlayer() override {}
  void recordTrackUpdate(const FXString& md5, int, int length) override { pending.emplace_back(md5.text(), length); }
  void scheduleAddStep(int delayMs) override { scheduleLoopStep(*getApp(), this, ID_ADD_STEP, delayMs); }
  long onAddStep(FXObject*, FXSelector, void*) {
    playback->runAddStep();
    return 1;
  }
  enum { ID_ADD_STEP = FXMainWindow::ID_LAST, ID_LAST };

  void writePending(DBHandler& database) {
    database.beginTransaction();
    for (const auto& update : pending) database.updateLength(update.first.c_str(), update.second);
    database.endTransaction();
    pending.clear();
  }

  std::unique_ptr<Playback> playback;
  PlaylistModel* playlist = nullptr;  // playback's
  TimedDialog* dialog = nullptr;
  DialogPlace dialogs;
  std::vector<std::pair<std::string, int>> pending;
};

FXDEFMAP(BenchPlayer) BenchPlayerMap[] = {
    FXMAPFUNC(SEL_CHORE, BenchPlayer::ID_ADD_STEP, BenchPlayer::onAddStep),
    FXMAPFUNC(SEL_TIMEOUT, BenchPlayer::ID_ADD_STEP, BenchPlayer::onAddStep),
};
FXIMPLEMENT(BenchPlayer, FXMainWindow, BenchPlayerMap, ARRAYNUMBER(BenchPlayerMap))

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

std::vector<std::string> makeFiles(const std::string& folder, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const char* fixture = kFixtures[i % 6];
    const std::string target = std::string(TARNWICK_FIXTURE_DIR) + "/" + fixture;
    const std::string path = folder + "/" + std::to_string(i) + "-" + fixture;
    if (symlink(target.c_str(), path.c_str()) != 0) return {};
    paths.push_back(path);
  }
  return paths;
}

// The files as the scanner would have stored them: known, no length yet.
void storeInLibrary(DBHandler& database, const std::vector<std::string>& paths) {
  database.beginTransaction();
  for (const std::string& path : paths) {
    LibraryTrack track;
    track.filename = FXPath::name(path.c_str());
    track.path = FXPath::directory(path.c_str());
    track.type = "MP3";
    track.changed = static_cast<FXint>(FXStat::modified(path.c_str()));
    track.md5 = fingerprint(path.c_str());
    database.insertTrack(track);
  }
  database.endTransaction();
}

bool allMeasured(const PlaylistModel& list) {
  for (int i = 0; i < list.count(); ++i) {
    if (list.entry(i).needsInfo) return false;
  }
  return true;
}

struct RunFigures {
  double totalMs = 0;
  size_t steps = 0;
  double longestStepMs = 0;
  double longestStepCpuMs = 0;
  double p99StepMs = 0;
  double longestIterationMs = 0;  // one event-loop round: a step, a repaint, a relayout...
  double longestIterationCpuMs = 0;
  int measured = 0;
  int listUpdates = 0;  // event-loop rounds after which more entries showed their length and title
};

int measuredCount(const PlaylistModel& list) {
  int measured = 0;
  for (int i = 0; i < list.count(); ++i) measured += list.entry(i).needsInfo ? 0 : 1;
  return measured;
}

RunFigures measureOnce(FXApp& app, BenchPlayer& player, const std::vector<std::string>& paths) {
  player.dialog->clearSteps();
  const Clock::time_point start = Clock::now();
  player.addFiles(paths, -1);
  const Clock::time_point giveUp = start + std::chrono::minutes(10);
  double longestIteration = 0;
  double longestIterationCpu = 0;
  int listUpdates = 0;
  int shownMeasured = 0;
  while ((player.dialog->isLengthCalcPending() || !allMeasured(*player.playlist)) &&
         Clock::now() < giveUp) {
    const Clock::time_point before = Clock::now();
    const double cpuBefore = threadCpuMs();
    const bool handled = app.runOneEvent(false);
    longestIteration = std::max(longestIteration, ms(Clock::now() - before));
    longestIterationCpu = std::max(longestIterationCpu, threadCpuMs() - cpuBefore);
    const int nowMeasured = measuredCount(*player.playlist);
    if (nowMeasured != shownMeasured) ++listUpdates;
    shownMeasured = nowMeasured;
    if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RunFigures figures;
  figures.listUpdates = listUpdates;
  figures.longestIterationMs = longestIteration;
  figures.longestIterationCpuMs = longestIterationCpu;
  figures.totalMs = ms(Clock::now() - start);
  std::vector<double> steps = player.dialog->stepMs;
  figures.steps = steps.size();
  std::sort(steps.begin(), steps.end());
  if (!steps.empty()) {
    figures.longestStepMs = steps.back();
    figures.p99StepMs = steps[steps.size() * 99 / 100];
  }
  for (double step : player.dialog->stepCpuMs) figures.longestStepCpuMs = std::max(figures.longestStepCpuMs, step);
  const PlaylistModel& list = *player.playlist;
  for (int i = 0; i < list.count(); ++i) {
    if (list.entry(i).length > 0 && !list.entry(i).needsInfo) ++figures.measured;
  }
  return figures;
}

// A restored playlist (titles and lengths known) whose files are all gone:
// the calculation walks it from the start and drops every entry.
// The folder must exist: entries on a missing folder (an unmounted drive)
// are kept, not dropped.
RunFigures dropVanished(FXApp& app, BenchPlayer& player, const std::string& folder, int count) {
  PlaylistModel& list = *player.playlist;
  player.clearPlaylist(false);
  for (int i = 0; i < count; ++i) {
    list.append(FXStringFormat("Gone %d", i), 180, FXStringFormat("%s/gone-%d.mp3", folder.c_str(), i));
  }
  list.orderAppended(count, -1);
  player.dialog->clearSteps();
  const Clock::time_point start = Clock::now();
  list.setMeasuringPosition(0);
  player.dialog->startLengthCalc();
  double longestIteration = 0;
  double longestIterationCpu = 0;
  while (list.count() > 0 && Clock::now() - start < std::chrono::minutes(5)) {
    const Clock::time_point before = Clock::now();
    const double cpuBefore = threadCpuMs();
    const bool handled = app.runOneEvent(false);
    longestIteration = std::max(longestIteration, ms(Clock::now() - before));
    longestIterationCpu = std::max(longestIterationCpu, threadCpuMs() - cpuBefore);
    if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RunFigures figures;
  figures.totalMs = ms(Clock::now() - start);
  figures.steps = player.dialog->stepMs.size();
  for (double step : player.dialog->stepMs) figures.longestStepMs = std::max(figures.longestStepMs, step);
  for (double step : player.dialog->stepCpuMs) figures.longestStepCpuMs = std::max(figures.longestStepCpuMs, step);
  figures.longestIterationMs = longestIteration;
  figures.longestIterationCpuMs = longestIterationCpu;
  return figures;
}

// The GUI thread's share of a step is at most its wall time and at most its
// CPU time; each alone can overstate it (waiting for a core on a shared
// machine; thread CPU clocks of virtual machines that jump).
bool withinTarget(double cpuMs, double wallMs) { return std::min(cpuMs, wallMs) < kStepTargetMs; }

void report(const char* name, const RunFigures& f, int count, double targetMsPerFile) {
  const double targetMs = targetMsPerFile * count;
  std::printf("%s: %d of %d entries measured in %.2f s (target < %.2f s)%s, %.2f ms per file\n", name,
              f.measured, count, f.totalMs / 1000, targetMs / 1000, f.totalMs < targetMs ? "" : "  OVER TARGET",
              f.totalMs / count);
  std::printf("  the list changed %d times (%.1f per second)\n", f.listUpdates,
              f.totalMs > 0 ? f.listUpdates * 1000.0 / f.totalMs : 0.0);
  std::printf("  %zu steps (%.2f per file); longest step %.2f ms CPU, %.2f ms wall; "
              "99th percentile %.2f ms wall (target < %.0f ms)%s\n",
              f.steps, static_cast<double>(f.steps) / count, f.longestStepCpuMs, f.longestStepMs, f.p99StepMs,
              kStepTargetMs, withinTarget(f.longestStepCpuMs, f.longestStepMs) ? "" : "  OVER TARGET");
  std::printf("  longest event-loop round (step, relayout or repaint) %.2f ms CPU, %.2f ms wall (target < %.0f ms)%s\n",
              f.longestIterationCpuMs, f.longestIterationMs, kStepTargetMs,
              withinTarget(f.longestIterationCpuMs, f.longestIterationMs) ? "" : "  OVER TARGET");
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultCount;
  char pattern[] = "/tmp/tarnwick-playlist-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;

  FXApp app("BriselPlayer", "FOX-TOOLKIT");
  app.init(argc, argv);
  app.create();
  Services services;
  FXString error;
  if (!services.start(folder + "/MusicLibrary.db", error)) {
    std::fprintf(stderr, "the services did not start: %s\n", error.text());
    return 1;
  }
  Skin skin;
  skin.load(&app);
  skin.create();

  auto* player = new BenchPlayer(&app, services);
  const MeasuringServices measuring{services.soundSystem(), services.database(), services.tagReader(), *player};
  player->dialog = new TimedDialog(player, *player->playback, *player, measuring, skin, 250, 275);
  player->create();
  player->dialog->create();
  player->dialog->show(PLACEMENT_SCREEN);

  const std::vector<std::string> paths = makeFiles(folder, count);
  if (paths.empty()) {
    std::fprintf(stderr, "cannot make the playlist files in %s\n", folder.c_str());
    return 1;
  }
  // The services' own connection only reads: the files are put in place
  // through one of the benchmark's own.
  DBHandler libraryWriter(folder + "/MusicLibrary.db");
  storeInLibrary(libraryWriter, paths);

  std::printf("Playlist window, %d files, window shown (load average %.2f)\n", count, bench::loadAverage());
  const RunFigures first = measureOnce(app, *player, paths);
  report("first run (nothing cached, accurate-time opens)", first, count, kNewTargetMsPerFile);
  player->writePending(libraryWriter);
  player->clearPlaylist(false);
  const RunFigures second = measureOnce(app, *player, paths);
  report("second run (lengths from the library, tag-only opens)", second, count, kKnownTargetMsPerFile);

  const std::string suffix = count == kDefaultCount ? "1000" : std::to_string(count);
  bench::recordFigure(("playlist_new_" + suffix).c_str(), first.totalMs / 1000, "s");
  bench::recordFigure(("playlist_known_" + suffix).c_str(), second.totalMs / 1000, "s");
  bench::recordFigure("playlist_max_step_ms", std::max(first.longestIterationCpuMs, second.longestIterationCpuMs),
                      "ms");

  const RunFigures vanished = dropVanished(app, *player, folder, kVanishedCount);
  std::printf("%d entries whose files vanished: %d left after %.2f s, %zu steps; longest step %.2f ms CPU, "
              "%.2f ms wall; longest event-loop round %.2f ms CPU, %.2f ms wall (target < %.0f ms)%s\n",
              kVanishedCount, player->playlist->count(), vanished.totalMs / 1000, vanished.steps,
              vanished.longestStepCpuMs, vanished.longestStepMs, vanished.longestIterationCpuMs,
              vanished.longestIterationMs, kStepTargetMs,
              withinTarget(vanished.longestStepCpuMs, vanished.longestStepMs) ? "" : "  OVER TARGET");
  std::printf("load average %.2f at the end\n", bench::loadAverage());
  const bool allDropped = player->playlist->count() == 0;

  delete player->dialog;
  delete player;
  nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  return first.measured == count && second.measured == count && allDropped ? 0 : 1;
}
