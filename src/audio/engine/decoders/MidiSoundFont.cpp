#include "audio/engine/decoders/MidiSoundFont.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr int kKeeperSampleRate = 48000;

void ignoreLog(int, const char*, void*) {}

void silenceFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
      fluid_set_log_function(level, ignoreLog, nullptr);
    }
  });
}

std::mutex& loadMutex() {
  static std::mutex mutex;
  return mutex;
}

/// The synth that keeps the SoundFont's samples cached. Guarded by loadMutex().
struct Keeper {
  FluidSettings settings;  // declared first: outlives the synth
  FluidSynth synth;
  std::string path;
};

Keeper& keeper() {
  static Keeper instance;
  return instance;
}

bool isReadableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

// Caller holds loadMutex().
FluidSynth loadSynth(fluid_settings_t* settings, const std::string& path) {
  FluidSynth synth(new_fluid_synth(settings));
  if (synth && fluid_synth_sfload(synth.get(), path.c_str(), 1) == FLUID_FAILED) synth.reset();
  return synth;
}

}  // namespace

std::string soundFontPath() {
  const char* configured = std::getenv("TARNWICK_SOUNDFONT");
  return configured && *configured ? configured : "/usr/share/sounds/sf2/default-GM.sf2";
}

FluidSettings newMidiSettings(int sampleRate) {
  silenceFluidLog();
  FluidSettings settings(new_fluid_settings());
  if (!settings) return settings;
  fluid_settings_setnum(settings.get(), "synth.sample-rate", sampleRate);
  // One decoder is used by one thread at a time, so the synth needs no lock.
  fluid_settings_setint(settings.get(), "synth.threadsafe-api", 0);
  // Locking the samples in RAM fails without privileges and buys nothing offline.
  fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
  fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
  return settings;
}

bool midiSoundFontAvailable(const std::string& path, std::string& errorText) {
  if (!isReadableFile(path)) {
    errorText = "The General MIDI SoundFont \"" + path + "\" is missing or cannot be read";
    return false;
  }
  // Only SoundFont files are handed to FluidSynth: its fallback loaders
  // write to stderr about anything else.
  if (!fluid_is_soundfont(path.c_str())) {
    errorText = "The General MIDI SoundFont \"" + path + "\" is not a SoundFont file";
    return false;
  }
  std::lock_guard<std::mutex> lock(loadMutex());
  Keeper& kept = keeper();
  if (kept.synth && kept.path == path) return true;
  FluidSettings settings = newMidiSettings(kKeeperSampleRate);
  FluidSynth synth = settings ? loadSynth(settings.get(), path) : FluidSynth();
  if (!synth) {
    errorText = "The General MIDI SoundFont \"" + path + "\" could not be loaded";
    return false;
  }
  kept.synth = std::move(synth);  // the old synth goes before its settings
  kept.settings = std::move(settings);
  kept.path = path;
  return true;
}

FluidSynth newMidiSynth(fluid_settings_t* settings, const std::string& path) {
  std::lock_guard<std::mutex> lock(loadMutex());
  return loadSynth(settings, path);
}

}  // namespace engine
