/*
 * Provides the engine tests' helpers: a reference decode by the ffmpeg command line into raw
 * stereo float samples, a frame-by-frame difference measure, and two rigs that create a system
 * with a float software format and 512 x 4 buffers. WavRig sets the output to a fresh WAV file
 * only while its system starts and reads that file back once released; DrivenRig selects the
 * driven output, asks for each block of mix itself and keeps every sample. readable polls one
 * descriptor, such as the system's event descriptor.
 */
#include "EngineTestUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <poll.h>
#include <thread>

namespace enginetest {
namespace {

// Numbers the WavRig files so rigs sharing a folder write distinct files.
int counter = 0;

}  // namespace

Audio referenceDecode(const std::string& path, int rate) {
  const std::string out = testing_support::makeTempFolder("ref") + "/ref.raw";
  // Output is always two-channel 32-bit little-endian float; it is resampled only when rate is
  // positive.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path,
                                   "-f", "f32le", "-ac", "2"};
  if (rate > 0) argv.insert(argv.end(), {"-ar", std::to_string(rate)});
  argv.push_back(out);
  const auto result = testing_support::runProcess(argv);
  Audio audio;
  // A failed decode returns an Audio with no samples.
  if (result.exitCode != 0) return audio;
  const std::string bytes = testing_support::readFile(out);
  audio.channels = 2;
  // Stores rate as passed, so with the default 0 it records 0 rather than the file's own rate.
  audio.rate = rate;
  // Four bytes per sample; a trailing partial sample is dropped.
  audio.samples.resize(bytes.size() / 4);
  std::memcpy(audio.samples.data(), bytes.data(), audio.samples.size() * 4);
  return audio;
}

float maxDifference(const Audio& a, long aFrom, const Audio& b, long bFrom, long frames) {
  // An out-of-range window returns the float maximum so any tolerance check fails instead of
  // reading past the end: with a 100 frames long, aFrom 90 and frames 20 needs 110.
  if (aFrom < 0 || bFrom < 0 || aFrom + frames > a.frames() || bFrom + frames > b.frames())
    return std::numeric_limits<float>::max();
  float worst = 0;
  for (long f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c)
      worst = std::max(worst, std::fabs(a.samples[(aFrom + f) * a.channels + c] -
                                        b.samples[(bFrom + f) * b.channels + c]));
  return worst;
}

WavRig::WavRig(int rate, int channels) {
  wavPath_ = testing_support::makeTempFolder("mix") + "/mix" + std::to_string(++counter) + ".wav";
  // Set only for create and init and then switched to none, so systems created later in the
  // process do not pick up this path.
  setenv("TARNWICK_AUDIO_OUTPUT", ("wav:" + wavPath_).c_str(), 1);
  EXPECT_EQ(engine::System::create(system_), engine::Result::Ok);
  EXPECT_EQ(system_->setSoftwareFormat(rate, engine::SampleFormat::PcmFloat, 0, 0, engine::Resampler::Default),
            engine::Result::Ok);
  EXPECT_EQ(system_->setDSPBufferSize(512, 4), engine::Result::Ok);
  EXPECT_EQ(system_->init(channels), engine::Result::Ok);
  setenv("TARNWICK_AUDIO_OUTPUT", "none", 1);
}

WavRig::~WavRig() = default;

engine::Sound* WavRig::open(const std::string& path, std::uint32_t mode) {
  engine::Sound* sound = nullptr;
  EXPECT_EQ(system_->createStream(path, mode, sound), engine::Result::Ok) << path;
  return sound;
}

Audio WavRig::finish() {
  system_->release();
  return testing_support::readWav(wavPath_);
}

void WavRig::sleepMs(int ms) const { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

DrivenRig::DrivenRig(int rate, int channels) : rate_(rate) {
  // Needed only while create and init run; the ScopedEnv restores it when the constructor returns.
  const ScopedEnv output("TARNWICK_AUDIO_OUTPUT", "driven");
  EXPECT_EQ(engine::System::create(system_), engine::Result::Ok);
  EXPECT_EQ(system_->setSoftwareFormat(rate, engine::SampleFormat::PcmFloat, 0, 0, engine::Resampler::Default),
            engine::Result::Ok);
  EXPECT_EQ(system_->setDSPBufferSize(512, 4), engine::Result::Ok);
  EXPECT_EQ(system_->init(channels), engine::Result::Ok);
}

engine::Sound* DrivenRig::open(const std::string& path, std::uint32_t mode) {
  engine::Sound* sound = nullptr;
  EXPECT_EQ(system_->createStream(path, mode, sound), engine::Result::Ok) << path;
  return sound;
}

engine::Channel DrivenRig::play(engine::Sound* sound, bool paused) {
  engine::Channel channel;
  EXPECT_EQ(system_->playSound(sound, paused, channel), engine::Result::Ok);
  return channel;
}

void DrivenRig::render(int ms) {
  // Converts ms to frames at the rig's rate in long arithmetic: 250 ms at 44100 Hz asks for 11025
  // frames, which join mixed_.
  EXPECT_EQ(system_->render(static_cast<unsigned>(static_cast<long>(ms) * rate_ / 1000), &mixed_),
            engine::Result::Ok);
}

Audio DrivenRig::mixed() const {
  Audio audio;
  audio.rate = rate_;
  // Two channels to match frames(), which counts mixed_ as interleaved stereo.
  audio.channels = 2;
  audio.samples = mixed_;
  return audio;
}

std::vector<engine::Event> DrivenRig::takeEvents() {
  std::vector<engine::Event> events;
  system_->takeEvents(events);
  return events;
}

bool readable(int descriptor, int timeoutMs) {
  pollfd watch{descriptor, POLLIN, 0};
  // True only when poll reports this one descriptor with POLLIN; a timeout (0), an error (-1) or a
  // hang-up alone gives false.
  return poll(&watch, 1, timeoutMs) == 1 && (watch.revents & POLLIN);
}

}  // namespace enginetest

