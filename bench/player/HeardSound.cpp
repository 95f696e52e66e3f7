/*
 * Reads a live recording against the position fixture as the frames arrive. The constructor sets
 * two RMS thresholds from the fixture's own level. `silent`, `sounding` and `heardAt` judge one
 * piece of recording by those thresholds and by correlation with the fixture. Each search hands a
 * predicate to `scan`, which waits on the recorder, slides a window over the new frames and
 * returns the first frame the predicate accepts. The predicates keep state across calls in
 * captured locals, such as a run's start or a candidate offset, so they rely on `scan` visiting
 * pieces in rising frame order.
 */
#include "HeardSound.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

namespace {

constexpr double kHeard = 0.9;  // correlation from which a piece is the fixture

}  // namespace

HeardSound::HeardSound(const Recorder& recorder, const PositionFixture& fixture)
    : recorder_(recorder), fixture_(fixture) {
  const double level = rms(fixture.mono.data(), fixture.mono.size());
  // A factor of 1e-3 in amplitude is -60 dB and 1e-2 is -40 dB. For example, a fixture RMS of 0.1
  // makes a piece silent below 0.0001 and sounding from 0.001. A piece between the two is neither.
  silence_ = level * 1e-3;  // -60 dB
  sound_ = level * 1e-2;    // -40 dB
}

std::int64_t HeardSound::ms(double milliseconds) const {
  // Rounds to the nearest frame. At 48000 Hz, ms(1) is 48 and ms(20) is 960. At 44100 Hz, ms(1) is
  // 44.
  return static_cast<std::int64_t>(milliseconds * recorder_.rate() / 1000 + 0.5);
}

bool HeardSound::silent(const float* piece, std::size_t frames) const { return rms(piece, frames) < silence_; }

bool HeardSound::sounding(const float* piece, std::size_t frames) const { return rms(piece, frames) >= sound_; }

bool HeardSound::heardAt(const float* piece, std::size_t frames, std::int64_t position) const {
  return matchAt(fixture_, piece, frames, position).correlation >= kHeard;
}

std::int64_t HeardSound::scan(std::int64_t from, std::size_t frames, std::size_t step, double seconds,
                              const std::function<bool(std::int64_t, const float*)>& look) const {
  const double deadline = monotonicSeconds() + seconds;
  std::int64_t at = std::max<std::int64_t>(from, 0);
  for (;;) {
    const std::int64_t recorded = recorder_.frames();
    if (recorded < at + static_cast<std::int64_t>(frames)) {
      const double left = deadline - monotonicSeconds();
      // Returns -1 when the deadline has already passed or the recorder stops waiting before the
      // frames arrive.
      if (left <= 0 || !recorder_.waitForFrames(at + static_cast<std::int64_t>(frames), left)) return -1;
      continue;
    }
    // Takes everything recorded from `at`, so one pass can test every complete window that is
    // already available.
    const std::vector<float> piece = recorder_.mono(at, recorded - at);
    std::size_t i = 0;
    for (; i + frames <= piece.size(); i += step) {
      if (look(at + static_cast<std::int64_t>(i), piece.data() + i)) return at + static_cast<std::int64_t>(i);
    }
    // Resumes at the first window that did not fit, so no window is skipped or tested twice. The
    // deadline check after each pass ends the search even while recording keeps arriving.
    at += static_cast<std::int64_t>(i);
    if (monotonicSeconds() > deadline) return -1;
  }
}

std::int64_t HeardSound::silenceFrom(std::int64_t from, double holdMs, double seconds) const {
  const std::int64_t one = ms(1), hold = ms(holdMs);
  std::int64_t start = -1;
  // Counts a run of consecutive silent milliseconds and resets it on any non-silent one. At 48 kHz
  // with holdMs 30, a run starting at frame 1000 is accepted at frame 2392, since 2392 + 48 - 1000
  // = 1440.
  const std::int64_t end = scan(from, one, one, seconds, [&](std::int64_t frame, const float* piece) {
    if (!silent(piece, one)) {
      start = -1;
      return false;
    }
    if (start < 0) start = frame;
    return frame + one - start >= hold;
  });
  return end < 0 ? -1 : start;
}

std::int64_t HeardSound::soundFrom(std::int64_t from, double holdMs, double seconds) const {
  const std::int64_t one = ms(1), hold = ms(holdMs);
  std::int64_t start = -1;
  const std::int64_t end = scan(from, one, one, seconds, [&](std::int64_t frame, const float* piece) {
    if (!sounding(piece, one)) {
      start = -1;
      return false;
    }
    if (start < 0) start = frame;
    return frame + one - start >= hold;
  });
  return end < 0 ? -1 : start;
}

bool HeardSound::steadyPlay(double holdSeconds, double seconds, std::int64_t& offset) const {
  const std::int64_t piece = ms(20), hold = static_cast<std::int64_t>(holdSeconds * recorder_.rate());
  std::int64_t candidate = 0, start = -1;
  // Starts at the frames recorded so far, so only sound heard after the call counts.
  const std::int64_t end = scan(recorder_.frames(), piece, piece, seconds, [&](std::int64_t frame, const float* p) {
    // Once a candidate is set, each 20 ms piece must still sound and match the fixture at that
    // offset. A miss falls through and tries to set a new candidate from the same piece.
    if (start >= 0 && sounding(p, piece) && heardAt(p, piece, frame + candidate)) return frame + piece - start >= hold;
    start = -1;
    if (!sounding(p, piece)) return false;
    const Match match = locate(fixture_, p, piece);
    if (match.correlation < kHeard) return false;
    // The offset is the fixture position minus the recorded frame.
    candidate = match.position - frame;
    start = frame;
    return false;
  });
  // `offset` is written even when false is returned.
  offset = candidate;
  return end >= 0;
}

Match HeardSound::positionAt(std::int64_t frame) const {
  const std::int64_t piece = ms(20);
  if (!recorder_.waitForFrames(frame + piece, 2)) return Match();
  const std::vector<float> heard = recorder_.mono(frame, piece);
  if (static_cast<std::int64_t>(heard.size()) < piece) return Match();
  return locate(fixture_, heard.data(), heard.size());
}

HeardSound::Jump HeardSound::jumpFrom(std::int64_t from, std::int64_t offset, double leastSeconds,
                                      double seconds) const {
  Jump jump;
  const std::int64_t piece = ms(20), least = static_cast<std::int64_t>(leastSeconds * recorder_.rate());
  // Roughly: the first 20 ms (looked at every 10 ms) that are neither
  // silence nor the old position but the fixture far enough ahead.
  const std::int64_t found = scan(from, piece, ms(10), seconds, [&](std::int64_t frame, const float* p) {
    // A piece still heard at the old offset means no jump has happened yet.
    if (!sounding(p, piece) || heardAt(p, piece, frame + offset)) return false;
    const Match match = locate(fixture_, p, piece);
    // The new offset must exceed the old one by at least `least` frames.
    if (match.correlation < kHeard || match.position - frame - offset < least) return false;
    jump.offset = match.position - frame;
    return true;
  });
  if (found < 0) return jump;
  // Then to the millisecond: the first 2 ms heard from the new position,
  // and the silent milliseconds before them.
  const std::int64_t one = ms(1), two = ms(2);
  // Rereads from `from` to the end of the found piece, to refine with 2 ms windows in 1 ms steps.
  // When no window matches, `frame` stays -1 while `offset` keeps the new value.
  const std::vector<float> heard = recorder_.mono(from, found + piece - from);
  std::int64_t silentRun = 0, longest = 0;
  for (std::int64_t at = 0; at + two <= static_cast<std::int64_t>(heard.size()); at += one) {
    const float* p = heard.data() + at;
    if (sounding(p, two) && heardAt(p, two, from + at + jump.offset)) {
      jump.frame = from + at;
      break;
    }
    // Only consecutive silent milliseconds add to the run. A millisecond that is neither silent
    // nor matching resets it.
    silentRun = silent(p, one) ? silentRun + one : 0;
    longest = std::max(longest, silentRun);
  }
  jump.longestSilenceMs = 1000.0 * longest / recorder_.rate();
  return jump;
}

HeardSound::LevelChange HeardSound::levelChangeFrom(std::int64_t from, std::int64_t offset, double seconds) const {
  LevelChange change;
  const std::int64_t one = ms(1), two = ms(2), settle = ms(20);
  // The 50 ms before `from`, matched at the old offset, give the baseline gain.
  const std::vector<float> before = recorder_.mono(from - ms(50), ms(50));
  const Match was = matchAt(fixture_, before.data(), before.size(), from - ms(50) + offset);
  if (was.correlation < kHeard) return change;
  change.before = was.gain;
  // The first 2 ms off the old volume by more than 1 %...
  const std::int64_t moved = scan(from, two, one, seconds, [&](std::int64_t frame, const float* p) {
    const Match match = matchAt(fixture_, p, two, frame + offset);
    // With a baseline of 0.5, the gain has moved once it differs by more than 0.005.
    return match.correlation >= kHeard && std::fabs(match.gain - change.before) > 0.01 * change.before;
  });
  if (moved < 0 || !recorder_.waitForFrames(moved + ms(10) + settle, 2)) return change;
  // ...the volume it settles at (the player moves it over a few ms)...
  const std::vector<float> after = recorder_.mono(moved + ms(10), settle);
  const Match now = matchAt(fixture_, after.data(), after.size(), moved + ms(10) + offset);
  // A settled gain within 2 % of the baseline is not reported as a change. For example, 0.505
  // against 0.5 leaves `frame` at -1.
  if (now.correlation < kHeard || std::fabs(now.gain - change.before) < 0.02 * change.before) return change;
  change.after = now.gain;
  // ...and the first millisecond halfway there.
  const std::vector<float> heard = recorder_.mono(from, moved + ms(10) - from);
  for (std::int64_t at = 0; at + one <= static_cast<std::int64_t>(heard.size()); at += one) {
    const Match match = matchAt(fixture_, heard.data() + at, one, from + at + offset);
    // With a gain of 0.5 before and 0.25 after, this picks the first millisecond whose gain is
    // 0.375 or less.
    if (std::fabs(match.gain - change.before) >= 0.5 * std::fabs(change.after - change.before)) {
      change.frame = from + at;
      break;
    }
  }
  return change;
}

}  // namespace bench
