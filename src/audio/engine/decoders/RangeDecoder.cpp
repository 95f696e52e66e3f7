/*
 * Plays a frame range of an inner decoder. Seeks are offset by the range's start, reads are
 * clamped at its end, and the tracked position shows what remains.
 */
#include "audio/engine/decoders/RangeDecoder.h"

#include <algorithm>

namespace engine {

std::int64_t framesAtSectors(std::uint64_t sectors, int rate) {
  const auto r = static_cast<std::uint64_t>(rate);
  // Whole seconds first, so that no product overflows for any real sector count.
  const std::uint64_t seconds = sectors / 75, rest = sectors % 75;
  // Rounds to the nearest frame by adding 37 before dividing by 75: one sector at 8000 Hz gives
  // 8037 / 75 = 107.
  return static_cast<std::int64_t>(seconds * r + (rest * r + 37) / 75);
}

RangeDecoder::RangeDecoder(std::unique_ptr<Decoder> inner, std::int64_t firstFrame, std::int64_t endFrame)
    : inner_(std::move(inner)), first_(firstFrame), end_(endFrame), position_(firstFrame) {}

long RangeDecoder::decode(float* out, long maxFrames) {
  // Shrinks the request to the frames left, so it is 0 at or past the end.
  if (end_ >= 0) maxFrames = static_cast<long>(std::min<std::int64_t>(maxFrames, std::max<std::int64_t>(end_ - position_, 0)));
  if (maxFrames <= 0) return 0;
  const long n = inner_->decode(out, maxFrames);
  if (n > 0) position_ += n;
  return n;
}

bool RangeDecoder::seek(std::int64_t frame) {
  std::int64_t target = first_ + std::max<std::int64_t>(frame, 0);
  if (end_ >= 0) target = std::min(target, end_);
  // position_ changes only when the inner seek succeeds.
  if (!inner_->seek(target)) return false;
  position_ = target;
  return true;
}

std::int64_t RangeDecoder::lengthMs() const {
  const int rate = inner_->sampleRate();
  if (rate <= 0) return -1;
  if (end_ >= 0) return (end_ - first_) * 1000 / rate;
  const std::int64_t whole = inner_->lengthMs();
  if (whole < 0) return -1;
  return std::max<std::int64_t>(whole - first_ * 1000 / rate, 0);
}

}  // namespace engine
