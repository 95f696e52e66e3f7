#pragma once
// Making the audio engine's system, configured for the sound card found.
// GUI thread only; the system itself may then be used from any thread (see
// audio/engine/Engine.h).

#include "audio/engine/Engine.h"

#include <memory>

/// True for Result::Ok. Otherwise appends "FMOD error! (%d) %s\n" with the
/// code and its text to "fmod_errors.txt" in the current directory (the
/// program folder) and returns false.
bool checkAudioResult(engine::Result result);

/// Creates and initialises a system with `channels` channels: checks
/// the engine version, switches the output off when there is no driver, takes
/// the user's speaker mode for driver 0 (falling back to stereo when the card
/// refuses it), enlarges the mixing buffer for emulated devices and uses a
/// 48 kHz float format for SigmaTel drivers. Start-up notes go to standard
/// output. Null when a configuration step failed (logged as above).
std::unique_ptr<engine::System> initSoundSystem(int channels);
