// libFuzzer entry for the tag text conversions and the ID3 genre decoding:
// the first byte picks the function, the rest is the tag's stored bytes.
// Every result must be valid UTF-8, the program's 8-bit text.

#include "audio/tags/TagText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  FX::FXString text;
  switch (data[0] % 5) {
    case 0: text = fromUtf16(bytes); break;
    case 1: text = fromUtf16BigEndian(bytes); break;
    case 2: text = fromUtf8(bytes); break;
    case 3: text = fromText8(bytes); break;
    default: text = decodeGenre(fromText8(bytes)); break;
  }
  if (!isValidUtf8(std::string_view(text.text(), std::size_t(text.length())))) std::abort();
  return 0;
}
