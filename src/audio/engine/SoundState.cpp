#include "audio/engine/SoundState.h"

#include "audio/engine/decoders/ContainerLength.h"
#include "audio/engine/decoders/FfmpegDecoder.h"
#include "audio/engine/decoders/FileProbe.h"
#include "audio/engine/decoders/RangeDecoder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace engine {
namespace detail {
namespace {

Result fromOpenError(OpenError error) {
  switch (error) {
    case OpenError::None: return Result::Ok;
    case OpenError::FileNotFound: return Result::FileNotFound;
    case OpenError::Format: return Result::FileBad;  // the first bytes looked right
    case OpenError::Resource: return Result::Resource;
    case OpenError::TooLarge: return Result::FileTooLarge;
    case OpenError::Memory: return Result::Memory;
    case OpenError::Internal: return Result::Internal;
  }
  return Result::Internal;
}

bool isModule(SoundType type) {
  return type == SoundType::Mod || type == SoundType::S3m || type == SoundType::Xm || type == SoundType::It;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<Decoder> openDecoderFor(const std::string& path, SoundType type, Result& error) {
  OpenError openError = OpenError::None;
  std::unique_ptr<Decoder> decoder;
  if (isModule(type)) {
    decoder = openModuleDecoder(path, openError);
  } else if (type == SoundType::Midi) {
    std::string text;
    decoder = openMidiDecoder(path, openError, text);
  } else {
    decoder = openFfmpegDecoder(path, type, openError);
  }
  error = decoder ? Result::Ok : fromOpenError(openError == OpenError::None ? OpenError::Internal : openError);
  return decoder;
}

SoundState::SoundState(std::string path, std::uint32_t modeFlags, const SoundRange& range)
    : path_(std::move(path)), mode_(modeFlags), range_(range), fileName_(fileNameOf(path_)) {}

std::unique_ptr<Decoder> SoundState::makeDecoder(Result& error) const {
  std::unique_ptr<Decoder> decoder = openDecoderFor(path_, type_, error);
  if (!decoder || !ranged()) return decoder;
  const int rate = decoder->sampleRate();
  const std::int64_t end = range_.endSectors ? framesAtSectors(range_.endSectors, rate) : -1;
  auto range = std::make_unique<RangeDecoder>(std::move(decoder), framesAtSectors(range_.startSectors, rate), end);
  if (!range->seek(0)) {
    error = Result::FileBad;
    return nullptr;
  }
  return range;
}

// A range must hold at least one frame of the file: one starting past its
// end is a sheet that does not belong to this file.
Result SoundState::checkRangeLocked() {
  if (range_.endSectors != 0 && range_.endSectors <= range_.startSectors) return Result::BadParameter;
  Result error = Result::Ok;
  if (!decoder_) decoder_ = makeDecoder(error);
  if (!decoder_) return error;
  std::vector<float> probe(64 * 2);
  if (decoder_->decode(probe.data(), 64) <= 0 || !decoder_->seek(0)) return Result::FileBad;
  return Result::Ok;
}

void SoundState::finish(Result result) {
  failure_.store(static_cast<int>(result), std::memory_order_release);
  state_.store(static_cast<int>(result == Result::Ok ? OpenState::Ready : OpenState::Error),
               std::memory_order_release);
}

// Test hook, like TARNWICK_AUDIO_FAIL_SPEAKERMODE: a non-blocking open of
// exactly the path in TARNWICK_AUDIO_STALL_OPEN holds the open worker until
// the sound is released or the system closes, so that callers can be tested
// against an open that never finishes. True when it held this open.
bool SoundState::stallForTest() {
  const char* stalled = std::getenv("TARNWICK_AUDIO_STALL_OPEN");
  if (!(mode_ & mode::NonBlocking) || !stalled || path_ != stalled) return false;
  while (!cancelled_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

void SoundState::open() {
  try {
    if (cancelled_.load() || stallForTest()) return finish(Result::Internal);
    const ProbeResult probe = probeFile(path_);
    if (probe.result != Result::Ok) return finish(probe.result);
    type_ = probe.type;
    tags_ = readTags(path_, type_);
    if (ranged()) {  // checked at once, even for an open-only sound
      std::lock_guard<std::mutex> lock(mutex_);
      const Result checked = checkRangeLocked();
      if (checked != Result::Ok) return finish(checked);
    } else if (!(mode_ & mode::OpenOnly)) {
      Result error = Result::Ok;
      std::lock_guard<std::mutex> lock(mutex_);
      decoder_ = makeDecoder(error);
      if (!decoder_) return finish(error);
    }
    if ((mode_ & mode::AccurateTime) && !cancelled_.load()) {
      std::int64_t ms = 0;
      const Result measured = lengthMs(ms);
      if (measured != Result::Ok) return finish(measured);
    }
    finish(Result::Ok);
  } catch (const std::bad_alloc&) {
    finish(Result::Memory);
  } catch (...) {
    finish(Result::Internal);
  }
}

Result SoundState::lengthMs(std::int64_t& ms) {
  ms = lengthMs_.load();
  if (ms >= 0) return Result::Ok;
  std::lock_guard<std::mutex> lock(lengthMutex_);
  ms = lengthMs_.load();
  if (ms >= 0) return Result::Ok;
  const Result result = measure((mode_ & mode::AccurateTime) != 0, ms);
  if (result == Result::Ok) lengthMs_.store(ms);
  return result;
}

// Measuring uses its own decoder where it must decode, so that a playing
// voice is never held up behind it.
Result SoundState::measure(bool accurate, std::int64_t& ms) {
  if (ranged()) return measureRange(accurate, ms);
  if (type_ == SoundType::Mpeg) {
    const SampleLength length = accurate ? exactContainerLength(path_, type_) : estimatedMpegLength(path_);
    ms = length.ms();
    if (ms >= 0) return Result::Ok;
  } else if (hasContainerLength(type_)) {
    ms = exactContainerLength(path_, type_).ms();
    // Unknown means a damaged header, which FFmpeg's estimate would read too.
    return ms >= 0 ? Result::Ok : countLength(ms);
  } else if (type_ == SoundType::Aac && accurate) {
    return countLength(ms);  // raw AAC frames say nothing of the stream's length
  } else if (type_ == SoundType::Asf && !accurate) {
    ms = estimatedAsfLength(path_).ms();
    if (ms >= 0) return Result::Ok;
  }
  Result error = Result::Ok;
  if (type_ == SoundType::Asf && accurate) {
    OpenError openError = OpenError::None;
    FfmpegDecoder counter;
    openError = counter.open(path_, type_);
    if (openError != OpenError::None) return fromOpenError(openError);
    const std::int64_t frames = counter.countStreamFrames();
    ms = frames * 1000 / counter.sampleRate();
    return Result::Ok;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Decoder* decoder = decoderLocked(error);
    if (!decoder) return error;
    ms = decoder->lengthMs();
  }
  // Nothing in the file says how long it is, or what it says cannot be: count it.
  return ms >= 0 && ms <= SampleLength::kMaxMs ? Result::Ok : countLength(ms);
}

// A range's length is its end (or the file's, whichever comes first) less
// its start, in the file's frames; where the file's own structure does not
// say how long it is, the range is decoded and counted (only the range).
Result SoundState::measureRange(bool accurate, std::int64_t& ms) {
  // An MP3's exact length is a count of all its frames: not for an estimate.
  const SampleLength file = accurate || type_ != SoundType::Mpeg ? exactContainerLength(path_, type_) : SampleLength();
  if (file.samples >= 0 && file.sampleRate > 0) {
    std::int64_t end = file.samples;
    if (range_.endSectors) end = std::min(end, framesAtSectors(range_.endSectors, file.sampleRate));
    const std::int64_t frames = std::max<std::int64_t>(end - framesAtSectors(range_.startSectors, file.sampleRate), 0);
    ms = frames * 1000 / file.sampleRate;
    return Result::Ok;
  }
  if (!accurate) {
    Result error = Result::Ok;
    std::lock_guard<std::mutex> lock(mutex_);
    Decoder* decoder = decoderLocked(error);
    if (!decoder) return error;
    ms = decoder->lengthMs();
    if (ms >= 0 && ms <= SampleLength::kMaxMs) return Result::Ok;
  }
  return countLength(ms);
}

Result SoundState::countLength(std::int64_t& ms) {
  Result error = Result::Ok;
  std::unique_ptr<Decoder> counter = makeDecoder(error);
  if (!counter) return error;
  std::vector<float> buffer(8192 * 2);
  std::int64_t frames = 0;
  for (long n; (n = counter->decode(buffer.data(), 8192)) > 0;) frames += n;
  ms = frames * 1000 / counter->sampleRate();
  return Result::Ok;
}

Decoder* SoundState::decoderLocked(Result& error) {
  error = Result::Ok;
  if (!decoder_) decoder_ = makeDecoder(error);
  return decoder_.get();
}

std::string SoundState::name() {
  if (isModule(type_) || type_ == SoundType::Midi) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!titleRead_) {
      Result error = Result::Ok;
      if (Decoder* decoder = decoderLocked(error)) title_ = decoder->title();
      titleRead_ = true;
    }
    if (!title_.empty()) return title_;
  }
  return fileName_;
}

}  // namespace detail
}  // namespace engine
