#include "TransportPhase.h"

#include "HeardSound.h"
#include "Measure.h"
#include "PlayerKeys.h"
#include "PositionSignal.h"
#include "PrivatePulse.h"
#include "Processes.h"
#include "Recorder.h"
#include "SessionBus.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace bench {

namespace {

constexpr int kSinkRate = 48000;
constexpr double kHeardWithin = 3;     // seconds a command has to be heard
constexpr double kSteadySeconds = 0.3;  // heard playing on before each command
constexpr double kPauseHeldMs = 300;   // heard silent before each resume

/// The player and everything the steps drive and hear it with.
struct Rig {
  Recorder& recorder;
  HeardSound& heard;
  PlayerKeys& keys;
  MediaControls& controls;
  int runs;

  double msFrom(double command, std::int64_t frame) const { return 1000 * (recorder.timeOf(frame) - command); }
  double framesToMs(std::int64_t frames) const { return 1000.0 * frames / recorder.rate(); }
};

/// One figure's values over the runs.
using Runs = std::vector<double>;

/// Pauses and resumes, each time once the fixture was heard playing on:
/// by key c, or by the media controls' Pause and Play. `resumedPastMs`: how
/// far past the position where the sound stopped it comes back.
void pauseAndResume(const Rig& rig, bool byBus, Runs& pause, Runs& resume, Runs& resumedPastMs) {
  for (int run = 0; run < rig.runs; ++run) {
    std::int64_t offset = 0;
    if (!rig.heard.steadyPlay(kSteadySeconds, 5, offset)) return;
    const double paused = byBus ? rig.controls.send("Pause") : rig.keys.tap(XK_c);
    if (paused < 0) return;
    const std::int64_t silence = rig.heard.silenceFrom(rig.recorder.frameAt(paused), 30, kHeardWithin);
    if (silence < 0) return;
    pause.push_back(rig.msFrom(paused, silence));
    if (rig.heard.silenceFrom(silence, kPauseHeldMs, kHeardWithin) < 0) return;
    const double resumed = byBus ? rig.controls.send("Play") : rig.keys.tap(XK_c);
    if (resumed < 0) return;
    const std::int64_t sound = rig.heard.soundFrom(rig.recorder.frameAt(resumed), 10, kHeardWithin);
    if (sound < 0) return;
    resume.push_back(rig.msFrom(resumed, sound));
    const std::int64_t settled = rig.heard.ms(10);  // past a fade-in
    const Match from = rig.heard.positionAt(sound + settled);
    if (from.correlation >= 0.9) resumedPastMs.push_back(rig.framesToMs(from.position - settled - (silence + offset)));
  }
}

/// Seeks by the right arrow, each time once the fixture was heard playing
/// on. `jumpedMs`: how far ahead the heard position moved.
void seeks(const Rig& rig, Runs& heard, Runs& gap, Runs& jumpedMs) {
  for (int run = 0; run < rig.runs; ++run) {
    std::int64_t offset = 0;
    if (!rig.heard.steadyPlay(kSteadySeconds, 5, offset)) return;
    const double pressed = rig.keys.tap(XK_Right);
    if (pressed < 0) return;
    const HeardSound::Jump jump = rig.heard.jumpFrom(rig.recorder.frameAt(pressed), offset, 2, kHeardWithin);
    if (jump.frame < 0) return;
    heard.push_back(rig.msFrom(pressed, jump.frame));
    gap.push_back(jump.longestSilenceMs);
    jumpedMs.push_back(rig.framesToMs(jump.offset - offset));
  }
}

/// Volume steps by the down and up arrows in turn (from the full volume),
/// each time once the fixture was heard playing on. `stepDb`: the change
/// heard.
void volumeSteps(const Rig& rig, Runs& heard, Runs& stepDb) {
  for (int run = 0; run < rig.runs; ++run) {
    std::int64_t offset = 0;
    if (!rig.heard.steadyPlay(kSteadySeconds, 5, offset)) return;
    const double pressed = rig.keys.tap(run % 2 == 0 ? XK_Down : XK_Up);
    if (pressed < 0) return;
    const HeardSound::LevelChange change =
        rig.heard.levelChangeFrom(rig.recorder.frameAt(pressed), offset, kHeardWithin);
    if (change.frame < 0) return;
    heard.push_back(rig.msFrom(pressed, change.frame));
    stepDb.push_back(20 * std::log10(change.after / change.before));
  }
}

/// Reads the media controls' Position while the fixture plays and sets it
/// against the position heard at the moment of the reading: reported minus
/// heard, in ms.
void positionReadings(const Rig& rig, Runs& errors, Runs& roundTrips) {
  std::int64_t offset = 0;
  if (!rig.heard.steadyPlay(kSteadySeconds, 5, offset)) return;
  const std::int64_t half = rig.heard.ms(10);
  for (int reading = 0; reading < 2 * rig.runs; ++reading) {
    double reported = 0, at = 0, trip = 0;
    if (!rig.controls.readPosition(reported, at, trip)) return;
    const std::int64_t frame = rig.recorder.frameAt(at);
    const Match heard = rig.heard.positionAt(frame - half);  // the 20 ms around the reading
    if (heard.correlation >= 0.9) {
      errors.push_back(reported - rig.framesToMs(heard.position + half));
      roundTrips.push_back(trip);
    }
    // The next reading 370 ms of sound later: no divisor of the player's
    // 500 ms tick or of an output's buffer, so that the readings fall at
    // different points of both.
    if (!rig.recorder.waitForFrames(frame + static_cast<std::int64_t>(0.37 * kSinkRate), 2)) return;
  }
}

double median(Runs values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

/// Prints a figure's line (median, worst, runs, goal) and records KEY as
/// the median and KEY_worst as the worst; the goal holds for the worst.
/// `magnitude`: the values are signed, their sizes count.
void report(const std::string& key, const char* what, Runs values, int runs, double goal, bool magnitude = false) {
  if (magnitude)
    for (double& v : values) v = std::fabs(v);
  if (values.empty()) {
    std::printf("  %-18s %-38s nothing heard within %.0f s\n", key.c_str(), what, kHeardWithin);
    return;
  }
  const double middle = median(values), worst = *std::max_element(values.begin(), values.end());
  std::printf("  %-18s %-38s median %5.0f ms, worst %5.0f ms over %zu", key.c_str(), what, middle, worst,
              values.size());
  if (static_cast<int>(values.size()) < runs) std::printf(" of %d", runs);
  std::printf("   goal <= %.0f ms   %s\n", goal, worst <= goal ? "OK" : "OVER GOAL");
  recordFigure(key.c_str(), middle, "ms");
  recordFigure((key + "_worst").c_str(), worst, "ms");
}

void note(const char* what, const Runs& values, const char* unit) {
  if (values.empty()) return;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  std::printf("    %s: median %.1f %s (%.1f to %.1f)\n", what, median(values), unit, *low, *high);
}

/// The environment the player runs in: the private daemon and bus, a data
/// folder of its own and the output asked for by TARNWICK_BENCH_AUDIO_OUTPUT
/// (none: the player's own choice; the runner's test output taken away).
std::vector<std::string> playerEnvironment(const PrivatePulse& pulse, const PrivateSessionBus& bus,
                                           const std::string& dataHome, std::string& output) {
  std::vector<std::string> environment = pulse.clientEnvironment();
  for (const std::string& e : bus.clientEnvironment()) environment.push_back(e);
  environment.push_back("XDG_DATA_HOME=" + dataHome);
  environment.push_back("SDL_AUDIODRIVER=pulseaudio");
  const char* chosen = std::getenv("TARNWICK_BENCH_AUDIO_OUTPUT");
  output = chosen && *chosen ? chosen : "";
  environment.push_back(output.empty() ? "TARNWICK_AUDIO_OUTPUT" : "TARNWICK_AUDIO_OUTPUT=" + output);
  return environment;
}

void describe(const PrivatePulse& pulse, const Recorder& recorder, const std::string& output) {
  std::printf("Transport through PulseAudio (%d Hz null sink; output %s; load average %.2f):\n", pulse.sinkRate(),
              output.empty() ? "of the player's own choice" : ("TARNWICK_AUDIO_OUTPUT=" + output).c_str(),
              loadAverage());
  for (const PrivatePulse::Stream& stream : pulse.playbackStreams())
    std::printf("  stream \"%s\" of \"%s\": %.0f ms held by the server, %.0f ms by the sink\n", stream.media.c_str(),
                stream.application.c_str(), stream.bufferMs, stream.sinkMs);
  std::printf("  time base: the sink's monitor through parec, %.1f ms blocks, %.1f ms chunks; a sound's moment "
              "known to -5/+1 ms\n",
              pulse.sinkLatencyMs(), recorder.chunkMs());
}

void measure(const Rig& rig) {
  Runs pause, resume, resumedPast, busPause, busResume, busResumedPast, seekHeard, seekGap, jumped, volume, stepDb,
      errors, trips;
  pauseAndResume(rig, false, pause, resume, resumedPast);
  pauseAndResume(rig, true, busPause, busResume, busResumedPast);
  positionReadings(rig, errors, trips);
  volumeSteps(rig, volume, stepDb);
  seeks(rig, seekHeard, seekGap, jumped);

  report("pause_ms", "key c -> silence", pause, rig.runs, 30);
  report("resume_ms", "key c -> sound", resume, rig.runs, 30);
  note("resumed past where the sound stopped", resumedPast, "ms");
  report("mpris_pause_ms", "media controls' Pause -> silence", busPause, rig.runs, 30);
  note("their Play -> sound", busResume, "ms");
  report("seek_heard_ms", "right arrow -> the new position heard", seekHeard, rig.runs, 50);
  report("seek_gap_ms", "the longest silence in between", seekGap, rig.runs, 20);
  note("heard position moved by", jumped, "ms");
  report("volume_ms", "down/up arrow -> halfway to new volume", volume, rig.runs, 30);
  note("volume step heard", stepDb, "dB");
  report("position_error_ms", "media controls' Position - heard", errors, 2 * rig.runs, 20, true);
  note("signed (ahead of what is heard when positive)", errors, "ms");
  note("Position's round trip", trips, "ms");
}

std::string subfolder(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name;
  mkdir(path.c_str(), 0700);
  return path;
}

/// Ends the player when the phase ends, however it ends.
struct PlayerProcess {
  pid_t pid;
  ~PlayerProcess() {
    if (pid > 0) endProcess(pid);
  }
};

}  // namespace

void transportPhase(const std::string& player, const std::string& folder, bool quick) {
  PositionFixture fixture;
  if (!makePositionFixture(folder + "/position.wav", quick ? 60 : 120, fixture)) {
    std::printf("transport: ffmpeg could not make the fixture\n");
    return;
  }
  PrivatePulse pulse(subfolder(folder, "pulse"), kSinkRate);
  if (!pulse.ok()) {
    std::printf("transport: skipped, %s\n", pulse.failure().c_str());
    return;
  }
  PrivateSessionBus bus(subfolder(folder, "bus"));
  if (!bus.ok()) {
    std::printf("transport: skipped, %s\n", bus.failure().c_str());
    return;
  }
  Recorder recorder(pulse.clientEnvironment(), pulse.monitorSource(), kSinkRate);
  if (!recorder.ok()) {
    std::printf("transport: skipped, %s\n", recorder.failure().c_str());
    return;
  }
  PlayerKeys keys;
  MediaControls controls(bus.address());
  if (!keys.ok() || !controls.ok()) {
    std::printf("transport: skipped, %s\n", keys.ok() ? "no connection to the private bus" : "no XTEST on the display");
    return;
  }
  std::string output;
  const PlayerProcess process{
      spawn({player, fixture.path}, playerEnvironment(pulse, bus, subfolder(folder, "data"), output))};
  HeardSound heard(recorder, fixture);
  std::int64_t offset = 0;
  const char* failed = process.pid < 0                      ? "the player did not start"
                       : !keys.focusPlayer(30)               ? "the player's window did not appear"
                       : !controls.waitForPlayer(10)         ? "the player's media controls did not appear"
                       : !heard.steadyPlay(0.5, 10, offset) ? "the fixture was not heard"
                                                             : nullptr;
  if (failed) {
    std::printf("transport: %s\n", failed);
    return;
  }
  describe(pulse, recorder, output);
  measure({recorder, heard, keys, controls, quick ? 3 : 5});
}

}  // namespace bench
