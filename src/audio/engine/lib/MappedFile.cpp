/*
 * Maps a regular file read-only with mmap and unmaps it on destruction.
 */
#include "audio/engine/lib/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

MappedFile::MappedFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    size_ = static_cast<std::size_t>(info.st_size);
    // An empty file is ok with no mapping, since mmap refuses a length of zero.
    if (size_ == 0) {
      ok_ = true;
    } else {
      void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const std::uint8_t*>(p);
        ok_ = true;
      }
    }
  }
  ::close(fd);
  if (!ok_) size_ = 0;
}

MappedFile::~MappedFile() noexcept {
  if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace engine
