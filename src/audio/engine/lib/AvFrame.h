/*
 * Two owners that allocate an AVPacket and an AVFrame on construction and free them on
 * destruction; neither can be copied or moved, so each stays where it was made.
 */
#pragma once
// Own an AVPacket and an AVFrame.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <utility>

namespace engine {

class AvPacket {
 public:
  AvPacket() : pkt_(av_packet_alloc()) {}
  ~AvPacket() noexcept { av_packet_free(&pkt_); }
  AvPacket(const AvPacket&) = delete;
  AvPacket& operator=(const AvPacket&) = delete;
  AVPacket* get() const { return pkt_; }
  AVPacket* operator->() const { return pkt_; }
  // False when allocation failed.
  explicit operator bool() const { return pkt_ != nullptr; }

 private:
  AVPacket* pkt_;
};

class AvFrame {
 public:
  AvFrame() : frame_(av_frame_alloc()) {}
  ~AvFrame() noexcept { av_frame_free(&frame_); }
  AvFrame(const AvFrame&) = delete;
  AvFrame& operator=(const AvFrame&) = delete;
  AVFrame* get() const { return frame_; }
  AVFrame* operator->() const { return frame_; }
  explicit operator bool() const { return frame_ != nullptr; }

 private:
  AVFrame* frame_;
};

}  // namespace engine
