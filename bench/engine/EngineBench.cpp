// Engine figures: decoding cost against the ffmpeg command line, the exact
// length of a long VBR MP3, and how many files an open-only scan opens per
// second. Makes its own media with ffmpeg in a temporary folder.

#include "audio/engine/Engine.h"
#include "audio/engine/RateConverter.h"
#include "audio/engine/SoundState.h"
#include "audio/engine/StereoRing.h"
#include "audio/engine/decoders/FileProbe.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// Measures the audio engine on media it makes itself in a temporary folder, writing each file with
// ffmpeg. run() starts ffmpeg or jmac as a child process and waits for it, and main then runs
// three measurements in order. decodingCost compares the engine's CPU time for decoding and
// resampling a minute of audio with ffmpeg's. longMp3Length times an accurate-length open of a
// long VBR MP3, and openOnlyScan counts open-only stream creations per second over 1000 copied
// files. Engine CPU time comes from the process clock and ffmpeg's from the rusage of reaped
// children; the last two measurements share one engine System.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Runs `args`; `quiet` sends its standard output (progress reports) to /dev/null.
int run(std::vector<std::string> args, bool quiet = false) {
  // argv points into the strings of the by-value `args`, so it stays valid until this function
  // returns; the trailing nullptr ends the list as posix_spawnp requires.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // posix_spawnp searches PATH for argv[0]; a non-zero result means no child was started, reported
  // as -1 without waiting.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal also gives -1, so callers treat it like a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool makeMedia(const std::string& out, const std::string& source, double seconds,
               std::vector<std::string> codec) {
  // The lavfi source string gets the sample rate and duration appended, e.g.
  // "sine=frequency=440:sample_rate=44100:duration=600.000000"; "-ac 2" makes every file stereo
  // and "-y" overwrites a file left from an earlier run.
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                   "-i", source + ":sample_rate=44100:duration=" + std::to_string(seconds),
                                   "-ac", "2"};
  args.insert(args.end(), codec.begin(), codec.end());
  args.push_back(out);
  return run(args) == 0;
}

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Counts user plus system time of terminated children that have been waited for, so a reading only
// grows after run() has reaped a child; ffmpegCpu relies on this.
double childrenCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

// What playback does to every sample: decode, resample to the output rate,
// pass through a voice's ring, mix at a volume. Returns CPU seconds; `frames`
// gets the number of output frames, as a check that everything was decoded.
double engineDecodeCpu(const std::string& path, int outputRate, long& frames) {
  // `frames` is reset here, so the caller's value reflects only the last call.
  frames = 0;
  const double start = processCpu();
  const engine::ProbeResult probe = engine::probeFile(path);
  engine::Result error;
  auto decoder = engine::detail::openDecoderFor(path, probe.type, error);
  if (!decoder) return -1;
  engine::RateConverter converter;
  converter.configure(decoder->sampleRate(), outputRate, engine::Resampler::Default);
  engine::StereoRing ring(1 << 16);
  std::vector<float> decoded(4096 * 2), converted(8192 * 2), mixed(8192 * 2), scratch(8192 * 2);
  bool draining = false;
  for (;;) {
    long n;
    if (!draining) {
      // Each read is capped at 4096 frames, the size of `decoded` (4096 stereo frames), and at the
      // converter's maxInputFor(8192), the input bound for the 8192-frame output buffer passed to
      // convert.
      const long got = decoder->decode(decoded.data(), std::min(4096L, converter.maxInputFor(8192)));
      // A decode result of zero or below switches to draining; a negative result is treated as the
      // end of the file.
      if (got <= 0) draining = true;
      n = got > 0 ? converter.convert(decoded.data(), got, converted.data(), 8192) : 0;
    } else {
      // Draining flushes the frames the converter still holds; the loop ends on the first empty
      // drain.
      n = converter.drain(converted.data(), 8192);
      if (n <= 0) break;
    }
    ring.write(converted.data(), n);
    // Exactly the frames just written are read back, so the 65536-frame ring never holds more than
    // one block; `frames` adds what actually came out, and matching totals across runs show the
    // whole file went through.
    const long r = static_cast<long>(ring.read(scratch.data(), n));
    frames += r;
    for (long i = 0; i < r * 2; ++i) mixed[i] = scratch[i] * 0.8f;
  }
  return processCpu() - start;
}

double ffmpegCpu(const std::string& path, int loops, int rate) {
  // "-stream_loop N" plays the input N+1 times, so `loops` is the number of full decodes; one
  // thread keeps the CPU figure comparable to the engine's single decoding loop.
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-stream_loop",
                                   std::to_string(loops - 1), "-i", path};
  if (rate > 0) args.insert(args.end(), {"-ar", std::to_string(rate)});
  // "-f null -" decodes and discards the output, so no encoding or writing is counted.
  args.insert(args.end(), {"-f", "null", "-"});
  const double start = childrenCpu();
  run(args);
  return childrenCpu() - start;
}

// ffmpeg's start-up (loading its libraries, probing) is not decoding: decode
// the file once and six times, and take the difference per extra pass.
// `rate` > 0 also resamples, as the engine does for a 48 kHz output.
double ffmpegDecodeCpu(const std::string& path, int rate = 0) {
  // Example: 2.20 s for six passes and 0.60 s for one gives (2.20 - 0.60) / 5 = 0.32 s per decode.
  return (ffmpegCpu(path, 6, rate) - ffmpegCpu(path, 1, rate)) / 5;
}

void decodingCost(const std::string& dir) {
  std::printf("Decoding cost, CPU seconds per minute of audio (target: engine/ffmpeg <= 1.3)\n");
  const struct {
    const char* name;
    std::vector<std::string> codec;
  } formats[] = {  // one minute each
      {"bench.mp3", {"-c:a", "libmp3lame", "-q:a", "2"}},
      {"bench.ogg", {"-c:a", "libvorbis", "-q:a", "5"}},
      {"bench.flac", {"-c:a", "flac"}},
      {"bench.wma", {"-c:a", "wmav2", "-b:a", "192k"}},
      {"bench.opus", {"-c:a", "libopus", "-b:a", "128k"}},
      {"bench.oga", {"-c:a", "flac"}},
      {"bench.m4a", {"-c:a", "aac", "-b:a", "192k"}},
      {"bench.alac.m4a", {"-c:a", "alac"}},
      {"bench.aac", {"-c:a", "aac", "-b:a", "192k"}},
      {"bench.wv", {"-c:a", "wavpack"}},
      {"bench.aiff", {"-c:a", "pcm_s16be"}},
      {"bench.ape", {"-c:a", "pcm_s16le"}},  // a WAV, then Monkey's Audio by jmac (libjmac-java)
  };
  for (const auto& f : formats) {
    const std::string path = dir + "/" + f.name;
    // The APE case is written by ffmpeg as path + ".wav" and then converted by jmac into `path`;
    // every other format is written directly.
    const bool ape = std::string(f.name) == "bench.ape";
    const std::string made = ape ? path + ".wav" : path;
    if (!makeMedia(made, "anoisesrc=color=pink:seed=3:amplitude=0.3", 60, f.codec)) continue;
    // jmac's progress output goes to /dev/null; if jmac cannot be run or fails, the format is
    // reported and skipped.
    if (ape && run({"jmac", "c2", made, path}, true) != 0) {
      std::printf("  ape   not measured: jmac (libjmac-java) is missing\n");
      continue;
    }
    // Starting at 1e9 lets std::min keep the best of the three rounds for each figure.
    double engine44 = 1e9, engine48 = 1e9, reference = 1e9, reference48 = 1e9;
    long frames44 = 0, frames48 = 0;
    for (int i = 0; i < 3; ++i) {
      engine44 = std::min(engine44, engineDecodeCpu(path, 44100, frames44));
      engine48 = std::min(engine48, engineDecodeCpu(path, 48000, frames48));
      // Resampled like the engine when the file is not at 44.1 kHz (Opus).
      reference = std::min(reference, ffmpegDecodeCpu(path, 44100));
      reference48 = std::min(reference48, ffmpegDecodeCpu(path, 48000));
    }
    // `f.name + 6` skips the "bench." prefix, e.g. "bench.alac.m4a" prints as "alac.m4a".
    std::printf("  %-5s %ld frames at 44.1 kHz, %ld at 48 kHz\n", f.name + 6, frames44, frames48);
    // Both ratios must stay at or below 1.3 for "ok": e.g. 0.26 s against 0.21 s gives 1.24.
    const bool ok = engine44 / reference <= 1.3 && engine48 / reference48 <= 1.3;
    std::printf("  %-5s engine %.3f s, ffmpeg %.3f s: ratio %.2f; resampled to 48 kHz: engine %.3f s, "
                "ffmpeg -ar 48000 %.3f s: ratio %.2f %s\n",
                f.name + 6, engine44, reference, engine44 / reference, engine48, reference48,
                engine48 / reference48, ok ? "ok" : "ABOVE TARGET");
  }
}

template <typename F>
double bestMs(int rounds, F&& f) {
  // Keeps the fastest of `rounds` wall-clock runs in milliseconds, measured on the steady clock.
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void longMp3Length(engine::System& system, const std::string& dir) {
  const std::string path = dir + "/ten-minutes-vbr.mp3";
  // 600 seconds of a sine at LAME quality 4 gives a ten-minute VBR file; if ffmpeg fails, nothing
  // is printed.
  if (!makeMedia(path, "sine=frequency=440", 600, {"-c:a", "libmp3lame", "-q:a", "4"})) return;
  std::uint32_t length = 0;
  const double ms = bestMs(5, [&] {
    engine::Sound* sound = nullptr;
    system.createStream(path, engine::mode::OpenOnly | engine::mode::AccurateTime, sound);
    // `length` keeps the value from the last successful round and is printed in milliseconds next
    // to the best time.
    if (sound) sound->getLength(length), sound->release();
  });
  std::printf("Accurate length of a 10-minute VBR MP3: %.2f ms (length %u ms; target < 30 ms) %s\n", ms, length,
              ms < 30 ? "ok" : "ABOVE TARGET");
}

void openOnlyScan(engine::System& system, const std::string& dir) {
  const std::string folder = dir + "/scan";
  fs::create_directories(folder);
  const char* kinds[] = {"mp3", "flac", "ogg", "wav"};
  const std::vector<std::string> codecs[] = {{"-c:a", "libmp3lame", "-b:a", "128k"}, {"-c:a", "flac"},
                                             {"-c:a", "libvorbis"}, {"-c:a", "pcm_s16le"}};
  std::vector<std::string> files;
  for (int k = 0; k < 4; ++k) {
    const std::string seed = folder + "/seed." + kinds[k];
    // The lambda copies the format's codec arguments and adds title and artist tags, so each seed
    // has tags to read; one failed seed ends the scan test without a figure.
    if (!makeMedia(seed, "sine=frequency=330", 2,
                   [&] { auto c = codecs[k]; c.insert(c.end(), {"-metadata", "title=Scan", "-metadata", "artist=Bench"}); return c; }()))
      return;
    for (int i = 0; i < 250; ++i) {
      // Copies are numbered across kinds, e.g. k = 2, i = 5 gives "file505.ogg", so all 1000 names
      // differ.
      const std::string copy = folder + "/file" + std::to_string(k * 250 + i) + "." + kinds[k];
      fs::copy_file(seed, copy, fs::copy_options::overwrite_existing);
      files.push_back(copy);
    }
  }
  // Two passes: 0 keeps the estimated length, then AccurateTime is added to the flags.
  for (const std::uint32_t extra : {0u, static_cast<std::uint32_t>(engine::mode::AccurateTime)}) {
    int opened = 0;
    const double ms = bestMs(3, [&] {
      // `opened` is reset at the start of every round, so it counts the files opened in the last
      // round only.
      opened = 0;
      for (const auto& path : files) {
        engine::Sound* sound = nullptr;
        if (system.createStream(path, engine::mode::OpenOnly | engine::mode::Stream | extra, sound) != engine::Result::Ok)
          continue;
        engine::SoundType type;
        std::uint32_t length;
        sound->getType(type);
        sound->getLength(length);
        sound->release();
        ++opened;
      }
    });
    // Example: 1000 files opened in 500 ms gives 1000 / 0.5 = 2000 files/s.
    const double perSecond = opened / (ms / 1000.0);
    std::printf("Open-only + type + %s length of %d small files: %.0f files/s (target > 1000/s) %s\n",
                extra ? "accurate" : "estimated", opened, perSecond, perSecond > 1000 ? "ok" : "BELOW TARGET");
  }
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tarnwick-engine-bench-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in `pattern` in place, so `dir` holds the created
  // folder's name.
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  // The engine's output environment variable is set before the System is created and initialised.
  setenv("TARNWICK_AUDIO_OUTPUT", "none", 1);
  std::unique_ptr<engine::System> system;
  engine::System::create(system);
  system->init(8);
  decodingCost(dir);
  longMp3Length(*system, dir);
  openOnlyScan(*system, dir);
  // The System is released before the folder and the media in it are removed.
  system->release();
  fs::remove_all(dir);
  return 0;
}
