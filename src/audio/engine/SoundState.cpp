#include "audio/engine/SoundState.h"

#include "audio/engine/decoders/ContainerLength.h"
#include "audio/engine/decoders/FfmpegDecoder.h"
#include "audio/engine/decoders/FileProbe.h"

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

SoundState::SoundState(std::string path, std::uint32_t modeFlags)
    : path_(std::move(path)), mode_(modeFlags), fileName_(fileNameOf(path_)) {}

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
    if (!(mode_ & mode::OpenOnly)) {
      Result error = Result::Ok;
      std::lock_guard<std::mutex> lock(mutex_);
      decoder_ = openDecoderFor(path_, type_, error);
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

Result SoundState::countLength(std::int64_t& ms) {
  Result error = Result::Ok;
  std::unique_ptr<Decoder> counter = openDecoderFor(path_, type_, error);
  if (!counter) return error;
  std::vector<float> buffer(8192 * 2);
  std::int64_t frames = 0;
  for (long n; (n = counter->decode(buffer.data(), 8192)) > 0;) frames += n;
  ms = frames * 1000 / counter->sampleRate();
  return Result::Ok;
}

Decoder* SoundState::decoderLocked(Result& error) {
  error = Result::Ok;
  if (!decoder_) decoder_ = openDecoderFor(path_, type_, error);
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
