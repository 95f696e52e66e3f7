#pragma once
// Helpers for checking what a decoder produced.

#include "audio/engine/decoders/Decoder.h"

#include <cstdint>
#include <vector>

namespace decoder_test {

/// Everything the decoder delivers until decode() returns 0 (interleaved
/// stereo). Stops and fails the test on -1 or after `maxFrames`.
std::vector<float> decodeAll(engine::Decoder& decoder, std::int64_t maxFrames = 48000 * 60);

/// Up to `frames` frames from the decoder's current position.
std::vector<float> decodeFrames(engine::Decoder& decoder, std::int64_t frames);

/// Root mean square of the mono mix of frames [first, first + count).
double rms(const std::vector<float>& stereo, std::int64_t first, std::int64_t count);

/// Frequency (Hz, within 0.5 Hz, 50 to 4000) with the most energy in the
/// mono mix of frames [first, first + count).
double dominantFrequency(const std::vector<float>& stereo, int sampleRate, std::int64_t first,
                         std::int64_t count);

}  // namespace decoder_test
