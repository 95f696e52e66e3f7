// The real audio path once: the program plays through its own stream to a
// private PulseAudio server's null sink, and the sink's monitor, recorded
// with parecord, holds the fixture's tone.

#include "GuiDriving.h"
#include "TestSupport.h"
#include "WavAnalysis.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

class RealAudio : public ::testing::Test {
 protected:
  void TearDown() override {
    // Ended in the reverse order of their start; each was started here.
    for (BackgroundProcess* p : {&recorder, &silence, &server}) {
      if (p->pid > 0) {
        kill(p->pid, SIGTERM);
        waitProcess(*p, 5);
      }
    }
  }
  BackgroundProcess server, silence, recorder;
};

// SDL's PulseAudio driver (the fallback output) goes through libdbus, which keeps a buffer of its
// own until exit. In sanitizer builds the player is told so on top of the
// suppressions it already inherits; nothing changes in other builds.
std::string leakOptions() {
  const char* given = std::getenv("LSAN_OPTIONS");
  if (!given) return {};
  std::string options = given;
  std::string text;
  const size_t at = options.find("suppressions=");
  if (at != std::string::npos) {
    const size_t end = options.find(':', at);
    text = readFile(options.substr(at + 13, end == std::string::npos ? std::string::npos : end - at - 13));
    options.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  text += "leak:libdbus-1.so\n";
  const std::string file = makeTempFolder("lsan") + "/suppressions";
  writeFile(file, text);
  if (!options.empty() && options.back() == ':') options.pop_back();
  return "LSAN_OPTIONS=" + options + (options.empty() ? "" : ":") + "suppressions=" + file;
}

}  // namespace

TEST_F(RealAudio, TheFixturesToneReachesThePulseAudioSink) {
  const std::string runtime = makeTempFolder("pulse");
  chmod(runtime.c_str(), 0700);
  const std::string socket = runtime + "/native";
  const std::vector<std::string> pulseEnv = {"XDG_RUNTIME_DIR=" + runtime, "PULSE_SERVER=unix:" + socket};
  server = startProcess({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                         "--disallow-exit", "--disable-shm=true", "-L",
                         "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                         "module-null-sink sink_name=tarnwick_null"},
                        pulseEnv, {}, runtime + "/pulseaudio.log");
  const bool up = server.pid > 0 &&
                  waitUntil([&] { return runProcess({"pactl", "info"}, pulseEnv, 5).exitCode == 0; }, 10);
  if (!up) GTEST_SKIP() << "PulseAudio could not start here: " << readFile(runtime + "/pulseaudio.log");

  silence = startProcess({"pacat", "--playback", "--raw", "--device=tarnwick_null", "/dev/zero"}, pulseEnv);
  const std::string recording = runtime + "/monitor.wav";
  recorder = startProcess({"parecord", "--device=tarnwick_null.monitor", "--file-format=wav", "--rate=44100",
                           "--channels=2", "--format=s16le", recording},
                          pulseEnv);
  ASSERT_TRUE(waitUntil([&] { return readWav(recording).rate > 0; }, 10)) << "parecord records";

  const std::string bin = makeTempFolder("bin");
  ASSERT_EQ(runProcess({"cp", buildFolder() + "/tarnwick", bin + "/tarnwick"}).exitCode, 0);
  unsetenv("TARNWICK_AUDIO_OUTPUT");  // the engine's own choice: the server's stream
  std::vector<std::string> env = pulseEnv;
  env.push_back("SDL_AUDIODRIVER=pulseaudio");
  if (const std::string leaks = leakOptions(); !leaks.empty()) env.push_back(leaks);
  BackgroundProcess player = startProcess({bin + "/tarnwick", fixturePath("tone-440.wav")}, env, {}, bin + "/output.txt");
  ASSERT_GT(player.pid, 0);
  const std::string window = waitForWindow("^Tarnwick Audio Player$", 40);
  ASSERT_FALSE(window.empty()) << readFile(bin + "/output.txt");
  EXPECT_TRUE(waitUntil([&] { return secondsAfterFirstSound(recording) > 1.3; }, 20)) << "the sink hears it";
  pressKeys(window, "alt+F4");
  EXPECT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");

  const Audio heard = readWav(recording);
  ASSERT_GT(heard.seconds(), 1.0);
  const double start = firstSoundSeconds(heard);
  ASSERT_GE(start, 0.0) << "the monitor recorded sound";
  const double fixture = toneLevel(readWav(fixturePath("tone-440.wav")), 440, 0.5, 1.0);
  const double level = toneLevel(heard, 440, start + 0.2, start + 1.2);
  // The audio server may mix at its own volume and a busy machine may drop a
  // moment, so the test asks for the tone, clearly, not for its exact level.
  EXPECT_GT(level, 0.3 * fixture) << "the fixture's tone reaches the sink";
  EXPECT_LT(level, 1.5 * fixture);
  EXPECT_LT(toneLevel(heard, 523, start + 0.2, start + 1.2), 0.05 * fixture);
}
