/*
 * Test helpers that pull interleaved stereo float frames out of an engine::Decoder and measure
 * them. decodeAll and decodeFrames collect frames by calling decode() in a loop. rms and
 * dominantFrequency work on the mono average of left and right over the frame range [first, first
 * + count), which the caller must keep inside the vector.
 */
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace decoder_test {

std::vector<float> decodeAll(engine::Decoder& decoder, std::int64_t maxFrames) {
  std::vector<float> out;
  std::vector<float> block(2 * 1000);  // an odd block size on purpose
  // The limit is checked before each block, so the result can overshoot maxFrames by up to 999
  // frames. A return of 0 ends the loop normally; a negative one also fails the test.
  while (static_cast<std::int64_t>(out.size() / 2) < maxFrames) {
    const long got = decoder.decode(block.data(), 1000);
    EXPECT_GE(got, 0) << "decode error";
    if (got <= 0) break;
    out.insert(out.end(), block.begin(), block.begin() + 2 * got);
  }
  return out;
}

std::vector<float> decodeFrames(engine::Decoder& decoder, std::int64_t frames) {
  // Space for every requested frame is made up front, and decode writes straight into it. If the
  // decoder ends early, the vector is cut to the 2 * done samples it actually got.
  std::vector<float> out(static_cast<std::size_t>(2 * frames));
  std::int64_t done = 0;
  while (done < frames) {
    const long got = decoder.decode(out.data() + 2 * done, static_cast<long>(frames - done));
    if (got <= 0) break;
    done += got;
  }
  out.resize(static_cast<std::size_t>(2 * done));
  return out;
}

double rms(const std::vector<float>& stereo, std::int64_t first, std::int64_t count) {
  double sum = 0;
  for (std::int64_t i = first; i < first + count; ++i) {
    const double mono = 0.5 * (stereo[2 * i] + stereo[2 * i + 1]);
    sum += mono * mono;
  }
  // An empty range gives 0 instead of dividing by zero.
  return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

double dominantFrequency(const std::vector<float>& stereo, int sampleRate, std::int64_t first,
                         std::int64_t count) {
  // Goertzel power over a Hann window of at most a quarter second from the
  // middle of the range (enough resolution, a quarter of the work).
  const std::int64_t analysed = std::min<std::int64_t>(count, sampleRate / 4);
  // Centres the analysed part: with a count of 48000 at 48000 Hz, analysed is 12000 and first
  // moves on by 18000.
  first += (count - analysed) / 2;
  count = analysed;
  std::vector<double> mono(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / (count - 1));
    mono[i] = window * 0.5 * (stereo[2 * (first + i)] + stereo[2 * (first + i) + 1]);
  }
  // The Goertzel recurrence. The returned value is the squared magnitude at f; no square root is
  // taken because it is only compared.
  const auto power = [&](double f) {
    const double coeff = 2 * std::cos(2 * M_PI * f / sampleRate);
    double s1 = 0, s2 = 0;
    for (const double x : mono) {
      const double s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
  };
  // A coarse scan in steps of one DFT bin, then 0.5 Hz steps around its peak.
  const double bin = static_cast<double>(sampleRate) / count;
  double best = 0, bestPower = -1;
  for (double f = 50; f <= 4000; f += bin) {
    const double p = power(f);
    if (p > bestPower) bestPower = p, best = f;
  }
  const double coarse = best;
  // With 12000 frames at 48000 Hz a bin is 4 Hz, so this loop tries 17 frequencies from coarse - 4
  // to coarse + 4. bestPower carries over from the scan, so best moves only for a stronger point.
  for (double f = coarse - bin; f <= coarse + bin; f += 0.5) {
    const double p = power(f);
    if (p > bestPower) bestPower = p, best = f;
  }
  return best;
}

}  // namespace decoder_test
