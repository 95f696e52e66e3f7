#include "PositionSignal.h"

#include "Processes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace bench {

namespace {

constexpr int kRate = 48000;
constexpr double kStartHz = 200;
constexpr double kHzPerSecond = 20;      // 120 s end at 2.6 kHz
constexpr double kNoiseAboveHz = 5000;   // well clear of the chirp
constexpr double kSearchSeconds = 0.25;  // either side of the chirp's rough position

std::uint32_t littleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// The mean of the two channels of a 16-bit stereo PCM WAV file.
bool readStereoWav(const std::string& path, int& rate, std::vector<float>& mono) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[12];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WAVE", 4) != 0)
    return false;
  bool format = false;
  unsigned char chunk[8];
  while (in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
    const std::uint32_t size = littleEndian(chunk + 4, 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      std::vector<unsigned char> fmt(size);
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt.data()), size)) return false;
      format = littleEndian(&fmt[0], 2) == 1 && littleEndian(&fmt[2], 2) == 2 && littleEndian(&fmt[14], 2) == 16;
      rate = static_cast<int>(littleEndian(&fmt[4], 4));
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format) return false;
      std::vector<std::int16_t> samples(size / 2);
      if (!in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2)))
        return false;
      mono.resize(samples.size() / 2);
      for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = (samples[2 * i] + samples[2 * i + 1]) / 65536.0f;  // mean, scaled to [-1, 1)
      return true;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);  // chunks are padded to even sizes
    }
  }
  return false;
}

// The strength of `hz` in `windowed` (a piece under a window).
double strength(const std::vector<double>& windowed, double hz, int rate) {
  const double step = 2 * M_PI * hz / rate;
  const double turnRe = std::cos(step), turnIm = -std::sin(step);
  double re = 0, im = 0, phaseRe = 1, phaseIm = 0;
  for (double x : windowed) {
    re += x * phaseRe;
    im += x * phaseIm;
    const double next = phaseRe * turnRe - phaseIm * turnIm;
    phaseIm = phaseRe * turnIm + phaseIm * turnRe;
    phaseRe = next;
  }
  return std::sqrt(re * re + im * im);
}

// The chirp's frequency in `piece`: the strongest of a coarse scan over the
// chirp's band under a Hann window, then a finer one around it, then the
// top of the parabola through the three best.
double chirpFrequency(const PositionFixture& fixture, const float* piece, std::size_t frames) {
  std::vector<double> windowed(frames);
  for (std::size_t i = 0; i < frames; ++i)
    windowed[i] = piece[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(frames - 1)));
  const double low = fixture.startHz - 50, high = fixture.startHz + fixture.hzPerSecond * fixture.seconds() + 50;
  double best = low, bestStrength = -1;
  for (double hz = low; hz <= high; hz += 10) {
    const double s = strength(windowed, hz, fixture.rate);
    if (s > bestStrength) bestStrength = s, best = hz;
  }
  const double fine = 0.5;
  double centre = best;
  for (double hz = best - 10; hz <= best + 10; hz += fine) {
    const double s = strength(windowed, hz, fixture.rate);
    if (s > bestStrength) bestStrength = s, centre = hz;
  }
  const double below = strength(windowed, centre - fine, fixture.rate);
  const double above = strength(windowed, centre + fine, fixture.rate);
  const double bend = below - 2 * bestStrength + above;
  return bend < 0 ? centre + fine * 0.5 * (below - above) / bend : centre;
}

double dot(const float* a, const float* b, std::size_t frames) {
  double sum = 0;
  for (std::size_t i = 0; i < frames; ++i) sum += double(a[i]) * b[i];
  return sum;
}

}  // namespace

bool makePositionFixture(const std::string& path, double seconds, PositionFixture& fixture) {
  const std::string duration = std::to_string(seconds);
  const std::string chirp = "aevalsrc=exprs=0.25*sin(2*PI*(" + std::to_string(kStartHz) + "*t+" +
                            std::to_string(kHzPerSecond / 2) + "*t*t)):s=" + std::to_string(kRate) + ":d=" + duration;
  const std::string noise = "anoisesrc=color=white:seed=7:amplitude=0.5:sample_rate=" + std::to_string(kRate) +
                            ":duration=" + duration + ",highpass=f=" + std::to_string(kNoiseAboveHz) +
                            ",highpass=f=" + std::to_string(kNoiseAboveHz);
  if (runAndWait({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-filter_complex",
                  chirp + "[chirp];" + noise + "[noise];[chirp][noise]amix=inputs=2:normalize=0", "-ac", "2",
                  "-c:a", "pcm_s16le", path}) != 0)
    return false;
  fixture = PositionFixture();
  fixture.path = path;
  fixture.startHz = kStartHz;
  fixture.hzPerSecond = kHzPerSecond;
  return readStereoWav(path, fixture.rate, fixture.mono) && fixture.rate == kRate;
}

double rms(const float* piece, std::size_t frames) {
  return frames ? std::sqrt(dot(piece, piece, frames) / frames) : 0;
}

Match matchAt(const PositionFixture& fixture, const float* piece, std::size_t frames, std::int64_t position) {
  Match match;
  match.position = position;
  if (position < 0 || position + static_cast<std::int64_t>(frames) > static_cast<std::int64_t>(fixture.mono.size()))
    return match;
  const float* original = fixture.mono.data() + position;
  const double cross = dot(piece, original, frames), own = dot(original, original, frames);
  const double heard = dot(piece, piece, frames);
  if (own <= 0 || heard <= 0) return match;
  match.correlation = cross / std::sqrt(own * heard);
  match.gain = cross / own;
  return match;
}

Match locate(const PositionFixture& fixture, const float* piece, std::size_t frames) {
  const double centre = (chirpFrequency(fixture, piece, frames) - fixture.startHz) / fixture.hzPerSecond;
  const std::int64_t rough = static_cast<std::int64_t>(centre * fixture.rate) - static_cast<std::int64_t>(frames / 2);
  const std::int64_t reach = static_cast<std::int64_t>(kSearchSeconds * fixture.rate);
  const std::int64_t last = static_cast<std::int64_t>(fixture.mono.size()) - static_cast<std::int64_t>(frames);
  const std::int64_t from = std::max<std::int64_t>(0, rough - reach), to = std::min(last, rough + reach);
  Match best;
  if (from > to) return best;
  const double heard = dot(piece, piece, frames);
  if (heard <= 0) return best;
  const float* original = fixture.mono.data();
  double own = dot(original + from, original + from, frames);  // slides along with the position
  for (std::int64_t p = from; p <= to; ++p) {
    if (p > from) {
      own += double(original[p + frames - 1]) * original[p + frames - 1] - double(original[p - 1]) * original[p - 1];
    }
    if (own <= 0) continue;
    const double cross = dot(piece, original + p, frames);
    const double correlation = cross / std::sqrt(own * heard);
    if (correlation > best.correlation) best = {p, correlation, cross / own};
  }
  return best;
}

}  // namespace bench
