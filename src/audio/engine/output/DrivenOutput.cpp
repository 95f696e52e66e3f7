// The driven output: no thread and no clock. Its caller (a test, or a
// program that takes the mix itself) pulls the mix block by block, and each
// pull waits for the decoders, so the mix never runs dry and is the same on
// every run.

#include "audio/engine/output/Output.h"

#include <mutex>

namespace engine {
namespace detail {
namespace {

class DrivenOutput final : public Output {
 public:
  explicit DrivenOutput(const OutputFormat& format) : format_(format) { format_.channels = 2; }

  const OutputFormat& format() const override { return format_; }
  bool driven() const override { return true; }

  Result start(MixSource& source) override {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = &source;
    return Result::Ok;
  }

  // Waits for a pull in progress, which the source's stopping ends.
  void stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = nullptr;
  }

  Result pull(unsigned frames, std::vector<float>* mixed) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!source_) return Result::NotInitialised;
    if (frames > kMostFrames) return Result::BadParameter;
    std::vector<float>& target = mixed ? *mixed : scratch_;
    const std::size_t from = mixed ? mixed->size() : 0;
    target.resize(from + std::size_t{frames} * 2);
    if (source_->renderWhenReady(target.data() + from, static_cast<int>(frames))) return Result::Ok;
    target.resize(from);
    return Result::NotInitialised;
  }

 private:
  static constexpr unsigned kMostFrames = 1u << 26;  // some 23 minutes at 48 kHz
  OutputFormat format_;
  std::mutex mutex_;             // one pull at a time; stop() waits for it
  MixSource* source_ = nullptr;  // guarded by mutex_
  std::vector<float> scratch_;   // guarded by mutex_: the mix nobody asked to keep
};

}  // namespace

std::unique_ptr<Output> makeDrivenOutput(const OutputFormat& format) {
  return std::make_unique<DrivenOutput>(format);
}

}  // namespace detail
}  // namespace engine
