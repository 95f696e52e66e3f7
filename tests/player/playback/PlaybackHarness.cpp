/*
 * Runs one player window in this process with its engine writing the mixed output to a temporary
 * WAV file, and measures time by how far that file has grown. The file-scope pointers and
 * `wavPath` are shared by every function here, so start() must run first. start() writes the
 * settings, points the output at `wavPath`, starts the services and builds the window; pump() then
 * drives the event loop against the output's clock, and output() reads what was written.
 */
#include "PlaybackHarness.h"

#include "TestApp.h"
#include "TestSupport.h"
#include "app/Services.h"
#include "platform/DataPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

using namespace FX;
using namespace testing_support;

namespace playback_test {
namespace {

FXApp* app = nullptr;
PlayerWindow* player = nullptr;
Services* services = nullptr;
std::string wavPath;

}  // namespace

void start(const std::string& iniText) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(dataHome, nullptr);
  const std::string folder = std::string(dataHome) + "/TarnwickAudioPlayer";
  ASSERT_EQ(runProcess({"mkdir", "-p", folder}).exitCode, 0);
  ASSERT_TRUE(writeFile(folder + "/player.ini", iniText));
  wavPath = makeTempFolder("out") + "/mixed.wav";
  // This is set before the services and window are built, so the engine writes to `wavPath`.
  setenv("TARNWICK_AUDIO_OUTPUT", ("wav:" + wavPath).c_str(), 1);

  app = &testApp();
  services = new Services();
  FXString error;
  ASSERT_TRUE(services->start(userDataPath("MusicLibrary.db"), error)) << error.text();
  player = new PlayerWindow(app, *services, FXString());
  createNewWindows(*app);
  pump(0.2);
}

void stop() {
  // The window is deleted before the services, because it was built holding a reference to them.
  delete player;
  player = nullptr;
  delete services;
  services = nullptr;
}

PlayerWindow& window() { return *player; }

void pump(double seconds) {
  const double until = outputSeconds() + seconds;
  // Real time only bounds a run whose output stopped.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 20);
  while (outputSeconds() < until) {
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "the output stopped growing at " << outputSeconds() << " s";
      break;
    }
    app->runWhileEvents();
    usleep(5000);
  }
  // This last pass handles events that were still queued when the target length was reached,
  // before the caller checks state.
  app->runWhileEvents();
}

void command(FXSelector id) { player->handle(player, FXSEL(SEL_COMMAND, id), nullptr); }

void load(const std::vector<std::string>& paths, int start) {
  player->playback().clear(true);
  player->playback().addPaths(paths, start);
}

Audio output() { return readWav(wavPath); }
double outputSeconds() { return wavFileSeconds(wavPath); }

double toneArrives(const Audio& audio, double frequency, double level, double fromSeconds) {
  // A negative `fromSeconds` starts at 0. The scan stops once a 50 ms window would run past the
  // end, so a short file gives -1.
  for (double t = std::max(0.0, fromSeconds); t + 0.05 <= audio.seconds(); t += 0.01) {
    if (toneLevel(audio, frequency, t, t + 0.05) >= level) return t;
  }
  return -1;
}

double fixtureLevel(const std::string& fixture, double frequency) {
  // Measuring from 0.5 s to 1.0 s leaves out the tone's onset.
  return toneLevel(readWav(fixturePath(fixture)), frequency, 0.5, 1.0);
}

}  // namespace playback_test
