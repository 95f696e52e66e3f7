/*
 * Builds the list of output devices the engine reports. The list comes from one of three places: a
 * test list parsed from an environment variable, one placeholder device for the test outputs, or
 * SDL's playback devices. listDrivers picks the source, and sdlDrivers maps each device's channel
 * count to a speaker mode through modeForChannels.
 */
#include "audio/engine/DriverList.h"

#include "audio/engine/lib/SdlAudio.h"

#include <cstdlib>
#include <sstream>

namespace engine {
namespace detail {
namespace {

// Counts with no named mode (2, 3, 7 or more than 8) all fall back to Stereo.
SpeakerMode modeForChannels(int channels) {
  switch (channels) {
    case 1: return SpeakerMode::Mono;
    case 4: return SpeakerMode::Quad;
    case 5: return SpeakerMode::Surround;
    case 6: return SpeakerMode::FivePointOne;
    case 8: return SpeakerMode::SevenPointOne;
    default: return SpeakerMode::Stereo;
  }
}

std::vector<DriverInfo> sdlDrivers() {
  std::vector<DriverInfo> drivers;
  SdlAudioSubsystem sdl;
  if (!sdl.ok()) return drivers;
  const int count = SDL_GetNumAudioDevices(0);
  if (count < 0) {
    // SDL cannot list devices here but may still open the default one.
    drivers.push_back(DriverInfo{"Default output", DriverCaps{}});
    return drivers;
  }
  for (int i = 0; i < count; ++i) {
    DriverInfo info;
    const char* name = SDL_GetAudioDeviceName(i, 0);
    info.name = name ? name : "";
    SDL_AudioSpec spec{};
    // When the spec query fails or reports no channels, the mode keeps the Stereo default from
    // DriverCaps.
    if (SDL_GetAudioDeviceSpec(i, 0, &spec) == 0 && spec.channels > 0)
      info.caps.speakerMode = modeForChannels(spec.channels);
    drivers.push_back(info);
  }
  return drivers;
}

}  // namespace

std::optional<SpeakerMode> parseSpeakerMode(const std::string& text) {
  // Matching is exact and case-sensitive against speakerModeName, so "5.1" parses but "5.1 " does
  // not.
  for (SpeakerMode mode : {SpeakerMode::Mono, SpeakerMode::Stereo, SpeakerMode::Quad, SpeakerMode::Surround,
                           SpeakerMode::FivePointOne, SpeakerMode::SevenPointOne})
    if (text == speakerModeName(mode)) return mode;
  return std::nullopt;
}

std::vector<DriverInfo> parseFakeDrivers(const std::string& text) {
  std::vector<DriverInfo> drivers;
  std::stringstream entries(text);
  std::string entry;
  // "Card|emulated|5.1;;USB" yields Card (emulated, FivePointOne) and USB (stereo). The empty
  // entry is skipped, unknown fields are ignored, and a later mode field overrides an earlier one.
  while (std::getline(entries, entry, ';')) {
    if (entry.empty()) continue;
    std::stringstream fields(entry);
    std::string field;
    DriverInfo info;
    std::getline(fields, info.name, '|');
    while (std::getline(fields, field, '|')) {
      if (field == "emulated") info.caps.hardwareEmulated = true;
      else if (auto mode = parseSpeakerMode(field)) info.caps.speakerMode = *mode;
    }
    drivers.push_back(info);
  }
  return drivers;
}

std::vector<DriverInfo> listDrivers() {
  // Checked first and used even when set but empty, which yields no driver at all.
  if (const char* fake = std::getenv("TARNWICK_AUDIO_FAKE_DRIVERS")) return parseFakeDrivers(fake);
  if (const char* output = std::getenv("TARNWICK_AUDIO_OUTPUT")) {
    const std::string value = output;
    if (value == "none") return {DriverInfo{"Silent output", DriverCaps{}}};
    if (value.rfind("wav:", 0) == 0) return {DriverInfo{"WAV writer", DriverCaps{}}};
  }
  // Any other TARNWICK_AUDIO_OUTPUT value, such as driven, pulse or sdl, lands here.
  return sdlDrivers();
}

}  // namespace detail
}  // namespace engine
