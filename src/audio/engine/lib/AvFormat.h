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

  /// Opens `path` with the given demuxer (null: let FFmpeg guess). Returns
  /// FFmpeg's error code (0 on success).
  int open(const char* path, const AVInputFormat* format) {
    close();
    return avformat_open_input(&ctx_, path, format, nullptr);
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
