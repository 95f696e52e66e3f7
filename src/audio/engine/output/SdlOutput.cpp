// The real device, through SDL2 (PipeWire, PulseAudio or ALSA). SDL calls
// back on its own thread; the callback only renders and converts. While the
// mixer is idle the device is closed (see setResting).
//
// The device's buffer holds the whole of the buffering the settings ask for
// (blockFrames x blocks) and at least an eighth of a second, as a power of
// two (8192 frames, 171 ms, at 48 kHz with the default 1024 x 4): SDL hands
// the sound server one buffer per callback and the server asks for it in
// pieces, so the buffer's length sets how often the device's thread wakes.
// Through PulseAudio one 1024-frame block woke that thread some 330 times a
// second (1.7 % of a core), 4096 frames some 85 times (0.5 %), 8192 some 30
// times (0.2 %). Other lengths than powers of two corrupt SDL 2.26's heap (its
// dummy driver with 6144 frames did). A pause, seek or volume change is
// heard after the mix already handed over: within one to two buffers, 171 to
// 341 ms by default.

#include "audio/engine/output/Output.h"
#include "audio/engine/lib/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace detail {
namespace {

class SdlOutput final : public Output {
 public:
  ~SdlOutput() override { stop(); }

  Result open(const OutputFormat& wanted) {
    subsystem_ = std::make_unique<SdlAudioSubsystem>();
    if (!subsystem_->ok()) return Result::OutputInit;
    SDL_AudioSpec have{};
    deviceFrames_ = deviceFrames(wanted);
    device_ = openDevice(wanted, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!device_->ok()) return Result::OutputInit;
    if (have.channels != wanted.channels) return Result::OutputCreateBuffer;
    format_ = wanted;
    format_.sampleRate = have.freq;
    // The mixer keeps decoded sound ahead for as many blocks as the device
    // buffers and as many again (see SystemCore::init).
    format_.blocks = std::max(wanted.blocks, (have.samples + wanted.blockFrames - 1) / wanted.blockFrames);
    stereo_.resize(static_cast<std::size_t>(wanted.blockFrames) * 2);
    spread_.resize(static_cast<std::size_t>(wanted.blockFrames) * have.channels);
    return Result::Ok;
  }

  const OutputFormat& format() const override { return format_; }

  Result start(MixSource& source) override {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    source_ = &source;
    if (device_) SDL_PauseAudioDevice(device_->id(), 0);
    return Result::Ok;
  }

  void stop() override {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (device_ && device_->ok()) SDL_PauseAudioDevice(device_->id(), 1);
    device_.reset();  // closing waits for a running callback
    source_ = nullptr;
  }

  // The device's thread wakes the sound server many times a second even for
  // silence; while nothing plays the device is closed, and opened again, in
  // the format the mix is made in, when something does.
  bool setResting(bool resting) override {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (!source_) return false;  // stopped
    if (resting) {
      device_.reset();
      return true;
    }
    if (device_) return true;
    SDL_AudioSpec have{};
    std::unique_ptr<SdlAudioDevice> device = openDevice(format_, have, 0);
    if (!device->ok()) return false;
    device_ = std::move(device);
    SDL_PauseAudioDevice(device_->id(), 0);
    return true;
  }

 private:
  std::unique_ptr<SdlAudioDevice> openDevice(const OutputFormat& format, SDL_AudioSpec& have, int allowedChanges) {
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = format.sampleFormat == SampleFormat::PcmFloat ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(deviceFrames_);
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    return std::make_unique<SdlAudioDevice>(want, have, allowedChanges);
  }

  static int deviceFrames(const OutputFormat& format) {
    constexpr long kMost = 32768;  // within SDL's 16-bit count
    const long wanted = std::max(static_cast<long>(format.blockFrames) * format.blocks,
                                 static_cast<long>(format.sampleRate) / 8);
    long frames = 64;
    while (frames < wanted && frames < kMost) frames *= 2;
    return static_cast<int>(frames);
  }

  static void callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlOutput*>(user);
    try {
      self->fill(stream, bytes);
    } catch (...) {
      std::memset(stream, 0, static_cast<std::size_t>(bytes));
    }
  }

  void fill(Uint8* stream, int bytes) {
    const int channels = format_.channels;
    const bool isFloat = format_.sampleFormat == SampleFormat::PcmFloat;
    const int frameBytes = channels * (isFloat ? 4 : 2);
    int frames = bytes / frameBytes;
    const int block = static_cast<int>(stereo_.size() / 2);
    while (frames > 0) {
      const int n = frames < block ? frames : block;
      if (source_) source_->render(stereo_.data(), n);
      else std::memset(stereo_.data(), 0, sizeof(float) * 2 * n);
      spreadStereo(stereo_.data(), n, channels, spread_.data());
      if (isFloat) {
        std::memcpy(stream, spread_.data(), sizeof(float) * n * channels);
      } else {
        auto* out = reinterpret_cast<Sint16*>(stream);
        for (int i = 0; i < n * channels; ++i)
          out[i] = toPcm16(spread_[i]);
      }
      stream += n * frameBytes;
      frames -= n;
    }
  }

  std::unique_ptr<SdlAudioSubsystem> subsystem_;
  std::unique_ptr<SdlAudioDevice> device_;
  OutputFormat format_;
  int deviceFrames_ = 0;  // asked for at every opening
  std::mutex deviceMutex_;  // the device's opening and closing
  MixSource* source_ = nullptr;  // set before the device is unpaused
  std::vector<float> stereo_, spread_;  // callback only
};

}  // namespace

std::unique_ptr<Output> makeSdlOutput(const OutputFormat& wanted, Result& result) {
  auto output = std::make_unique<SdlOutput>();
  result = output->open(wanted);
  if (result != Result::Ok) return nullptr;
  return output;
}

}  // namespace detail
}  // namespace engine
