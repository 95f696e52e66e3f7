#pragma once
// A channel's volume as the listener hears it. Commands (setVolume, fadeTo,
// a new play) post orders; the output thread takes the newest one at the
// start of a mixing block and turns it into a gain that moves sample by
// sample, so that no change of volume is a step.
//
// Orders are composed on the commands' side so that the newest one holds all
// the output thread has not yet taken: where the volume should stand first
// (set by the latest setVolume, jump or play) and the ramp that follows. An
// order the output thread never saw is thus never lost, and one it already
// took is not applied twice (orders carry serial numbers).

#include "audio/engine/LatestValue.h"

#include <cstdint>

namespace engine {
namespace detail {

struct VolumeOrder {
  std::uint64_t serial = 0;         // grows with every order
  std::uint64_t restartSerial = 0;  // the latest play: the voice starts afresh at 1.0, not yet heard
  std::uint64_t levelSerial = 0;    // the order that set `level`; 0 for none
  float level = 1.0f;               // where the volume stands before the ramp
  bool softLevel = false;           // reach `level` over the short ramp once the voice has been heard
  float target = 1.0f;
  std::uint32_t rampFrames = 0;     // from `level` (or where the volume stands) to `target`
  bool stopAtEnd = false;           // the voice stops when the ramp is done
};

/// The commands' side of one voice's volume. The caller serialises every
/// call but take() (Voice::volumeMutex); take() is the output thread's.
class VolumeOrders {
 public:
  /// A new play: 1.0 at once, and the voice counts as not yet heard.
  void restart();
  /// setVolume: `level` at once while nothing was heard yet, else over the
  /// output thread's short ramp.
  void set(float level);
  /// fadeTo: from where the volume stands to `target` over `frames` frames
  /// of output (0: at once).
  void fade(float target, std::uint32_t frames, bool stopAtEnd);
  /// What the latest set(), fade() or restart() asked for.
  float target() const { return last_.target; }

  /// Output thread: the newest order since the previous take, if any.
  bool take(VolumeOrder& order) noexcept { return mailbox_.take(order); }

 private:
  void post();
  VolumeOrder last_;
  LatestValue<VolumeOrder> mailbox_;
};

/// The output thread's side: the gain of each frame. Output thread only.
class VolumeEnvelope {
 public:
  /// Takes on `order`; `softFrames` is the length of the short ramp that
  /// setVolume uses once the voice has been heard.
  void apply(const VolumeOrder& order, std::uint32_t softFrames) noexcept;
  /// Adds the `got` frames of `in`, scaled frame by frame, to `out`, and
  /// moves the envelope on by `frames` frames of output (`got` <= `frames`;
  /// the rest is silence, yet output time). Returns how many of the `got`
  /// frames were heard: fewer when a ramp with stopAtEnd finished within them.
  /// `rampEnded`, when given, gets the offset just past the latest frame at
  /// which a ramp ended within these frames, or -1.
  int mix(const float* in, int got, int frames, float* out, int* rampEnded = nullptr) noexcept;
  /// Steps the envelope back by `frames` frames of output, as if they had
  /// not been mixed. The caller makes sure that no order was applied and no
  /// ramp ended within them.
  void rewind(std::uint32_t frames) noexcept;
  /// A ramp with stopAtEnd is done: nothing more is heard of the voice.
  bool stopped() const noexcept { return stopAtEnd_ && first_.left == 0 && second_.left == 0; }

 private:
  // A straight line from `from` to `target` over `frames` frames; each
  // gain is computed from the start, so that rounding does not add up.
  struct Segment {
    float from = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    std::uint32_t frames = 0;
    std::uint32_t left = 0;  // frames until `target` is reached
  };
  static void begin(Segment& segment, float from, float target, std::uint32_t frames) noexcept;
  static float gainAt(const Segment& segment) noexcept;
  /// The next frame's gain; `ended` is set when a ramp reached its target.
  float advance(bool& ended) noexcept;

  float gain_ = 1.0f;
  Segment first_, second_;  // the short ramp to an order's level, then its ramp
  bool stopAtEnd_ = false;
  bool heard_ = false;      // frames were heard since the latest restart
  std::uint64_t applied_ = 0;  // serial of the latest order taken on
};

}  // namespace detail
}  // namespace engine
