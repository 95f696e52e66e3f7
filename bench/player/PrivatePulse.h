#pragma once
// A PulseAudio daemon of the benchmark's own, never the user's: its socket,
// configuration and state live in a folder of the benchmark, it loads only a
// null sink (which takes the sound in real time, as a sound card would) and
// the native protocol on that socket. Main thread only.

#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

class PrivatePulse {
 public:
  /// Starts the daemon in `folder` (created beforehand) with a sink at
  /// `rate` Hz and waits until it answers; see ok() and failure().
  PrivatePulse(const std::string& folder, int rate);
  /// Stops the daemon.
  ~PrivatePulse();
  PrivatePulse(const PrivatePulse&) = delete;
  PrivatePulse& operator=(const PrivatePulse&) = delete;

  bool ok() const { return pid_ > 0; }
  /// Why the daemon is not running.
  const std::string& failure() const { return failure_; }
  pid_t pid() const { return pid_; }
  /// What a client's environment needs to play to this daemon only.
  std::vector<std::string> clientEnvironment() const;
  /// Playback streams connected now and how many of them are running
  /// (not corked); -1 for both when the daemon did not answer.
  void countStreams(int& connected, int& running) const;
  /// The sink's sample rate as the daemon reports it; 0 when unknown.
  int sinkRate() const;
  /// The source that records what the sink plays.
  std::string monitorSource() const { return "bench.monitor"; }
  /// The latency the sink is configured for now, in ms (the null sink
  /// renders blocks of that length); -1 when unknown.
  double sinkLatencyMs() const;

  /// A playback stream as the daemon tells of it: who plays it, and how
  /// much of it the server holds ahead of the sink and the sink ahead of
  /// playing it (ms, -1 when not told).
  struct Stream {
    std::string application, media;
    double bufferMs = -1, sinkMs = -1;
  };
  std::vector<Stream> playbackStreams() const;

 private:
  std::string pactl(const std::string& arguments) const;
  bool answers() const;

  std::string folder_, socket_, failure_;
  pid_t pid_ = -1;
};

}  // namespace bench
