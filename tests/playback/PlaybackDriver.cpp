#include "PlaybackDriver.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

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
  finishAdds();
}

void PlaybackDriver::finishAdds() {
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

double toneEnds(const Audio& audio, double frequency, double level, double fromSeconds) {
  for (double t = std::max(0.0, fromSeconds); t + 0.02 <= audio.seconds(); t += 0.002) {
    if (toneLevel(audio, frequency, t, t + 0.02) < level / 3) return t;
  }
  return -1;
}

namespace {

// Solves a * x = b (n x n, row-major) by Gaussian elimination with partial
// pivoting; x is left at 0 for a singular system.
std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
  const std::size_t n = b.size();
  std::vector<double> x(n, 0.0);
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row) {
      if (std::fabs(a[row * n + col]) > std::fabs(a[pivot * n + col])) pivot = row;
    }
    if (std::fabs(a[pivot * n + col]) < 1e-12) return x;
    for (std::size_t k = 0; k < n; ++k) std::swap(a[col * n + k], a[pivot * n + k]);
    std::swap(b[col], b[pivot]);
    for (std::size_t row = col + 1; row < n; ++row) {
      const double f = a[row * n + col] / a[col * n + col];
      for (std::size_t k = col; k < n; ++k) a[row * n + k] -= f * a[col * n + k];
      b[row] -= f * b[col];
    }
  }
  for (std::size_t col = n; col-- > 0;) {
    double sum = b[col];
    for (std::size_t k = col + 1; k < n; ++k) sum -= a[col * n + k] * x[k];
    x[col] = sum / a[col * n + col];
  }
  return x;
}

}  // namespace

std::vector<double> toneLevels(const Audio& audio, const std::vector<double>& frequencies, double fromSeconds,
                               double toSeconds) {
  // Model: sum over the tones of c * cos(w n) + s * sin(w n); the normal
  // equations of the fit over the window.
  const std::size_t n = 2 * frequencies.size();
  const long begin = std::max(0L, std::lround(fromSeconds * audio.rate));
  const long end = std::min(audio.frames(), std::lround(toSeconds * audio.rate));
  std::vector<double> ata(n * n, 0.0), atb(n, 0.0), basis(n);
  for (long i = begin; i < end; ++i) {
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
      const double phase = 2.0 * M_PI * frequencies[k] * static_cast<double>(i) / audio.rate;
      basis[2 * k] = std::cos(phase);
      basis[2 * k + 1] = std::sin(phase);
    }
    const double sample = audio.samples[static_cast<std::size_t>(i * audio.channels)];
    for (std::size_t r = 0; r < n; ++r) {
      atb[r] += basis[r] * sample;
      for (std::size_t c = 0; c < n; ++c) ata[r * n + c] += basis[r] * basis[c];
    }
  }
  const std::vector<double> x = end > begin ? solve(ata, atb) : std::vector<double>(n, 0.0);
  std::vector<double> levels;
  for (std::size_t k = 0; k < frequencies.size(); ++k) levels.push_back(std::hypot(x[2 * k], x[2 * k + 1]));
  return levels;
}

double fixtureLevel(const std::string& fixture, double frequency) {
  return toneLevel(readWav(fixturePath(fixture)), frequency, 0.5, 1.0);
}

}  // namespace playback_test
