#include "InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string InstanceLock::lockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      access(runtime, W_OK) == 0) {
    return std::string(runtime) + "/BriselMP3PlayerMutexa.lock";
  }
  return "/tmp/BriselMP3PlayerMutexa-" + std::to_string(getuid()) + ".lock";
}

InstanceLock::~InstanceLock() {
  if (fd >= 0) close(fd);  // closing releases the lock
}

InstanceLock::State InstanceLock::acquire() {
  if (fd >= 0) return State::Acquired;
  const std::string path = lockPath();
  // O_CLOEXEC: programs we start (xdg-open) must not inherit the lock.
  const int handle = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (handle < 0) return State::Failed;
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(handle);
    return error == EWOULDBLOCK ? State::HeldByOther : State::Failed;
  }
  fd = handle;
  return State::Acquired;
}
