#include "PlaybackDriver.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace testing_support;

namespace playback_test {

PlaybackDriver::PlaybackDriver() {
  // The tests' default of a silent output would override the driven one.
  setenv("TARNWICK_AUDIO_OUTPUT", "driven", 1);
  EXPECT_EQ(engine::System::create(system_), engine::Result::Ok);
  EXPECT_EQ(system_->setOutput(engine::OutputType::Driven), engine::Result::Ok);
  EXPECT_EQ(system_->init(8), engine::Result::Ok);
  rate_ = system_->outputRate();
  playback_ = std::make_unique<Playback>(*system_, tags_, *this, *this);
  playback_->addListener(this);
}

PlaybackDriver::~PlaybackDriver() {
  playback_->removeListener(this);
  playback_.reset();  // every sound goes before the system
  system_->release();
}

void PlaybackDriver::render(double seconds) {
  const long frames = std::max(1L, static_cast<long>(seconds * rate_ + 0.5));
  const long block = static_cast<long>(kBlockSeconds * rate_);
  for (long done = 0; done < frames; done += block) {
    const unsigned n = static_cast<unsigned>(std::min(block, frames - done));
    EXPECT_EQ(system_->render(n, &mixed_), engine::Result::Ok);
    playback_->handleEngineEvents();
    while (stepWanted_) {
      stepWanted_ = false;
      playback_->runAddStep();
    }
  }
}

double PlaybackDriver::now() const { return rate_ ? static_cast<double>(mixed_.size() / 2) / rate_ : 0.0; }

Audio PlaybackDriver::output() const {
  Audio audio;
  audio.rate = rate_;
  audio.channels = 2;
  audio.samples = mixed_;
  return audio;
}

void PlaybackDriver::load(const std::vector<std::string>& paths, int start) {
  playback_->clear(true);
  playback_->addPaths(paths, start);
  while (stepWanted_ || playback_->isAdding()) {
    stepWanted_ = false;
    playback_->runAddStep();
  }
}

void PlaybackDriver::recordTrackUpdate(const FX::FXString& md5, int playedAt, int length) {
  recorded.push_back({md5.text(), playedAt, length});
}

void PlaybackDriver::playStateChanged(PlayState state) {
  notices.push_back(std::string("state ") + playStateText(state));
}

double toneArrives(const Audio& audio, double frequency, double level, double fromSeconds) {
  for (double t = std::max(0.0, fromSeconds); t + 0.05 <= audio.seconds(); t += 0.01) {
    if (toneLevel(audio, frequency, t, t + 0.05) >= level) return t;
  }
  return -1;
}

double fixtureLevel(const std::string& fixture, double frequency) {
  return toneLevel(readWav(fixturePath(fixture)), frequency, 0.5, 1.0);
}

}  // namespace playback_test
