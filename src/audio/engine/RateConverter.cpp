/*
 * Converts interleaved float stereo between two sample rates through a libswresample context, or
 * copies frames unchanged when the rates match. configure must run before convert and drain,
 * because it stores the rates and builds the context. reset rebuilds the context with the stored
 * rates. drain flushes what the filter still holds once the input has ended.
 */
#include "audio/engine/RateConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace engine {

bool RateConverter::configure(int inRate, int outRate, Resampler quality) {
  inRate_ = inRate;
  outRate_ = outRate;
  quality_ = quality;
  // The old context is dropped before the rates are checked. A failed configure then leaves no
  // context, and convert returns -1.
  swr_.reset();
  if (inRate <= 0 || outRate <= 0) return false;
  if (passThrough()) return true;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* ctx = nullptr;
  if (swr_alloc_set_opts2(&ctx, &stereo, AV_SAMPLE_FMT_FLT, outRate, &stereo, AV_SAMPLE_FMT_FLT, inRate,
                          0, nullptr) < 0)
    return false;
  swr_.reset(ctx);
  if (quality == Resampler::Linear) {
    // A two-tap filter with linear interpolation replaces the default filter when Linear quality
    // is asked for.
    av_opt_set_int(ctx, "filter_size", 2, 0);
    av_opt_set_int(ctx, "linear_interp", 1, 0);
  }
  return swr_init(ctx) >= 0;
}

void RateConverter::reset() {
  // Rebuilding the context is how buffered input gets discarded. Pass-through buffers nothing, so
  // it needs no rebuild.
  if (!passThrough()) configure(inRate_, outRate_, quality_);
}

long RateConverter::maxInputFor(long outFrames) const {
  if (passThrough()) return outFrames;
  // swr may release up to its filter length of older input on top.
  const long room = outFrames - 64;
  // The product is widened to long long so it cannot overflow. For outFrames 1024 at 44100 to
  // 48000 Hz, room is 960 and the result is 960*44100/48000 = 882.
  return room <= 0 ? 0 : static_cast<long>(static_cast<long long>(room) * inRate_ / outRate_);
}

long RateConverter::convert(const float* in, long inFrames, float* out, long maxOut) {
  if (passThrough()) {
    const long n = inFrames < maxOut ? inFrames : maxOut;
    std::memcpy(out, in, sizeof(float) * 2 * n);
    return n;
  }
  if (!swr_) return -1;
  std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out)};
  const std::uint8_t* inPlanes[1] = {reinterpret_cast<const std::uint8_t*>(in)};
  // Returns swr_convert's frame count, or its negative error code unchanged.
  return swr_convert(swr_.get(), outPlanes, static_cast<int>(maxOut), inPlanes, static_cast<int>(inFrames));
}

long RateConverter::drain(float* out, long maxOut) {
  if (passThrough() || !swr_) return 0;
  std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out)};
  // A null input with zero frames makes swr flush the samples its filter still holds. Errors are
  // reported as 0 frames.
  const int got = swr_convert(swr_.get(), outPlanes, static_cast<int>(maxOut), nullptr, 0);
  return got < 0 ? 0 : got;
}

}  // namespace engine
