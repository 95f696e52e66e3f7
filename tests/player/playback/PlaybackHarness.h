#pragma once
// One player window in this test process under Xvfb, with the engine's
// WAV-writer output, driven through its message handlers while the event
// loop runs. Time is the output's own: how far the WAV file has grown, which
// a busy machine delays but does not stretch. One player per process: call
// start() once (from SetUpTestSuite) and stop() at the end.

#include "player/PlayerWindow.h"
#include "WavAnalysis.h"

#include <fx.h>

#include <string>
#include <vector>

namespace playback_test {

/// Writes `iniText` as the player's settings file, starts the services with
/// the WAV output, then builds and creates the window.
void start(const std::string& iniText);
/// Deletes the window and stops the services.
void stop();

PlayerWindow& window();

/// Runs the event loop (timers fire) until the output has grown by `seconds`.
void pump(double seconds);
/// Sends SEL_COMMAND with `id` to the window, as its buttons and keys do.
void command(FX::FXSelector id);

/// Empties the playlist (stopping playback) and adds `paths`; `start` as in
/// addFiles (-1 only adds, 0 or more loads that entry).
void load(const std::vector<std::string>& paths, int start);

/// The output written so far, and its length in seconds.
testing_support::Audio output();
double outputSeconds();

/// First time at or after `fromSeconds` where `frequency` reaches `level`
/// (measured over 50 ms windows, stepping 10 ms); -1 if it never does.
double toneArrives(const testing_support::Audio& audio, double frequency, double level, double fromSeconds);

/// Level of `frequency` in a fixture file between 0.5 s and 1.0 s: the level
/// a track plays at when the volume is 100.
double fixtureLevel(const std::string& fixture, double frequency);

/// The status word of the current track.
inline std::string status() { return playStateText(window().playback().state()); }

}  // namespace playback_test
