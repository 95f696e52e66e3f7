#pragma once
// One FluidSynth synthesizer. Outlives every player attached to it, and is used by one thread at a time.

#include <fluidsynth.h>

#include <memory>

namespace engine {

struct FluidSynthDeleter {
  void operator()(fluid_synth_t* handle) const noexcept { delete_fluid_synth(handle); }
};

using FluidSynth = std::unique_ptr<fluid_synth_t, FluidSynthDeleter>;

}  // namespace engine
