#pragma once
// Records what a PulseAudio sink plays, through its monitor source and
// parec, and gives every recorded frame the moment (CLOCK_MONOTONIC) the
// sink played it.
//
// The time base. A sink hands each block it renders to its monitor at once;
// the private daemon's null sink renders a block when the previous one has
// been played, so a block's first frame reaches the monitor at the moment it
// is played (the sink's own clock is CLOCK_MONOTONIC too). parec asks for
// 5 ms fragments, which makes the sink render 5 ms blocks, and hands each
// fragment on as it arrives. The reader stamps every chunk it reads from
// parec with CLOCK_MONOTONIC; the frame that starts a chunk was thus played
// at the stamp minus the chunk's trip (server, parec, pipe, this thread's
// wake-up). That trip varies, and is never negative: over the chunks around
// a frame (half a second either side) the smallest "stamp - first frame /
// rate" is the offset of a trip close to nothing, and a frame's time is that
// offset plus frame / rate. On an idle machine the most prompt chunk in a
// second comes within 0.1-0.3 ms; when parec's chunks do not start where
// the sink's blocks do, or after a rewind of the sink (a stream leaving
// it), a frame may be put up to one block (5 ms) early. So: a frame's time
// is known to within about -5/+1 ms; the sink's configured latency
// (PrivatePulse::sinkLatencyMs) and chunkMs() tell the sizes seen.
//
// Threads: a reader thread of the recorder's own takes parec's output;
// every public method is for the thread that made the recorder. mutex_
// guards every field below it.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace bench {

/// CLOCK_MONOTONIC in seconds: the clock of every time the recorder gives.
double monotonicSeconds();

class Recorder {
 public:
  /// Starts parec on `source` (stereo float at `rate` Hz) with `environment`
  /// added to its own, and waits up to 5 s for its first sound; see ok().
  Recorder(const std::vector<std::string>& environment, const std::string& source, int rate);
  /// Stops parec and the reader.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  bool ok() const { return failure_.empty(); }
  /// Why nothing is being recorded.
  const std::string& failure() const { return failure_; }
  int rate() const { return rate_; }

  /// Frames recorded so far.
  std::int64_t frames() const;
  /// Waits until at least `count` frames are recorded; false when parec
  /// ended or `seconds` passed first.
  bool waitForFrames(std::int64_t count, double seconds) const;
  /// The mean of the two channels over frames [from, from + count): fewer
  /// when the recording does not reach so far yet, none before its start.
  std::vector<float> mono(std::int64_t from, std::int64_t count) const;

  /// The moment (monotonicSeconds) frame `frame` was played at the sink.
  double timeOf(std::int64_t frame) const;
  /// The frame played at `time` (the inverse of timeOf).
  std::int64_t frameAt(double time) const;
  /// The sizes of parec's chunks: the median, in ms.
  double chunkMs() const;

 private:
  struct Chunk {
    std::int64_t firstFrame;
    double arrival;
  };

  void read();
  /// The smallest chunk offset around `frame`. Needs mutex_.
  double offsetNear(std::int64_t frame) const;

  const int rate_;
  std::string failure_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::thread reader_;

  mutable std::mutex mutex_;
  mutable std::condition_variable grown_;
  std::vector<float> mono_;
  std::vector<Chunk> chunks_;
  bool ended_ = false;
};

}  // namespace bench
