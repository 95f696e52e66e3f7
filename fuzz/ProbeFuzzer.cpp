// libFuzzer entry: the whole input is a small file, named by the format
// probe through its byte-buffer entry point (the same code as a file on
// disk). Besides the sanitizers and the one-second timeout of a run: a
// result that names a format on failure, or no format on success, is a
// finding.

#include "audio/engine/decoders/FileProbe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const engine::ProbeResult probe = engine::probeBytes(data, size, "input.bin");
  if ((probe.result == engine::Result::Ok) != (probe.type != engine::SoundType::Unknown)) std::abort();
  return 0;
}
