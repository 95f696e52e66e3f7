#include "HandOff.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool appendHandOff(const std::string& folder, const std::string& path) {
  return appendHandOff(folder, std::vector<std::string>{path});
}

namespace {

// Opens the hand-off file for appending and locks it, making sure it is
// still the file at that name: a player that took it (renamed it) while
// this launch waited for the lock has it read already or about to be, and
// lines written into it now could be lost.
int openLockedForAppend(const std::string& file) {
  for (int tries = 0; tries < 100; ++tries) {
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat opened;
    struct stat named;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &opened) == 0 && stat(file.c_str(), &named) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

}  // namespace

bool appendHandOff(const std::string& folder, const std::vector<std::string>& paths) {
  const std::string file = folder + "/" + kHandOffFileName;
  const int fd = openLockedForAppend(file);
  if (fd < 0) return false;
  std::string lines;
  for (const std::string& path : paths) lines += path + "\n";
  const ssize_t written = write(fd, lines.data(), lines.size());
  const bool closed = close(fd) == 0;  // and unlocked
  return written == static_cast<ssize_t>(lines.size()) && closed;
}

bool requestRaise(const std::string& folder) {
  const std::string file = folder + "/" + kRaiseRequestFileName;
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return close(fd) == 0;
}

bool takeRaiseRequest(const std::string& folder) {
  const std::string file = folder + "/" + kRaiseRequestFileName;
  return unlink(file.c_str()) == 0;
}

std::string takeHandOff(const std::string& folder) {
  const std::string taken = folder + "/" + kTakenHandOffFileName;
  if (access(taken.c_str(), R_OK) == 0) return taken;
  const std::string file = folder + "/" + kHandOffFileName;
  // Taken under the writers' lock: a launch writing now finishes first, one
  // that comes later finds the file gone and writes a new one.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const bool renamed = flock(fd, LOCK_EX) == 0 && rename(file.c_str(), taken.c_str()) == 0;
  close(fd);
  return renamed ? taken : std::string();
}
