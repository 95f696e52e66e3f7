/*
 * Turns numeric result codes into user-facing messages, and speaker modes into names and channel
 * counts. The message table is indexed by the code's value, so its order must follow Result's
 * enumerators. The static_assert only catches a count mismatch, not a reordering.
 */
#include "audio/engine/Engine.h"

#include <iterator>

namespace engine {
namespace {

// Entry i is the text for the Result whose value is i, so "No errors." must stay first.
const char* const kTexts[] = {
    "No errors.",
    "An invalid parameter was passed to this function.",
    "The channel handle is invalid: the channel was stopped or reused.",
    "The sound system has not been initialised.",
    "This setting cannot be changed after the sound system was initialised.",
    "File not found.",
    "The file is damaged or truncated.",
    "Unsupported file or audio format.",
    "The file holds no audio.",
    "The sound is still being opened.",
    "Error initialising the output device.",
    "The output device cannot play in the selected speaker mode.",
    "No free channel: every channel is playing.",
    "A resource the decoder needs is missing (such as the MIDI SoundFont).",
    "Not enough memory or resources.",
    "An internal error occurred in the audio engine.",
    "The requested tag could not be found.",
    "The file is too large for its format (MIDI files above 16 MB and modules above 64 MB are not opened).",
    "The operation is not supported by the selected output.",
};
static_assert(std::size(kTexts) == static_cast<std::size_t>(Result::Count_), "one text per result");

}  // namespace

const char* resultText(int code) {
  // Negative codes and codes at or past the table size get a generic text instead of reading
  // outside the array.
  if (code < 0 || code >= static_cast<int>(std::size(kTexts))) return "Unknown error.";
  return kTexts[code];
}

const char* speakerModeName(SpeakerMode mode) {
  switch (mode) {
    case SpeakerMode::Mono: return "mono";
    case SpeakerMode::Stereo: return "stereo";
    case SpeakerMode::Quad: return "quad";
    case SpeakerMode::Surround: return "surround";
    case SpeakerMode::FivePointOne: return "5.1";
    case SpeakerMode::SevenPointOne: return "7.1";
  }
  // A value outside the listed enumerators leaves the switch and is named as stereo.
  return "stereo";
}

int speakerModeChannels(SpeakerMode mode) {
  switch (mode) {
    case SpeakerMode::Mono: return 1;
    case SpeakerMode::Stereo: return 2;
    case SpeakerMode::Quad: return 4;
    case SpeakerMode::Surround: return 5;
    case SpeakerMode::FivePointOne: return 6;
    case SpeakerMode::SevenPointOne: return 8;
  }
  // An unlisted mode counts as two channels, matching the stereo name given above.
  return 2;
}

}  // namespace engine
