// libFuzzer entry: the whole input is a tracker module (MOD, S3M, XM, IT).
// The layout check runs before libopenmpt on every module the player opens,
// so it must answer for any bytes within the sanitizers' limits and quickly.

#include "audio/engine/decoders/ModuleLayout.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)engine::moduleLayoutComplete(data, size);
  return 0;
}
