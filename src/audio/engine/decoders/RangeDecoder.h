#pragma once
// A part of a file played as if it were the whole file: one track of a
// disc image. Frame 0 of the range decoder is the inner decoder's frame
// `firstFrame`, and it ends before `endFrame` (or where the file ends).
// One thread at a time (see Decoder).

#include "audio/engine/decoders/Decoder.h"

#include <cstdint>
#include <memory>

namespace engine {

class RangeDecoder final : public Decoder {
 public:
  /// `endFrame` < 0: to the file's end. Frames at the inner decoder's rate.
  /// Does not seek: call seek(0) before the first decode.
  RangeDecoder(std::unique_ptr<Decoder> inner, std::int64_t firstFrame, std::int64_t endFrame);

  int sampleRate() const override { return inner_->sampleRate(); }
  long decode(float* out, long maxFrames) override;
  /// Frames past the range's end leave the decoder at its end.
  bool seek(std::int64_t frame) override;
  /// The range's length when its end is given, else the file's estimate from
  /// the range's start on. -1 when unknown.
  std::int64_t lengthMs() const override;
  std::string title() const override { return {}; }

  /// Frames left in the range from the current position when its end is
  /// given, else -1.
  std::int64_t framesLeft() const { return end_ < 0 ? -1 : end_ - position_; }

 private:
  std::unique_ptr<Decoder> inner_;
  const std::int64_t first_;
  const std::int64_t end_;      // -1: the file's end
  std::int64_t position_ = 0;   // in the inner decoder's frames
};

/// The frame at `sectors` CD frames (1/75 s) for `rate`: exact for the
/// usual rates (multiples of 75), rounded to the nearest otherwise.
std::int64_t framesAtSectors(std::uint64_t sectors, int rate);

}  // namespace engine
