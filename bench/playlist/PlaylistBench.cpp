// Adding a folder tree of 10,000 audio files to the playlist, and saving and
// loading a 10,000-entry M3U of those files. Needs no display: the playlist
// widget is never realised.
//
// Target: loading the M3U of existing files on a warm cache in under 300 ms.

#include "playlistwindow/PlayList.h"
#include "playlist/PlaylistFiles.h"

#include <fx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace FX;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr double kLoadTargetMs = 300.0;
constexpr int kRounds = 5;

// Ten artists with ten albums each; the audio files are hard links of one
// real MP3 fixture (or empty files when the fixtures are missing), since
// adding a path reads no audio.
std::string makeTree(const std::string& root) {
  const std::string music = root + "/music";
  mkdir(music.c_str(), 0755);
  const std::string fixture = std::string(TARNWICK_FIXTURE_DIR) + "/tone-587.mp3";
  const char* extensions[] = {"mp3", "ogg", "flac", "wma"};
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string artist = music + "/Artist " + std::to_string(folder / 10);
    mkdir(artist.c_str(), 0755);
    const std::string album = artist + "/Album " + std::to_string(folder % 10);
    mkdir(album.c_str(), 0755);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const std::string path = album + "/" + std::to_string(file + 1) + " - Some Track Title." +
                               extensions[file % 4];
      if (link(fixture.c_str(), path.c_str()) != 0) {
        if (FILE* out = std::fopen(path.c_str(), "w")) std::fclose(out);
      }
    }
    const std::string notes = album + "/cover.jpg";
    if (FILE* out = std::fopen(notes.c_str(), "w")) std::fclose(out);
  }
  return music;
}

// Median wall time in ms of `rounds` runs of `work`, each after `prepare`.
double medianMs(const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void removeTree(const std::string& root) {
  if (nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
    std::fprintf(stderr, "could not remove %s\n", root.c_str());
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnwick-playlist-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string root = pattern;
  const std::string music = makeTree(root);
  const std::string playlistPath = root + "/big.m3u";

  FXApp app("BriselPlayerBench", "FOX-TOOLKIT");
  auto* shell = new FXMainWindow(&app, "bench");
  // The model with the list widget showing it, as in the playlist window.
  PlaylistModel model;
  PlayList* list = nullptr;
  const auto freshList = [&] {
    delete list;
    model.clear();
    list = new PlayList(shell, model);
  };

  FXint added = 0;
  const double folderMs = medianMs(freshList, [&] { added = addFolder(model, music.c_str()); });

  // Half of the entries get a known length, so the file carries #EXTINF lines.
  for (int i = 0; i < model.count(); i += 2) model.setLength(i, 180 + i % 120);
  const double saveMs = medianMs([] {}, [&] { savePlaylistFile(model, playlistPath.c_str()); });

  FXint loaded = 0;
  loadPlaylistFile(model, playlistPath.c_str());  // warms the cache
  const double loadMs = medianMs(freshList, [&] { loaded = loadPlaylistFile(model, playlistPath.c_str()); });

  std::printf("folder tree of %d files into the playlist: %8.1f ms (added %d; no target)\n",
              kFolders * kFilesPerFolder, folderMs, added);
  std::printf("saving a %d-entry M3U:                     %8.1f ms (no target)\n", added, saveMs);
  std::printf("loading the %d-entry M3U, warm cache:       %8.1f ms (loaded %d; target < %.0f ms) %s\n",
              added, loadMs, loaded, kLoadTargetMs, loadMs < kLoadTargetMs ? "OK" : "OVER TARGET");

  delete shell;
  removeTree(root);
  const bool complete = added == kFolders * kFilesPerFolder && loaded == added;
  if (!complete) std::printf("entry counts are wrong\n");
  return complete && loadMs < kLoadTargetMs ? 0 : 1;
}
