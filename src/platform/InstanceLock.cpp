/*
 * Holds the single-instance lock as an flock on a file in the runtime folder, or in /tmp named by
 * user id. acquire tries once without waiting, and the destructor's close releases the lock.
 */
#include "InstanceLock.h"

#include "DataPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::string InstanceLock::lockPath() {
  const std::string runtime = runtimeFolder();
  if (!runtime.empty()) return runtime + "/BriselMP3PlayerMutexa.lock";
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
  // With LOCK_NB a lock held elsewhere gives EWOULDBLOCK, reported as HeldByOther; any other error
  // is Failed.
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(handle);
    return error == EWOULDBLOCK ? State::HeldByOther : State::Failed;
  }
  fd = handle;
  return State::Acquired;
}
