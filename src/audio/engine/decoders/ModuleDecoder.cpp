#include "audio/engine/decoders/ModuleDecoder.h"

#include "audio/engine/lib/MappedFile.h"
#include "audio/engine/decoders/ModuleLayout.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine {

namespace {

// Forward seeks shorter than this are rendered and dropped from where the
// decoder is, which is cheaper than libopenmpt's seek (a scan of the song).
constexpr std::int64_t kDropInsteadOfSeekFrames = ModuleDecoder::kSampleRate / 2;

// libopenmpt ramps a rebuilt channel's volume in over a few milliseconds
// after a seek; landing at least this far before the target keeps that ramp
// in the dropped part.
constexpr double kSettleSeconds = 0.05;

constexpr std::size_t kScratchFrames = 4096;

int ignoreError(int, void*) { return OPENMPT_ERROR_FUNC_RESULT_NONE; }

bool isSupportedType(const std::string& type) {
  // "mptm" is OpenMPT's own extension of IT and shares IT's signature.
  return type == "mod" || type == "s3m" || type == "xm" || type == "it" || type == "mptm";
}

}  // namespace

ModuleDecoder::ModuleDecoder(OpenmptModule module) : module_(std::move(module)) {
  const double seconds = openmpt_module_get_duration_seconds(module_.get());
  if (std::isfinite(seconds) && seconds > 0) {
    totalFrames_ = std::llround(seconds * kSampleRate);
    lengthMs_ = std::llround(seconds * 1000.0);
  }
  title_ = module_.metadata("title");
}

long ModuleDecoder::decode(float* out, long maxFrames) {
  if (maxFrames <= 0) return 0;
  const std::size_t frames = openmpt_module_read_interleaved_float_stereo(
      module_.get(), kSampleRate, static_cast<std::size_t>(maxFrames), out);
  position_ += static_cast<std::int64_t>(frames);
  return static_cast<long>(frames);
}

std::int64_t ModuleDecoder::drop(std::int64_t frames) {
  scratch_.resize(kScratchFrames * 2);
  std::int64_t dropped = 0;
  while (dropped < frames) {
    const long chunk = static_cast<long>(std::min<std::int64_t>(frames - dropped, kScratchFrames));
    const long got = decode(scratch_.data(), chunk);
    if (got <= 0) break;
    dropped += got;
  }
  return dropped;
}

std::int64_t ModuleDecoder::seekBefore(std::int64_t frame) {
  // libopenmpt lands on the first row that starts at or after the time it is
  // given, so aim earlier, and further each time it overshoots.
  const double target = static_cast<double>(frame) / kSampleRate;
  for (double margin = 0.25;; margin *= 4) {
    if (target - margin <= 0) break;
    const double landed = openmpt_module_set_position_seconds(module_.get(), target - margin);
    if (landed >= 0 && landed <= target - kSettleSeconds) return std::llround(landed * kSampleRate);
  }
  openmpt_module_set_position_seconds(module_.get(), 0.0);
  return 0;
}

bool ModuleDecoder::seek(std::int64_t frame) {
  if (frame < 0 || (totalFrames_ >= 0 && frame > totalFrames_)) return false;
  try {
    if (frame < position_ || frame - position_ > kDropInsteadOfSeekFrames) {
      position_ = seekBefore(frame);
    }
    drop(frame - position_);
    return position_ == frame;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::unique_ptr<Decoder> openModuleDecoder(const std::string& path, OpenError& error) {
  try {
    MappedFile file(path);
    if (!file.ok()) {
      error = OpenError::FileNotFound;
      return nullptr;
    }
    if (file.size() > kMaxModuleBytes) {
      error = OpenError::TooLarge;
      return nullptr;
    }
    if (!moduleLayoutComplete(file.data(), file.size())) {
      error = OpenError::Format;
      return nullptr;
    }
    // Play once and stop dead at the song end: no fade-out past the length.
    const openmpt_module_initial_ctl ctls[] = {
        {"play.at_end", "stop"}, {"seek.sync_samples", "1"}, {nullptr, nullptr}};
    int openmptError = OPENMPT_ERROR_OK;
    OpenmptModule module(openmpt_module_create_from_memory2(
        file.data(), file.size(), openmpt_log_func_silent, nullptr, ignoreError, nullptr,
        &openmptError, nullptr, ctls));
    if (!module) {
      error = openmptError == OPENMPT_ERROR_OUT_OF_MEMORY ? OpenError::Memory : OpenError::Format;
      return nullptr;
    }
    if (!isSupportedType(module.metadata("type"))) {
      error = OpenError::Format;
      return nullptr;
    }
    openmpt_module_set_repeat_count(module.get(), 0);
    auto decoder = std::make_unique<ModuleDecoder>(std::move(module));
    error = OpenError::None;
    return decoder;
  } catch (const std::bad_alloc&) {
    error = OpenError::Memory;
  } catch (...) {
    error = OpenError::Internal;
  }
  return nullptr;
}

}  // namespace engine
