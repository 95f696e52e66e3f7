/*
 * Owns one AVCodecContext, allocated for a codec and freed on destruction. It can be moved but not
 * copied, and get() and -> hand out the raw context.
 */
#pragma once
// Owns an AVCodecContext.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <utility>

namespace engine {

class AvCodec {
 public:
  AvCodec() = default;
  explicit AvCodec(const AVCodec* codec) : ctx_(avcodec_alloc_context3(codec)) {}
  ~AvCodec() noexcept { avcodec_free_context(&ctx_); }
  AvCodec(const AvCodec&) = delete;
  AvCodec& operator=(const AvCodec&) = delete;
  AvCodec(AvCodec&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}
  // Frees the context it holds before taking the other's, which is left empty.
  AvCodec& operator=(AvCodec&& other) noexcept {
    if (this != &other) {
      avcodec_free_context(&ctx_);
      ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
  }

  AVCodecContext* get() const { return ctx_; }
  AVCodecContext* operator->() const { return ctx_; }
  explicit operator bool() const { return ctx_ != nullptr; }

 private:
  AVCodecContext* ctx_ = nullptr;
};

}  // namespace engine
