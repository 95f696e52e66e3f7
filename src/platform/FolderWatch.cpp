#include "platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

bool FolderWatch::watch(const std::string& folder) {
  if (fd_ >= 0) close(fd_);
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  // A file written and closed, or moved in whole: never one still being written.
  const std::uint32_t events = IN_CLOSE_WRITE | IN_MOVED_TO;
  if (inotify_add_watch(fd_, folder.c_str(), events) < 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool FolderWatch::drain() {
  if (fd_ < 0) return false;
  bool any = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return any;  // EAGAIN: nothing more waits
  }
}
