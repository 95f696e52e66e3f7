#pragma once
// One FluidSynth MIDI file player, driven by its synth's rendering (no timer thread).

#include <fluidsynth.h>

#include <memory>

namespace engine {

struct FluidPlayerDeleter {
  void operator()(fluid_player_t* handle) const noexcept { delete_fluid_player(handle); }
};

using FluidPlayer = std::unique_ptr<fluid_player_t, FluidPlayerDeleter>;

}  // namespace engine
