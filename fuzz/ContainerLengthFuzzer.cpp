// libFuzzer entry: the whole input is a file read by the container length
// reader as each kind it knows (MPEG frame walk and estimate, WAVE and AIFF
// chunks, FLAC STREAMINFO, Ogg pages (Vorbis, Opus, FLAC), ASF header, MP4
// boxes, WavPack and Monkey's Audio headers). Besides the sanitizers and the
// timeout: a length that is not unknown yet beyond what a length can be, or
// a WAVE length of more samples than the file has bytes, is a finding.

#include "audio/engine/decoders/ContainerLength.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const engine::SampleLength& length) {
  const std::int64_t ms = length.ms();
  if (ms < -1 || ms > engine::SampleLength::kMaxMs) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using engine::SoundType;
  for (SoundType type : {SoundType::Mpeg, SoundType::Flac, SoundType::OggVorbis, SoundType::Opus, SoundType::OggFlac,
                         SoundType::Aiff, SoundType::WavPack, SoundType::Ape, SoundType::Mp4Aac}) {
    check(engine::exactContainerLength(data, size, type));
  }
  const engine::SampleLength wave = engine::exactContainerLength(data, size, SoundType::Wav);
  check(wave);
  if (wave.samples > static_cast<std::int64_t>(size)) std::abort();
  check(engine::estimatedMpegLength(data, size));
  check(engine::estimatedAsfLength(data, size));
  return 0;
}
