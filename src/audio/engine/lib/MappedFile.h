#pragma once
// A whole file mapped read-only into memory (empty files map to nothing).

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class MappedFile {
 public:
  /// Maps `path`; check ok(). A missing or unreadable file, or anything but a
  /// regular file, is not ok(); a named pipe is refused without blocking.
  explicit MappedFile(const std::string& path);
  ~MappedFile() noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool ok_ = false;
};

}  // namespace engine
