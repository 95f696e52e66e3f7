#pragma once
// One FluidSynth settings object. Outlives every synth made from it.

#include <fluidsynth.h>

#include <memory>

namespace engine {

struct FluidSettingsDeleter {
  void operator()(fluid_settings_t* handle) const noexcept { delete_fluid_settings(handle); }
};

using FluidSettings = std::unique_ptr<fluid_settings_t, FluidSettingsDeleter>;

}  // namespace engine
