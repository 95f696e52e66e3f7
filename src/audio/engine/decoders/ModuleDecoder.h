#pragma once
// Tracker modules (MOD, S3M, XM, IT) through libopenmpt's C interface.
// Each module plays once (no repeats) and ends at its song end. Seeking is
// exact to the frame: libopenmpt seeks to a row a little before the target
// (rebuilding the playing samples' positions) and the remainder is rendered
// and dropped, so the output after a seek equals an uninterrupted decode.
// One thread at a time per decoder, as Decoder.h says.

#include "audio/engine/decoders/Decoder.h"
#include "audio/engine/lib/OpenmptModule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class ModuleDecoder final : public Decoder {
 public:
  static constexpr int kSampleRate = 48000;

  /// Takes a module opened with the song-end and seek settings of
  /// openModuleDecoder().
  explicit ModuleDecoder(OpenmptModule module);

  int sampleRate() const override { return kSampleRate; }
  long decode(float* out, long maxFrames) override;
  bool seek(std::int64_t frame) override;
  std::int64_t lengthMs() const override { return lengthMs_; }
  std::string title() const override { return title_; }

 private:
  /// Renders and discards up to `frames` frames; returns how many there were.
  std::int64_t drop(std::int64_t frames);
  /// Puts libopenmpt on a row start at least a short while before `frame`
  /// and returns that row's frame.
  std::int64_t seekBefore(std::int64_t frame);

  OpenmptModule module_;
  std::int64_t position_ = 0;      // frame the next decode() starts at
  std::int64_t totalFrames_ = -1;  // song length in frames, -1 when unknown
  std::int64_t lengthMs_ = -1;
  std::string title_;
  std::vector<float> scratch_;  // drop() renders into it
};

}  // namespace engine
