// libFuzzer entry for the ASF header parser: the whole input is the start of
// a WMA file. Besides the sanitizers, a record that could not have come from
// the input (more bytes than the input holds) is a finding.

#include "audio/tags/AsfTags.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)engine::asfHeaderSize(data, size);
  for (const engine::TagRecord& record : engine::parseAsfHeader(data, size)) {
    if (record.data.size() > size || record.name.size() > size) std::abort();
  }
  return 0;
}
