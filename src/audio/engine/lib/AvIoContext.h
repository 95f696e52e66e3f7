#pragma once
// Owns an AVIOContext made with avio_alloc_context (FFmpeg reading through
// our own callbacks) together with its buffer.

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <cstdint>
#include <utility>

namespace engine {

class AvIoContext {
 public:
  AvIoContext() = default;
  /// A reading context over `opaque` with a buffer of `bufferSize` bytes;
  /// check it with operator bool.
  AvIoContext(int bufferSize, void* opaque, int (*read)(void*, std::uint8_t*, int),
              std::int64_t (*seek)(void*, std::int64_t, int)) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<std::size_t>(bufferSize)));
    if (!buffer) return;
    ctx_ = avio_alloc_context(buffer, bufferSize, 0, opaque, read, nullptr, seek);
    if (!ctx_) av_free(buffer);
  }
  ~AvIoContext() noexcept { reset(); }
  AvIoContext(const AvIoContext&) = delete;
  AvIoContext& operator=(const AvIoContext&) = delete;
  AvIoContext(AvIoContext&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}
  AvIoContext& operator=(AvIoContext&& other) noexcept {
    if (this != &other) {
      reset();
      ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
  }

  AVIOContext* get() const { return ctx_; }
  explicit operator bool() const { return ctx_ != nullptr; }

 private:
  void reset() noexcept {
    // FFmpeg may have replaced the buffer it was given; free the current one.
    if (ctx_) av_freep(&ctx_->buffer);
    avio_context_free(&ctx_);
  }
  AVIOContext* ctx_ = nullptr;
};

}  // namespace engine
