#pragma once
// MD5 message digest as RFC 1321 defines it. Plain value type: no global
// state, so any thread may use its own instance.

#include <array>
#include <cstddef>
#include <cstdint>

class Md5 {
 public:
  using Digest = std::array<std::uint8_t, 16>;

  Md5();
  /// Absorbs `size` more bytes of the message.
  void update(const void* data, std::size_t size);
  /// Pads, appends the bit count and returns the digest. Call once.
  Digest finish();

 private:
  void transform(const std::uint8_t block[64]);

  std::uint32_t state[4];
  std::uint64_t byteCount = 0;
  std::uint8_t buffer[64];
};
