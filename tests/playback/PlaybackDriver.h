#pragma once
// Playback under test without a window or real time: the engine's driven
// output, whose mixing the test calls, and a Playback whose engine events,
// add steps and recorded plays the driver handles between blocks. Time is
// output time: render(2.0) plays two seconds of sound as fast as the CPU
// mixes them, and the same run gives the same samples every time.

#include "WavAnalysis.h"
#include "audio/engine/Engine.h"
#include "audio/tags/TagReader.h"
#include "playback/Playback.h"

#include <fx.h>

#include <memory>
#include <string>
#include <vector>

namespace playback_test {

/// One call of the library's recorder.
struct Recorded {
  std::string md5;
  int playedAt;
  int length;
};

class PlaybackDriver : public PlayRecorder, public StepScheduler, public PlaybackListener {
 public:
  /// An engine with the driven output at 48 kHz and a playback on it.
  PlaybackDriver();
  ~PlaybackDriver();

  Playback& playback() { return *playback_; }
  PlaylistModel& playlist() { return playback_->playlist(); }

  /// Mixes `seconds` of output in 10 ms blocks; after each block the
  /// engine's events go to playback and any add step it asked for runs.
  void render(double seconds);
  /// Renders until `done` holds (checked after each block) or `seconds`
  /// passed; the result of `done`.
  template <typename Condition>
  bool renderUntil(Condition done, double seconds) {
    for (double t = 0; t < seconds; t += kBlockSeconds) {
      render(kBlockSeconds);
      if (done()) return true;
    }
    return done();
  }
  /// Output time so far, in seconds.
  double now() const;
  /// Everything mixed so far.
  testing_support::Audio output() const;

  /// Empties the list (unloading the track) and adds `paths`; `start` as
  /// Playback::addPaths.
  /// Runs the add steps playback asks for until no add is left.
  void finishAdds();
  void load(const std::vector<std::string>& paths, int start);

  /// Plays recorded by the library recorder (playedAt != 0), lengths too.
  std::vector<Recorded> recorded;
  /// What the listener heard, one word per notice ("state Playing", "track",
  /// "jump 0", "volume 50", "modes", "entries", "measure", "placed 0").
  std::vector<std::string> notices;

  static constexpr double kBlockSeconds = 0.01;

 private:
  void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length) override;
  void scheduleAddStep(int delayMs) override { stepWanted_ = true; }
  void playStateChanged(PlayState state) override;
  void trackChanged() override { notices.push_back("track"); }
  void positionJumped(std::uint32_t ms) override { notices.push_back("jump " + std::to_string(ms)); }
  void volumeChanged(int percent) override { notices.push_back("volume " + std::to_string(percent)); }
  void modesChanged() override { notices.push_back("modes"); }

  std::unique_ptr<engine::System> system_;
  TagReader tags_;
  std::unique_ptr<Playback> playback_;
  std::vector<float> mixed_;
  int rate_ = 0;
  bool stepWanted_ = false;
};

/// First time at or after `fromSeconds` where `frequency` reaches `level`
/// (50 ms windows, stepping 10 ms); -1 if it never does.
double toneArrives(const testing_support::Audio& audio, double frequency, double level, double fromSeconds);

/// Where a tone stops: the first 20 ms window (stepping 2 ms) at or after
/// `fromSeconds` in which the level of `frequency` fell below a third of
/// `level`; -1 if it never does.
double toneEnds(const testing_support::Audio& audio, double frequency, double level, double fromSeconds);

/// Amplitudes of the sines at `frequencies` in the first channel over
/// [fromSeconds, toSeconds), fitted together by least squares. Unlike
/// toneLevel, a tone playing beside another one a few hundred Hz away does
/// not leak into its level, even over a window of a few milliseconds.
std::vector<double> toneLevels(const testing_support::Audio& audio, const std::vector<double>& frequencies,
                               double fromSeconds, double toSeconds);

/// Level of `frequency` in a fixture file between 0.5 s and 1.0 s: the level
/// a track plays at with the volume at 100.
double fixtureLevel(const std::string& fixture, double frequency);

}  // namespace playback_test
