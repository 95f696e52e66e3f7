#pragma once
// The General MIDI SoundFont, shared by every MIDI decoder of the process.
//
// A loaded SoundFont cannot be shared between FluidSynth synths safely, but
// FluidSynth shares the sample data of a SoundFont file among all synths that
// load it, for as long as one of them keeps it loaded. A keeper synth holds
// the SoundFont for the rest of the process: the first MIDI open pays the full
// load (about 70 ms here), every later synth only reads the file's preset
// tables (about 30 ms). All functions are thread-safe; loading is serialised
// by one process-wide mutex, which is never held while rendering.

#include "audio/engine/lib/FluidSettings.h"
#include "audio/engine/lib/FluidSynth.h"

#include <string>

namespace engine {

/// Makes sure the SoundFont at `path` is loaded into the keeper (a no-op when
/// it already is). False, with `errorText` naming the file, when the file is
/// missing or unreadable or FluidSynth cannot load it.
bool midiSoundFontAvailable(const std::string& path, std::string& errorText);

/// Settings for offline rendering at `sampleRate`: no audio driver, the
/// MIDI player timed by the synth's own rendering, FluidSynth's log silenced.
FluidSettings newMidiSettings(int sampleRate);

/// A synth made from `settings` with the SoundFont at `path` loaded; null
/// when either fails.
FluidSynth newMidiSynth(fluid_settings_t* settings, const std::string& path);

}  // namespace engine
