#pragma once
// The process's one audio engine system, configured for the sound card found.
// GUI thread only for start-up and shutdown; the system itself may then be
// used from any thread (see audio/engine/Engine.h).

#include "audio/engine/Engine.h"

#include <memory>

/// The process's audio system; null until initSoundSystem created it.
extern std::unique_ptr<engine::System> theSoundSystem;

/// True for Result::Ok. Otherwise appends "FMOD error! (%d) %s\n" with the
/// code and its text to "fmod_errors.txt" in the current directory (the
/// program folder) and returns false.
bool checkAudioResult(engine::Result result);

/// Creates and initialises theSoundSystem with `channels` channels: checks
/// the engine version, switches the output off when there is no driver, takes
/// the user's speaker mode for driver 0 (falling back to stereo when the card
/// refuses it), enlarges the mixing buffer for emulated devices and uses a
/// 48 kHz float format for SigmaTel drivers. Start-up notes go to standard
/// output. False when a configuration step failed (logged as above).
bool initSoundSystem(int channels);
