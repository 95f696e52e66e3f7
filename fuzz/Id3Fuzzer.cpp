// libFuzzer entry: the whole input is an MP3 file's head and tail. The ID3v2
// parser reads it from the start, the ID3v1 reader its last 128 bytes.
// Besides the sanitizers, a record that could not have come from the input
// (empty name, more text than input) is a finding.

#include "audio/tags/Id3v1.h"
#include "audio/tags/Id3v2Parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const std::vector<engine::TagRecord>& records, std::size_t size) {
  for (const engine::TagRecord& record : records) {
    if (record.name.empty() || record.data.size() >= size) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(engine::parseId3v2(data, size), size);
  (void)engine::id3v2TagSize(data, size);
  if (size >= engine::kId3v1Size) {
    check(engine::parseId3v1(data + size - engine::kId3v1Size, engine::kId3v1Size), size);
  }
  return 0;
}
