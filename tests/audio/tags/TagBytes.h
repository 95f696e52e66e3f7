#pragma once
// Builders for hand-made ID3 tags, so each test shows the bytes it feeds in.

#include <cstdint>
#include <string>

namespace tagbytes {

inline std::string synchsafe(std::uint32_t n) {
  return {char((n >> 21) & 0x7f), char((n >> 14) & 0x7f), char((n >> 7) & 0x7f), char(n & 0x7f)};
}

inline std::string plain32(std::uint32_t n) {
  return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

/// "ID3", version, flags, synchsafe size of `body`, then `body`.
inline std::string tag(int major, unsigned char flags, const std::string& body) {
  return std::string("ID3") + char(major) + '\0' + char(flags) + synchsafe(std::uint32_t(body.size())) +
         body;
}

/// A v2.3 frame (plain size) with the given format flags.
inline std::string frame23(const std::string& id, const std::string& content, unsigned char format = 0) {
  return id + plain32(std::uint32_t(content.size())) + '\0' + char(format) + content;
}

/// A v2.4 frame (synchsafe size) with the given format flags.
inline std::string frame24(const std::string& id, const std::string& content, unsigned char format = 0) {
  return id + synchsafe(std::uint32_t(content.size())) + '\0' + char(format) + content;
}

/// A v2.2 frame: three-letter id, 24-bit size.
inline std::string frame22(const std::string& id, const std::string& content) {
  const auto n = std::uint32_t(content.size());
  return id + char(n >> 16) + char(n >> 8) + char(n) + content;
}

}  // namespace tagbytes
