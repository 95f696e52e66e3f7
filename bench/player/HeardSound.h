#pragma once
// What the sink played, read against the position fixture as the recording
// comes in: where silence and sound begin, which position of the fixture is
// heard, where it jumps and where its volume changes. Each search waits for
// the recording to reach as far as it needs, up to a time limit, so that a
// caller waits on what is heard and never for a guessed time.
//
// The unit of these searches is 1 ms of sound: a millisecond is silent when
// it is 60 dB below the fixture's level, sound when it is less than 40 dB
// below; the fixture is heard from a position when the recording and the
// fixture from there correlate at 0.9 or more.
//
// Main thread only (the recorder's).

#include "PositionSignal.h"
#include "Recorder.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace bench {

class HeardSound {
 public:
  /// Reads `recorder`'s recording against `fixture`; both must outlive it.
  HeardSound(const Recorder& recorder, const PositionFixture& fixture);

  /// Frames of 1 ms.
  std::int64_t ms(double milliseconds) const;

  /// The first frame from `from` that starts `holdMs` of silence; -1 when
  /// none was recorded within `seconds`.
  std::int64_t silenceFrom(std::int64_t from, double holdMs, double seconds) const;
  /// The first frame from `from` that starts `holdMs` of sound; -1 when
  /// none was recorded within `seconds`.
  std::int64_t soundFrom(std::int64_t from, double holdMs, double seconds) const;

  /// Waits until the fixture has been heard playing on without a break for
  /// `holdSeconds`; the offset of the fixture's frames over the recording's
  /// then (fixture frame = recorded frame + offset), or false when that did
  /// not happen within `seconds`.
  bool steadyPlay(double holdSeconds, double seconds, std::int64_t& offset) const;

  /// The fixture position heard over the 20 ms from `frame`, waiting up to
  /// 2 s for them to be recorded; a correlation under 0.9 when it is not
  /// the fixture.
  Match positionAt(std::int64_t frame) const;

  /// Where the fixture, heard at `offset`, jumps to another position at
  /// least `leastSeconds` ahead.
  struct Jump {
    std::int64_t frame = -1;   // the first frame heard from the new position
    std::int64_t offset = 0;   // the new offset
    double longestSilenceMs = 0;  // between `from` and `frame`
  };
  /// The first such jump from `from` recorded within `seconds`; its frame
  /// is -1 when there was none.
  Jump jumpFrom(std::int64_t from, std::int64_t offset, double leastSeconds, double seconds) const;

  /// Where the fixture, heard at `offset` with the volume it had just
  /// before `from`, changes volume.
  struct LevelChange {
    std::int64_t frame = -1;   // the first millisecond halfway or more to the new volume
    double before = 0, after = 0;  // gains over the fixture
  };
  /// The first such change from `from` recorded within `seconds`; its frame
  /// is -1 when there was none.
  LevelChange levelChangeFrom(std::int64_t from, std::int64_t offset, double seconds) const;

 private:
  /// Calls `look(frame, piece)` on `frames`-long pieces starting every
  /// `step` frames from `from`, as the recording reaches them, until it
  /// returns true: that piece's frame; -1 when `seconds` passed first.
  std::int64_t scan(std::int64_t from, std::size_t frames, std::size_t step, double seconds,
                    const std::function<bool(std::int64_t, const float*)>& look) const;
  bool silent(const float* piece, std::size_t frames) const;
  bool sounding(const float* piece, std::size_t frames) const;
  bool heardAt(const float* piece, std::size_t frames, std::int64_t position) const;

  const Recorder& recorder_;
  const PositionFixture& fixture_;
  double silence_ = 0, sound_ = 0;  // RMS thresholds
};

}  // namespace bench
