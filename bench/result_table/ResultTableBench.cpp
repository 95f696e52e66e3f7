// Result table under library-sized result lists: what the library window's
// search does to the table after its query (remove all rows, insert the
// result's rows in one call, set six texts and the justification of each
// row, repaint once), timed to the moment the X server has drawn the rows.
// Sequence as a user meets it: the whole library at start (100,000 rows),
// a one-letter search with no limit (40,000), a two-word search with limit
// 50, and the empty search again. Then the resident memory with 100,000
// rows listed.
//
// Targets (whole search, query included, from the timer firing to painted
// rows): 50 rows 50 ms, 40,000 rows 500 ms, 100,000 rows 1500 ms; process
// under 300 MB. The figures here are the table's share of those budgets.

#include "Measure.h"
#include "FXCustomTable/FXCustomTable.h"

#include <fx.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using namespace bench;


struct Timing {
  double removeMs;
  double fillMs;
  double paintMs;
  double cpuMs;  // remove, fill and the client side of painting
};

// The texts of one library track as the query hands them over (made before
// the clock starts: they are the query's result, not the table's work).
struct TrackTexts {
  FXString cells[6];
};

std::vector<TrackTexts> makeTracks(int count) {
  std::vector<TrackTexts> tracks(count);
  for (int i = 0; i < count; i++) {
    const int track = i * 7919 % 100000;
    FXString* cells = tracks[i].cells;
    cells[0] = FXStringFormat("Some Song Title Number %d", track);
    cells[1] = FXStringFormat("The Artist %d", track % 700);
    cells[2] = (track % 3) ? "Electronic" : "Rock";
    cells[3] = FXStringFormat("An Album Called %d", track % 9000);
    cells[5] = FXStringFormat("%02d - some song title number %d.mp3", track % 20, track);
  }
  return tracks;
}

// One result row as the library window writes it.
void setRow(FXCustomTable* table, FXint row, const TrackTexts& track, int playCount) {
  for (FXint c = 0; c < 6; c++) {
    table->setItemText(row, c, c == 4 ? FXStringFormat("%d", playCount) : track.cells[c]);
  }
  for (FXint c = 0; c < 6; c++) table->setItemJustify(row, c, FXCustomTableItem::LEFT);
  table->setItemJustify(row, 4, 0);
}

Timing showResult(FXApp* app, FXMainWindow* window, FXCustomTable* table, int rows) {
  const std::vector<TrackTexts> tracks = makeTracks(rows);
  Timing timing{};
  const double cpuStart = cpuMs();
  auto start = Clock::now();
  table->removeRows(0, table->getNumRows());
  timing.removeMs = msSince(start);

  start = Clock::now();
  table->insertRows(0, rows);
  for (int r = 0; r < rows; r++) setRow(table, r, tracks[r], r % 40);
  table->update();
  timing.fillMs = msSince(start);

  start = Clock::now();
  window->layout();
  table->repaint();
  app->flush(true);  // returns when the server has drawn everything
  timing.paintMs = msSince(start);
  timing.cpuMs = cpuMs() - cpuStart;
  return timing;
}

void report(const char* what, int rows, const Timing& t, double targetMs) {
  const double total = t.removeMs + t.fillMs + t.paintMs;
  std::printf("%-30s %6d rows: remove %6.1f ms, fill %6.1f ms, paint %5.1f ms, table total %6.1f ms"
              " (CPU %6.1f ms)  target for the whole search: %.0f ms\n",
              what, rows, t.removeMs, t.fillMs, t.paintMs, total, t.cpuMs, targetMs);
}

}  // namespace

int main(int argc, char** argv) {
  FXApp app("TarnwickResultTableBench", "Tarnwick");
  app.init(argc, argv);
  auto* window = new FXMainWindow(&app, "result table bench", nullptr, nullptr, DECOR_ALL, 0, 0, 1000, 640);
  auto* font = new FXFont(&app, "arial", 8, FXFont::Normal, FXFont::Straight);
  auto* table = new FXCustomTable(window, nullptr, 0,
                                  TABLE_COL_SIZABLE | TABLE_NO_COLSELECT | TABLE_READONLY | LAYOUT_FILL_X |
                                      LAYOUT_FILL_Y,
                                  0, 0, 0, 0, 2, 2, 2, 2);
  table->setEditable(FALSE);
  table->setFont(font);
  table->setTableSize(0, 6);
  table->setVisibleColumns(6);
  table->setRowHeaderWidth(0);
  table->setColumnHeaderHeight(24);
  const char* titles[] = {"Title", "Artist", "Genre", "Album", "#Played", "Filename"};
  const FXint widths[] = {259, 205, 120, 205, 64, 180};
  for (FXint c = 0; c < 6; c++) {
    table->setColumnText(c, titles[c]);
    table->setColumnWidth(c, widths[c]);
  }
  app.create();
  window->show(PLACEMENT_SCREEN);
  window->layout();
  app.flush(true);
  const long baseKb = statusKb("VmRSS:");

  report("start-up, whole library", 100000, showResult(&app, window, table, 100000), 1500);
  malloc_trim(0);  // hand back what the made-up query result used, so that RSS is the table's
  const long rssKb = statusKb("VmRSS:");
  report("one-letter search, limit All", 40000, showResult(&app, window, table, 40000), 500);
  report("two-word search, limit 50", 50, showResult(&app, window, table, 50), 50);
  report("empty search again", 100000, showResult(&app, window, table, 100000), 1500);

  const auto scrollStart = Clock::now();
  table->makePositionVisible(99999, 0);
  table->repaint();
  app.flush(true);
  std::printf("%-36s scroll to the last row and paint %.1f ms\n", "100,000 rows listed:", msSince(scrollStart));

  std::printf("resident memory: %.1f MB before filling, %.1f MB with 100,000 rows listed, peak %.1f MB"
              "  (target: process under 300 MB)\n",
              baseKb / 1024.0, rssKb / 1024.0, statusKb("VmHWM:") / 1024.0);
  return 0;
}
