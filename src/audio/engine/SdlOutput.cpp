// The real device, through SDL2 (PipeWire, PulseAudio or ALSA). SDL calls
// back on its own thread; the callback only renders and converts.

#include "audio/engine/Mixer.h"
#include "audio/engine/Output.h"
#include "audio/engine/SdlAudio.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {
namespace detail {
namespace {

// Pushes mixer output to the device. The mixer always renders stereo float, which is spread to the
// device's channel count and written as float or 16-bit integers.
class SdlOutput final : public Output {
 public:
  ~SdlOutput() override { stop(); }

  Result open(const OutputFormat& wanted) {
    subsystem_ = std::make_unique<SdlAudioSubsystem>();
    if (!subsystem_->ok()) return Result::OutputInit;
    SDL_AudioSpec want{};
    want.freq = wanted.sampleRate;
    want.format = wanted.sampleFormat == SampleFormat::PcmFloat ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.samples = static_cast<Uint16>(wanted.blockFrames);
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The rate and block size may differ from the request. open then adopts SDL's actual values
    // into format_.
    device_ = std::make_unique<SdlAudioDevice>(want, have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE |
                                                               SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!device_->ok()) return Result::OutputInit;
    // The channel count was not allowed to change, so a device that still reports a different
    // count is rejected.
    if (have.channels != want.channels) return Result::OutputCreateBuffer;
    format_ = wanted;
    format_.sampleRate = have.freq;
    format_.blockFrames = have.samples;
    // Both buffers hold one device block: stereo_ for the mixer's stereo frames, spread_ for the
    // same frames in device channels.
    stereo_.resize(static_cast<std::size_t>(have.samples) * 2);
    spread_.resize(static_cast<std::size_t>(have.samples) * have.channels);
    return Result::Ok;
  }

  const OutputFormat& format() const override { return format_; }

  Result start(Mixer& mixer) override {
    mixer_ = &mixer;
    // Unpausing starts the callbacks, which is why mixer_ is set first.
    SDL_PauseAudioDevice(device_->id(), 0);
    return Result::Ok;
  }

  void stop() override {
    if (device_ && device_->ok()) SDL_PauseAudioDevice(device_->id(), 1);
    device_.reset();  // closing waits for a running callback
    mixer_ = nullptr;
  }

 private:
  static void callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlOutput*>(user);
    try {
      self->fill(stream, bytes);
    } catch (...) {
      // If rendering throws, the whole callback buffer is silenced, including any part that was
      // already filled.
      std::memset(stream, 0, static_cast<std::size_t>(bytes));
    }
  }

  void fill(Uint8* stream, int bytes) {
    const int channels = format_.channels;
    const bool isFloat = format_.sampleFormat == SampleFormat::PcmFloat;
    const int frameBytes = channels * (isFloat ? 4 : 2);
    // For example, 4096 bytes of 16-bit stereo is 4 bytes per frame, so 1024 frames. With a
    // 512-frame block the loop makes two passes.
    int frames = bytes / frameBytes;
    const int block = static_cast<int>(stereo_.size() / 2);
    while (frames > 0) {
      const int n = frames < block ? frames : block;
      // Before start, or after stop, silence is produced instead of calling the mixer.
      if (mixer_) mixer_->render(stereo_.data(), n);
      else std::memset(stereo_.data(), 0, sizeof(float) * 2 * n);
      spreadStereo(stereo_.data(), n, channels, spread_.data());
      if (isFloat) {
        std::memcpy(stream, spread_.data(), sizeof(float) * n * channels);
      } else {
        auto* out = reinterpret_cast<Sint16*>(stream);
        for (int i = 0; i < n * channels; ++i)
          out[i] = static_cast<Sint16>(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, spread_[i])) * 32767.0f));
      }
      stream += n * frameBytes;
      frames -= n;
    }
  }

  std::unique_ptr<SdlAudioSubsystem> subsystem_;
  std::unique_ptr<SdlAudioDevice> device_;
  OutputFormat format_;
  Mixer* mixer_ = nullptr;  // set before the device is unpaused
  std::vector<float> stereo_, spread_;  // callback only
};

}  // namespace

// On failure, result holds the open error and the half-opened output is destroyed, which runs
// stop.
std::unique_ptr<Output> makeSdlOutput(const OutputFormat& wanted, Result& result) {
  auto output = std::make_unique<SdlOutput>();
  result = output->open(wanted);
  if (result != Result::Ok) return nullptr;
  return output;
}

}  // namespace detail
}  // namespace engine
