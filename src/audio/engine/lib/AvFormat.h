#pragma once
// Owns an AVFormatContext opened for reading.

extern "C" {
#include <libavformat/avformat.h>
}

#include <utility>

namespace engine {

class AvFormat {
 public:
  AvFormat() = default;
  ~AvFormat() noexcept { close(); }
  AvFormat(const AvFormat&) = delete;
  AvFormat& operator=(const AvFormat&) = delete;
  AvFormat(AvFormat&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

  /// Opens the file that `io` reads with the given demuxer (null: let
  /// FFmpeg guess). `io` stays the caller's and must outlive this context.
  /// Returns FFmpeg's error code (0 on success).
  int open(AVIOContext* io, const AVInputFormat* format) {
    close();
    ctx_ = avformat_alloc_context();
    if (!ctx_) return AVERROR(ENOMEM);
    ctx_->pb = io;
    return avformat_open_input(&ctx_, nullptr, format, nullptr);  // frees ctx_ on failure
  }
  void close() noexcept {
    if (ctx_) avformat_close_input(&ctx_);
  }
  AVFormatContext* get() const { return ctx_; }
  AVFormatContext* operator->() const { return ctx_; }

 private:
  AVFormatContext* ctx_ = nullptr;
};

}  // namespace engine
