// The library window with 100,000 tracks in a real library database: the
// time from the search timer firing to the rows painted by the X server, for
// the searches a user meets, and the process's peak memory.
//
// Targets: a two-word search with limit 50 within 50 ms; a one-letter search
// with limit "All" (40,000 matches) within 500 ms; the empty search listing
// all 100,000 rows within 1500 ms; the process under 300 MB.
//
// The data: 40% of the tracks carry a title word starting with "m" and no
// other word of any searched field does, so "m" matches 40,000 tracks.

#include "Measure.h"
#include "audio/engine/Engine.h"
#include "playback/Playback.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "library/LibraryService.h"
#include "audio/tags/TagReader.h"
#include "librarywindow/LibraryWindow.h"
#include "widgets/Skin.h"

#include <fx.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace bench;

constexpr int kTracks = 100000;

// The player's side is not measured here: the window only calls it on play.
// Playback for the window to send results to; nothing is sent while measuring.
class IdleHost : public PlayRecorder, public StepScheduler {
 public:
  void recordTrackUpdate(const FX::FXString&, int, int) override {}
  void scheduleAddStep(int) override {}
};

const char* const kPlainWords[] = {"river", "night", "heart", "dream", "blue", "fire", "rain", "summer",
                                   "dance", "light", "road", "home", "time", "world", "city", "star"};
const char* const kMWords[] = {"midnight", "moon", "magic", "mirror", "memory", "morning", "machine", "mystery"};

bool fillDatabase(DBHandler& db) {
  if (!db.beginTransaction()) return false;
  for (int i = 0; i < kTracks; ++i) {
    LibraryTrack t;
    const bool withM = i % 5 < 2;
    std::string title = std::string(kPlainWords[i % 16]) + " " + kPlainWords[(i / 16) % 16];
    if (withM) title += std::string(" ") + kMWords[(i / 7) % 8];
    t.title = title.c_str();
    t.artist = FX::FXStringFormat("Artist %d", i % 3000);
    t.album = FX::FXStringFormat("Album %d", i % 9000);
    t.genre = (i % 3) ? "Rock" : "Jazz";
    t.path = FX::FXStringFormat("/library/artist%d/album%d", i % 3000, i % 9000);
    t.filename = FX::FXStringFormat("%05d %s.ogg", i, title.c_str());
    t.type = "OGG";
    t.changed = 1000000 + i;
    t.md5 = fingerprint(t.fullPath().text());
    if (!db.insertTrack(t)) return false;
  }
  return db.endTransaction();
}

struct Timing {
  double wallMs;
  double cpuMs;
  int rows;
};

// From the search timer firing to the rows on the screen.
Timing timedSearch(FX::FXApp& app, LibraryWindow* window, const char* text, FX::FXint limitItem) {
  window->getResultLimitBox()->setCurrentItem(limitItem);
  window->getSearchField()->setText(text);
  app.flush(true);
  const double cpuStart = cpuMs();
  const auto start = Clock::now();
  window->handle(&app, FXSEL(SEL_TIMEOUT, LibraryWindow::ID_SEARCH_TIMER), nullptr);
  window->layout();
  window->getResultTable()->repaint();
  app.flush(true);  // returns when the server has drawn everything
  return {msSince(start), cpuMs() - cpuStart, window->getResultTable()->getNumRows()};
}

void report(const char* what, const Timing& t, double targetMs) {
  std::printf("%-44s %6d rows: %7.1f ms (CPU %7.1f ms)  target %5.0f ms  %s\n", what, t.rows, t.wallMs, t.cpuMs,
              targetMs, t.wallMs <= targetMs ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  FX::FXApp app("BriselPlayer", "FOX-TOOLKIT");
  app.init(argc, argv);
  // The library service the window is lent, on a database of the
  // benchmark's own (filled through a connection of its own first), with a
  // tag reader and an engine system with the silent output (never used: no
  // scan runs).
  const std::string databasePath = "library-window-bench.db";
  unlink(databasePath.c_str());
  {
    DBHandler database(databasePath);
    const auto fillStart = Clock::now();
    if (!database.openError().empty() || !fillDatabase(database)) {
      std::fprintf(stderr, "filling the database failed: %s\n", database.openError().c_str());
      return 1;
    }
    std::printf("database filled with %d tracks in %.1f s\n", kTracks, msSince(fillStart) / 1000.0);
  }
  TagReader tagReader;
  std::unique_ptr<engine::System> soundSystem;
  auto library = std::make_unique<LibraryService>();
  std::string error;
  if (engine::System::create(soundSystem) != engine::Result::Ok ||
      soundSystem->setOutput(engine::OutputType::NoSound) != engine::Result::Ok ||
      soundSystem->init(8) != engine::Result::Ok || !library->open(databasePath, error) ||
      !library->start(tagReader, *soundSystem, error)) {
    std::fprintf(stderr, "services failed: %s\n", error.c_str());
    return 1;
  }

  Skin skin;
  skin.load(&app);
  IdleHost host;
  Playback player(*soundSystem, tagReader, host, host);
  auto* owner = new FX::FXMainWindow(&app, "owner", nullptr, nullptr, FX::DECOR_TITLE, 0, 0, 100, 50);
  // Just filled: the window lists the library instead of rescanning it.
  auto* window = new LibraryWindow(owner, player, *library, std::time(nullptr), skin, 1000, 640);
  window->setDirectories("/library\n");
  app.create();
  window->show(FX::PLACEMENT_SCREEN);
  // The first listing of the whole library waits for the idle loop.
  while (app.hasChore(window, LibraryWindow::ID_FIRST_SEARCH)) app.runOneEvent(false);
  app.flush(true);
  const long startKb = statusKb("VmRSS:");
  std::printf("start-up listing: %d rows\n", window->getResultTable()->getNumRows());

  report("two-word search \"river mid\", limit 50", timedSearch(app, window, "river mid", 1), 50);
  report("one-letter search \"m\", limit All", timedSearch(app, window, "m", 0), 500);
  report("empty search, limit All", timedSearch(app, window, "", 0), 1500);
  const long listedKb = statusKb("VmRSS:");
  report("two-word search again, limit 50", timedSearch(app, window, "river mid", 1), 50);
  report("empty search again, limit All", timedSearch(app, window, "", 0), 1500);

  const double peakMb = statusKb("VmHWM:") / 1024.0;
  std::printf("resident memory: %.1f MB after start-up listing, %.1f MB with 100,000 rows listed, peak %.1f MB"
              "  (target: under 300 MB) %s\n",
              startKb / 1024.0, listedKb / 1024.0, peakMb, peakMb < 300 ? "met" : "MISSED");
  delete window;
  delete owner;
  library.reset();
  soundSystem.reset();
  unlink(databasePath.c_str());
  return 0;
}
