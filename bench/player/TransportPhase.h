#pragma once
// The player benchmark's transport phase: how long after a command the
// sound changes at the sound server. The real player plays a fixture whose
// sound tells its own position (PositionSignal.h) through its real audio
// output (whichever it chooses, or the one TARNWICK_BENCH_AUDIO_OUTPUT
// names: "sdl" or "pulse") to a private PulseAudio daemon (48 kHz null
// sink) whose monitor is recorded (Recorder.h). Commands go in by the
// player's own ways, at known moments: its keys through the X server (c
// pauses and resumes, the right arrow seeks 5 s on, the down and up arrows
// step the volume) and Pause through its media controls on a private
// session bus. From the recording:
//
//   pause_ms        key c -> silence                      goal <= 30 ms
//   resume_ms       key c -> sound                        goal <= 30 ms
//   mpris_pause_ms  Pause on the bus -> silence           goal <= 30 ms
//   seek_heard_ms   right arrow -> the new position heard goal <= 50 ms
//   seek_gap_ms     the longest silence in between        goal <= 20 ms
//   volume_ms       down/up arrow -> halfway to the new
//                   volume                                goal <= 30 ms
//   position_error_ms  the media controls' Position minus
//                   the position heard at that moment     goal within 20 ms
//
// each over several runs, median and worst; the goal holds for the worst.
// (The window shows the same playback position as the media controls
// report, read at its 500 ms tick; the controls' figure is the one measured.)
// Skipped, with a word, when the daemon, parec or dbus-daemon cannot start.
// Main thread only.

#include <string>

namespace bench {

/// Runs the phase on the player binary `player`, keeping its files in
/// `folder` (created beforehand), and prints and records its figures.
/// `quick`: fewer runs over a shorter fixture.
void transportPhase(const std::string& player, const std::string& folder, bool quick);

}  // namespace bench
