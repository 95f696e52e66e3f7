#pragma once
// One Linux eventfd, non-blocking: readable while its counter is not zero.

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace engine {

class EventFd {
 public:
  EventFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~EventFd() noexcept {
    if (fd_ >= 0) close(fd_);
  }
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  /// Makes the descriptor readable. Never blocks: the counter cannot come
  /// near its limit, and a failed write leaves it readable anyway.
  void signal() const noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
  }
  /// Makes it unreadable until the next signal().
  void clear() const noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
  }

 private:
  int fd_;
};

}  // namespace engine
