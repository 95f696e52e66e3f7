#pragma once
// The output devices the system reports: SDL2's playback devices, or a list
// given by tests through TARNWICK_AUDIO_FAKE_DRIVERS (see Engine.h).

#include "audio/engine/Engine.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace detail {

struct DriverInfo {
  std::string name;
  DriverCaps caps;
};

/// Parses a TARNWICK_AUDIO_FAKE_DRIVERS value ("NAME[|emulated][|MODE];...").
std::vector<DriverInfo> parseFakeDrivers(const std::string& text);

/// Parses a speaker mode name as speakerModeName() writes it.
std::optional<SpeakerMode> parseSpeakerMode(const std::string& text);

/// The drivers to report now: the fake list when the variable is set; one
/// virtual device when TARNWICK_AUDIO_OUTPUT selects a test output; else SDL's.
std::vector<DriverInfo> listDrivers();

}  // namespace detail
}  // namespace engine
