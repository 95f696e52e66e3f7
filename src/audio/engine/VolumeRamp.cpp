#include "audio/engine/VolumeRamp.h"

#include <algorithm>

namespace engine {
namespace detail {

// ---- commands ------------------------------------------------------------------

void VolumeOrders::post() {
  ++last_.serial;
  mailbox_.publish(last_);
}

void VolumeOrders::restart() {
  const std::uint64_t serial = last_.serial;
  last_ = VolumeOrder{};
  last_.serial = serial;
  last_.restartSerial = last_.levelSerial = serial + 1;
  post();
}

void VolumeOrders::set(float level) {
  last_.levelSerial = last_.serial + 1;
  last_.level = level;
  last_.softLevel = true;
  last_.target = level;
  last_.rampFrames = 0;
  last_.stopAtEnd = false;
  post();
}

// A ramp the output thread has not begun stands at its start: a fade that
// replaces it keeps the level it was to start from.
void VolumeOrders::fade(float target, std::uint32_t frames, bool stopAtEnd) {
  if (frames == 0) {
    last_.levelSerial = last_.serial + 1;
    last_.level = target;
    last_.softLevel = false;
  }
  last_.target = target;
  last_.rampFrames = frames;
  last_.stopAtEnd = stopAtEnd;
  post();
}

// ---- output thread ---------------------------------------------------------------

void VolumeEnvelope::begin(Segment& segment, float from, float target, std::uint32_t frames) noexcept {
  segment.from = from;
  segment.target = target;
  segment.frames = segment.left = frames;
  segment.step = frames ? (target - from) / static_cast<float>(frames) : 0.0f;
}

void VolumeEnvelope::apply(const VolumeOrder& order, std::uint32_t softFrames) noexcept {
  if (order.restartSerial > applied_) {
    gain_ = 1.0f;
    heard_ = false;
  }
  first_ = Segment{};
  second_ = Segment{};
  float from = gain_;
  if (order.levelSerial > applied_) {  // a level this envelope has not stood at yet
    if (order.softLevel && heard_ && softFrames > 0) begin(first_, gain_, order.level, softFrames);
    else gain_ = order.level;
    from = order.level;
  }
  if (order.rampFrames > 0) begin(second_, from, order.target, order.rampFrames);
  stopAtEnd_ = order.stopAtEnd;
  applied_ = order.serial;
}

float VolumeEnvelope::gainAt(const Segment& segment) noexcept {
  const auto done = static_cast<float>(segment.frames - segment.left);
  return segment.left ? segment.from + segment.step * done : segment.target;
}

float VolumeEnvelope::advance(bool& ended) noexcept {
  Segment& segment = first_.left ? first_ : second_;
  if (segment.left) {
    --segment.left;
    gain_ = gainAt(segment);
    ended = segment.left == 0;
  }
  return gain_;
}

// Within one stretch without an order or a ramp's end the envelope is either
// steady or inside one ramp, which steps back by its count of frames left.
void VolumeEnvelope::rewind(std::uint32_t frames) noexcept {
  Segment& segment = first_.left ? first_ : second_;
  if (segment.left == 0) return;  // steady
  segment.left = std::min(segment.frames, segment.left + frames);
  gain_ = segment.left == segment.frames ? segment.from : gainAt(segment);
}

int VolumeEnvelope::mix(const float* in, int got, int frames, float* out, int* rampEnded) noexcept {
  if (rampEnded) *rampEnded = -1;
  if (got > 0) heard_ = true;
  if (!stopAtEnd_ && first_.left == 0 && second_.left == 0) {  // steady
    for (int i = 0; i < got * 2; ++i) out[i] += in[i] * gain_;
    return got;
  }
  for (int i = 0; i < frames; ++i) {
    if (stopped()) return i < got ? i : got;
    bool ended = false;
    const float gain = advance(ended);
    if (ended && rampEnded) *rampEnded = i + 1;
    if (i < got) {
      out[i * 2] += in[i * 2] * gain;
      out[i * 2 + 1] += in[i * 2 + 1] * gain;
    }
  }
  return got;
}

}  // namespace detail
}  // namespace engine
