// The sound server's stream, against a PulseAudio daemon of the test's own
// (its socket in the sandbox, a 48 kHz float null sink) whose monitor is
// recorded. The fixture counts its frames: the left channel holds the frame
// number's low 15 bits, the right one the next 15, as 16-bit samples, so
// every recorded frame tells exactly which frame of the file was heard.

#include "EngineTestUtil.h"
#include "TestSupport.h"
#include "audio/engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using engine::Result;
using enginetest::ScopedEnv;
using namespace testing_support;

namespace {

constexpr int kRate = 48000;

// A 16-bit stereo 48 kHz WAV of `data`.
void writeWav(const std::string& path, const std::string& data) {
  auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream(path, std::ios::binary) << "RIFF" << u32(36 + static_cast<std::uint32_t>(data.size())) << "WAVEfmt "
                                        << u32(16) << u16(1) << u16(2) << u32(kRate) << u32(kRate * 4) << u16(4)
                                        << u16(16) << "data" << u32(static_cast<std::uint32_t>(data.size())) << data;
}

// `frames` frames of one level on each side.
void writeLevelWav(const std::string& path, std::uint32_t frames, std::int16_t left, std::int16_t right) {
  std::string data(static_cast<std::size_t>(frames) * 4, '\0');
  for (std::uint32_t i = 0; i < frames; ++i) {
    std::memcpy(&data[i * 4], &left, 2);
    std::memcpy(&data[i * 4 + 2], &right, 2);
  }
  writeWav(path, data);
}

// The recording as stereo float frames.
std::vector<float> recordedSamples(const std::string& recording) {
  const std::string bytes = readFile(recording);
  std::vector<float> samples(bytes.size() / 8 * 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// `frames` frames counting them as above, from `first`.
void writeCountingWav(const std::string& path, std::uint32_t frames, std::uint32_t first = 0) {
  std::string data(static_cast<std::size_t>(frames) * 4, '\0');
  for (std::uint32_t i = 0; i < frames; ++i) {
    const std::uint32_t n = first + i;
    const auto low = static_cast<std::int16_t>(n & 0x7FFF), high = static_cast<std::int16_t>((n >> 15) & 0x7FFF);
    std::memcpy(&data[i * 4], &low, 2);
    std::memcpy(&data[i * 4 + 2], &high, 2);
  }
  writeWav(path, data);
}

// The frames heard, as numbers of the file's frames; -1 for silence. With
// `gain`, as heard at that volume.
std::vector<long> heardFrames(const std::string& recording, float gain = 1.0f) {
  const std::string bytes = readFile(recording);
  std::vector<long> heard(bytes.size() / 8);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    float lr[2];
    std::memcpy(lr, bytes.data() + i * 8, 8);
    const long low = std::lround(lr[0] / gain * 32768.0f), high = std::lround(lr[1] / gain * 32768.0f);
    heard[i] = (low == 0 && high == 0) ? -1 : high * 32768 + low;
  }
  return heard;
}

long lastHeard(const std::vector<long>& heard) {
  for (auto it = heard.rbegin(); it != heard.rend(); ++it)
    if (*it >= 0) return *it;
  return -1;
}

// Silence at the end of the recording, in frames.
long trailingSilence(const std::vector<long>& heard) {
  long n = 0;
  for (auto it = heard.rbegin(); it != heard.rend() && *it < 0; ++it) ++n;
  return n;
}

class PulseOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = makeTempFolder("pulse");
    chmod(runtime.c_str(), 0700);
    socket = runtime + "/native";
    environment = {"XDG_RUNTIME_DIR=" + runtime, "PULSE_SERVER=unix:" + socket, "HOME=" + runtime};
    if (!startServer()) GTEST_SKIP() << "PulseAudio could not start here: " << readFile(runtime + "/pulseaudio.log");
    writeCountingWav(runtime + "/counting.wav", 20 * kRate);
  }

  void TearDown() override {
    if (system) system->release();
    stopRecording();
    stopServer();
  }

  bool startServer() {
    server = startProcess({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                           "--disallow-exit", "--disable-shm=true", "-L",
                           "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                           "module-null-sink sink_name=test rate=48000 format=float32le channels=2"},
                          environment, {}, runtime + "/pulseaudio.log");
    return server.pid > 0 &&
           waitUntil([&] { return runProcess({"pactl", "info"}, environment, 5).exitCode == 0; }, 10);
  }
  void stopServer() {
    if (server.pid <= 0) return;
    kill(server.pid, SIGKILL);
    waitProcess(server, 5);
    server.pid = -1;
  }

  void startRecording() {
    recording = runtime + "/monitor" + std::to_string(++recordings) + ".raw";
    recorder = startProcess({"parec", "--raw", "--device=test.monitor", "--format=float32le", "--rate=48000",
                             "--channels=2", "--latency-msec=10", recording},
                            environment);
    ASSERT_TRUE(waitUntil([&] { return !readFile(recording).empty(); }, 10)) << "parec records";
  }
  void stopRecording() {
    if (recorder.pid <= 0) return;
    kill(recorder.pid, SIGTERM);
    waitProcess(recorder, 5);
    recorder.pid = -1;
  }

  // Starts the system on the server's stream and plays the counting file.
  void play(const std::string& file = "counting.wav") {
    ScopedEnv output("TARNWICK_AUDIO_OUTPUT", "pulse"), address("PULSE_SERVER", ("unix:" + socket).c_str());
    ASSERT_EQ(engine::System::create(system), Result::Ok);
    ASSERT_EQ(system->init(4), Result::Ok);
    ASSERT_EQ(system->outputRate(), kRate) << "the sink's rate";
    ASSERT_EQ(system->createStream(runtime + "/" + file, engine::mode::AccurateTime, sound), Result::Ok);
    ASSERT_EQ(system->playSound(sound, false, channel), Result::Ok);
  }

  std::string pactl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult result = runProcess(argv, environment, 10);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }

  bool heardPast(long frame, double seconds = 10) {
    return waitUntil([&] { return lastHeard(heardFrames(recording)) > frame; }, seconds);
  }

  std::string runtime, socket, recording;
  std::vector<std::string> environment;
  BackgroundProcess server, recorder;
  int recordings = 0;
  std::unique_ptr<engine::System> system;
  engine::Sound* sound = nullptr;
  engine::Channel channel;
};

// A pause silences the sink and a resume goes on with the very next frame:
// what the server held when the pause came is not lost, nor heard twice.
// The position reported while paused is the one heard.
TEST_F(PulseOutput, PauseSilencesAndResumeGoesOnFromTheNextFrame) {
  startRecording();
  play();
  ASSERT_TRUE(heardPast(kRate / 2));
  ASSERT_EQ(channel.setPaused(true), Result::Ok);
  ASSERT_TRUE(waitUntil([&] { return trailingSilence(heardFrames(recording)) > kRate / 5; }, 10)) << "silent";
  const long paused = lastHeard(heardFrames(recording));
  std::uint32_t ms = 0;
  ASSERT_EQ(channel.getPosition(ms), Result::Ok);
  EXPECT_NEAR(static_cast<double>(ms), paused * 1000.0 / kRate, 20.0);

  const std::size_t before = heardFrames(recording).size();
  ASSERT_EQ(channel.setPaused(false), Result::Ok);
  ASSERT_TRUE(heardPast(paused + kRate / 10));
  const std::vector<long> heard = heardFrames(recording);
  long resumed = -1;
  for (std::size_t i = before; i < heard.size() && resumed < 0; ++i) resumed = heard[i];
  // The next frame as the server reports it. The null sink mixes one block
  // ahead (10 ms, the recorder's latency) and its monitor keeps what the sink
  // mixed before the pause made it mix that block again: the frames recorded
  // last may be up to a block off the ones the sink took back.
  EXPECT_NEAR(resumed, paused + 1, kRate / 100);
}

// A seek is heard from exactly the frame asked for, without a hole between
// the old place and the new; a volume change is heard on every frame after.
TEST_F(PulseOutput, SeekLandsOnTheFrameAskedForWithoutAHole) {
  startRecording();
  play();
  ASSERT_TRUE(heardPast(kRate / 2));
  ASSERT_EQ(channel.setPosition(5000), Result::Ok);
  ASSERT_TRUE(heardPast(5 * kRate + kRate / 5));
  const std::vector<long> heard = heardFrames(recording);
  std::size_t jump = 1;
  while (jump < heard.size() && !(heard[jump] >= 5 * kRate && heard[jump - 1] < 5 * kRate)) ++jump;
  ASSERT_LT(jump, heard.size());
  // From the frame asked for; on a machine too busy to write the change
  // before the server reaches the place it was meant for, a few ms after it.
  EXPECT_GE(heard[jump], 5 * kRate);
  EXPECT_LE(heard[jump], 5 * kRate + kRate / 100);
  long longestSilence = 0, silence = 0;
  std::size_t first = 0;
  while (heard[first] < 0) ++first;
  for (std::size_t i = first; i < jump; ++i) {
    silence = heard[i] < 0 ? silence + 1 : 0;
    longestSilence = std::max(longestSilence, silence);
  }
  EXPECT_LT(longestSilence, kRate / 50) << "a hole of " << longestSilence << " frames before the new place";
  for (std::size_t i = jump; i + 1 < heard.size(); ++i) {
    if (heard[i] < 0 || heard[i + 1] < 0) continue;
    ASSERT_EQ(heard[i + 1], heard[i] + 1) << "at " << i;
  }
}

// A volume change is heard at once, not after what the server held: the
// frames heard go on at the new volume, at most a short ramp after the
// frames heard when the change was made.
TEST_F(PulseOutput, AVolumeChangeIsHeardFromJustAheadOfTheListener) {
  startRecording();
  play();
  ASSERT_TRUE(heardPast(kRate / 2));
  // Read before the change: after it, the recording may already hold frames
  // at the new volume, which read at the old one count wrongly.
  const std::vector<long> before = heardFrames(recording);
  const std::size_t recorded = before.size();
  const long changed = lastHeard(before);
  ASSERT_EQ(channel.setVolume(0.5f), Result::Ok);
  // At half volume the frames count on only where they were halved: the
  // first run of 100 of them recorded after the change.
  auto halvedFrom = [&] {
    const std::vector<long> half = heardFrames(recording, 0.5f);
    for (std::size_t i = recorded, run = 0; i + 1 < half.size(); ++i) {
      run = half[i] >= 0 && half[i + 1] == half[i] + 1 ? run + 1 : 0;
      if (run == 100) return half[i - 99];
    }
    return -1L;
  };
  ASSERT_TRUE(waitUntil([&] { return halvedFrom() >= 0; }, 10));
  const long halved = halvedFrom();
  EXPECT_LT(halved, changed + kRate / 20) << "changed when frame " << changed << " was heard";
  // No frame lost or heard twice where the mix was written again: between
  // the last frame at the old volume and the first at the new one lies the
  // 5 ms ramp only.
  const std::vector<long> full = heardFrames(recording);
  std::size_t i = recorded;
  while (i + 1 < full.size() && full[i + 1] == full[i] + 1) ++i;
  EXPECT_GT(halved, full[i]);
  EXPECT_LE(halved, full[i] + kRate / 200 + 1) << "the old volume's frames end at " << full[i];
}

// The server goes away while playing and comes back: commands in between
// answer, and the output connects again and plays on.
TEST_F(PulseOutput, AServerThatRestartsIsConnectedAgain) {
  startRecording();
  play();
  ASSERT_TRUE(heardPast(kRate / 2));
  stopServer();
  const long before = lastHeard(heardFrames(recording));
  stopRecording();
  std::uint32_t ms = 0;
  EXPECT_EQ(channel.getPosition(ms), Result::Ok);
  EXPECT_EQ(channel.setVolume(1.0f), Result::Ok);
  ASSERT_TRUE(startServer());
  startRecording();
  ASSERT_TRUE(heardPast(0, 10)) << "the counting file is heard again";
  const std::vector<long> heard = heardFrames(recording);
  const long after = *std::find_if(heard.begin(), heard.end(), [](long frame) { return frame >= 0; });
  // From about where the listener was: what the lost server held is played
  // again, less what its monitor had passed on before it died.
  EXPECT_NEAR(after, before, kRate / 5);
  bool playing = false;
  EXPECT_EQ(channel.isPlaying(playing), Result::Ok);
  EXPECT_TRUE(playing);
}

// A sound queued to follow is joined on the frame through the server's
// buffer, as it is by the mixer.
TEST_F(PulseOutput, AGaplessJoinStaysSampleExact) {
  writeCountingWav(runtime + "/first.wav", kRate, 0);
  writeCountingWav(runtime + "/second.wav", kRate, kRate);
  startRecording();
  play("first.wav");
  engine::Sound* second = nullptr;
  ASSERT_EQ(system->createStream(runtime + "/second.wav", engine::mode::AccurateTime, second), Result::Ok);
  ASSERT_EQ(channel.setNext(second), Result::Ok);
  ASSERT_TRUE(heardPast(kRate + kRate / 2));
  const std::vector<long> heard = heardFrames(recording);
  std::size_t i = 0;
  while (heard[i] < 0) ++i;
  for (; i + 1 < heard.size() && heard[i + 1] >= 0; ++i) ASSERT_EQ(heard[i + 1], heard[i] + 1) << "at " << i;
  EXPECT_GT(heard[i], kRate + kRate / 2);
}

// A cross-fade as playback makes one (the old sound fades out over a second
// while the new one starts) comes out of the server in one smooth ramp: the
// old sound (a level on the left) steady until the fade, then falling frame
// by frame, never by more than the ramp's step, to silence; the new one (a
// level on the right) from then on.
TEST_F(PulseOutput, ACrossFadeIsOneSmoothRamp) {
  writeLevelWav(runtime + "/old.wav", 10 * kRate, 16384, 0);
  writeLevelWav(runtime + "/new.wav", 10 * kRate, 0, 8192);
  startRecording();
  play("old.wav");
  auto soundFor = [&](double seconds) {
    const std::vector<float> s = recordedSamples(recording);
    std::size_t first = 0;
    while (first < s.size() && s[first] == 0.0f) first += 2;
    return s.size() > first + static_cast<std::size_t>(seconds * kRate) * 2;
  };
  engine::Sound* next = nullptr;
  ASSERT_EQ(system->createStream(runtime + "/new.wav", engine::mode::AccurateTime, next), Result::Ok);
  ASSERT_TRUE(waitUntil([&] { return soundFor(0.5); }, 10));
  const auto commands = std::chrono::steady_clock::now();
  ASSERT_EQ(channel.fadeTo(0.0f, 1000, true), Result::Ok);
  engine::Channel nextChannel;
  ASSERT_EQ(system->playSound(next, false, nextChannel), Result::Ok);
  const double between = std::chrono::duration<double>(std::chrono::steady_clock::now() - commands).count();
  ASSERT_TRUE(waitUntil([&] { return soundFor(2.0); }, 10));

  const std::vector<float> s = recordedSamples(recording);
  std::size_t i = 0;
  while (s[i] == 0.0f) i += 2;
  const float step = 0.5f / kRate;  // the fade's fall per frame
  std::size_t fadeFrom = 0;
  for (; i + 2 < s.size(); i += 2) {
    const float fall = s[i] - s[i + 2];
    ASSERT_GE(fall, -1e-6f) << "the old sound never rises, at frame " << i / 2;
    ASSERT_LE(fall, 2 * step) << "nor falls by a step, at frame " << i / 2;
    if (fadeFrom == 0 && fall > 0) fadeFrom = i / 2;
    if (s[i + 2] == 0.0f) break;
  }
  ASSERT_GT(fadeFrom, 0u);
  EXPECT_NEAR(static_cast<double>(i / 2 - fadeFrom), kRate, kRate / 100.0) << "a fade of one second";
  // The new sound starts with the fade, as the commands were given: at most
  // the time between them (and 20 ms of rounding to the listener) after it.
  std::size_t newFrom = 0;
  while (newFrom * 2 + 1 < s.size() && s[newFrom * 2 + 1] == 0.0f) ++newFrom;
  EXPECT_GE(newFrom + kRate / 50, fadeFrom);
  EXPECT_LE(static_cast<double>(newFrom), fadeFrom + kRate / 50.0 + between * kRate);
}

// The default sink changes while playing: the stream moves to it. A sink
// suspended for longer than the output's watch is not taken for a stalled
// server, and playing goes on from where it was once the sink is back.
TEST_F(PulseOutput, TheStreamFollowsTheDefaultSinkAndOutlastsASuspend) {
  startRecording();
  play();
  ASSERT_TRUE(heardPast(kRate / 4));
  pactl({"load-module", "module-null-sink", "sink_name=other", "rate=48000", "format=float32le", "channels=2"});
  pactl({"set-default-sink", "other"});
  EXPECT_TRUE(waitUntil([&] { return pactl({"list", "short", "sink-inputs"}).find("\t1\t") != std::string::npos; }, 10))
      << pactl({"list", "short", "sink-inputs"}) << pactl({"list", "short", "sinks"});
  pactl({"set-default-sink", "test"});
  ASSERT_TRUE(waitUntil([&] { return pactl({"list", "short", "sink-inputs"}).find("\t0\t") != std::string::npos; }, 10));

  pactl({"suspend-sink", "test", "1"});
  const long suspended = lastHeard(heardFrames(recording));
  usleep(1500000);  // longer than the output waits before it calls a server stalled
  pactl({"suspend-sink", "test", "0"});
  ASSERT_TRUE(heardPast(suspended + kRate / 4));
  EXPECT_EQ(readFile("log.txt").find("stopped taking sound"), std::string::npos) << readFile("log.txt");
}

// A server that stops answering (stopped, not gone) holds nobody up: the
// commands in between return, the output notices it and says so, and once
// the server goes on so does the sound.
TEST_F(PulseOutput, AStalledServerIsNoticedAndHoldsNobodyUp) {
  startRecording();
  play();
  ASSERT_TRUE(heardPast(kRate / 4));
  ASSERT_EQ(kill(server.pid, SIGSTOP), 0);
  EXPECT_EQ(channel.setPaused(true), Result::Ok);
  EXPECT_EQ(channel.setPaused(false), Result::Ok);
  EXPECT_EQ(channel.setPosition(2000), Result::Ok);
  EXPECT_TRUE(waitUntil([] { return readFile("log.txt").find("stopped taking sound") != std::string::npos; }, 10))
      << readFile("log.txt");
  ASSERT_EQ(kill(server.pid, SIGCONT), 0);
  EXPECT_TRUE(heardPast(2 * kRate + kRate / 4));
}

// Without a server the engine takes SDL (here its disk driver, which
// writes what it plays to a file).
TEST(PulseOutputFallback, WithoutAServerSdlPlays) {
  const std::string folder = makeTempFolder("fallback");
  const std::string file = folder + "/device.raw";
  ScopedEnv output("TARNWICK_AUDIO_OUTPUT", nullptr), fake("TARNWICK_AUDIO_FAKE_DRIVERS", nullptr);
  ScopedEnv address("PULSE_SERVER", ("unix:" + folder + "/no-server").c_str());
  ScopedEnv driver("SDL_AUDIODRIVER", "disk"), target("SDL_DISKAUDIOFILE", file.c_str());
  std::unique_ptr<engine::System> system;
  ASSERT_EQ(engine::System::create(system), Result::Ok);
  ASSERT_EQ(system->init(4), Result::Ok);
  engine::Sound* sound = nullptr;
  ASSERT_EQ(system->createStream(fixturePath("tone-440.wav"), engine::mode::Default, sound), Result::Ok);
  engine::Channel channel;
  ASSERT_EQ(system->playSound(sound, false, channel), Result::Ok);
  EXPECT_TRUE(waitUntil([&] { return readFile(file).size() > 48000u; }, 10)) << "SDL's device plays";
  system->release();
}

}  // namespace
