/*
 * Creates and configures the audio engine's system. initSoundSystem makes the system, setUp checks
 * the version and picks the output, and configureForDriver adapts it to driver 0, all before init,
 * which comes last because these settings must precede it. Every engine call passes through
 * checkAudioResult, which logs a failure to a file. Any failed step yields a null system.
 */
#include "SoundSystem.h"

#include "base/Log.h"

#include <cstdio>

bool checkAudioResult(engine::Result result) {
  if (result == engine::Result::Ok) return true;
  char line[256];
  // snprintf truncates a message longer than the 256-byte buffer instead of overrunning it.
  std::snprintf(line, sizeof line, "FMOD error! (%d) %s\n", static_cast<int>(result), engine::resultText(result));
  appendToTextFile("fmod_errors.txt", line);
  return false;
}

namespace {

// Driver 0's speaker mode, buffer size and software format.
bool configureForDriver(engine::System& system) {
  engine::DriverCaps caps;
  if (!checkAudioResult(system.getDriverCaps(0, caps))) return false;
  if (!checkAudioResult(system.setSpeakerMode(caps.speakerMode))) return false;
  if (caps.hardwareEmulated) {
    std::puts("Sound acceleratio slider is set to off. Increasing buffer size. Sound performance might suck.");
    if (!checkAudioResult(system.setDSPBufferSize(1024, 10))) return false;
  }
  std::string name;
  if (!checkAudioResult(system.getDriverInfo(0, name))) return false;
  if (name.find("SigmaTel") != std::string::npos) {
    std::puts("Found sigmatel drivers. They sometimes crackle if the format is PCM 16bit. Using workaround.");
    if (!checkAudioResult(system.setSoftwareFormat(48000, engine::SampleFormat::PcmFloat, 0, 0,
                                                   engine::Resampler::Linear)))
      return false;
  }
  return true;
}

}  // namespace

namespace {

// Checks the version, picks the output and the driver's settings, and
// initialises; false when a step failed.
bool setUp(engine::System& system, int channels) {
  std::uint32_t version = 0;
  if (!checkAudioResult(system.getVersion(version))) return false;
  if (version < engine::kMinimumVersion) {
    std::printf("Error! You are using an old version of FMOD %08x. This program requires %08x\n", version,
                engine::kMinimumVersion);
    return false;
  }
  int drivers = 0;
  if (!checkAudioResult(system.getNumDrivers(drivers))) return false;
  if (drivers == 0) {
    // The result is checked only after the note is printed, so the note appears even when
    // switching the output off fails.
    const engine::Result off = system.setOutput(engine::OutputType::NoSound);
    std::puts("Num drivers was 0. Disabling sound output.");
    if (!checkAudioResult(off)) return false;
  } else if (!configureForDriver(system)) {
    return false;
  }
  engine::Result result = system.init(channels);
  // Only on this error is the driver's speaker mode replaced by stereo and init tried once more.
  // Any other result, or a second failure, is checked below.
  if (result == engine::Result::OutputCreateBuffer) {
    std::puts("The selected speaker mode isn't supported by this soundcard. Use stereo speaker mode.");
    if (!checkAudioResult(system.setSpeakerMode(engine::SpeakerMode::Stereo))) return false;
    result = system.init(channels);
  }
  // Flushes the start-up notes before returning, on both success and failure.
  std::fflush(stdout);
  return checkAudioResult(result);
}

}  // namespace

std::unique_ptr<engine::System> initSoundSystem(int channels) {
  std::unique_ptr<engine::System> system;
  if (!checkAudioResult(engine::System::create(system))) return nullptr;
  if (!setUp(*system, channels)) {
    std::fflush(stdout);
    return nullptr;
  }
  return system;
}
