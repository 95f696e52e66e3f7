#include "HandOff.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool appendHandOff(const std::string& folder, const std::string& path) {
  const std::string file = folder + "/" + kHandOffFileName;
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string line = path + "\n";
  const ssize_t written = write(fd, line.data(), line.size());
  const bool closed = close(fd) == 0;
  return written == static_cast<ssize_t>(line.size()) && closed;
}

std::string takeHandOff(const std::string& folder) {
  const std::string taken = folder + "/" + kTakenHandOffFileName;
  if (access(taken.c_str(), R_OK) == 0) return taken;
  const std::string file = folder + "/" + kHandOffFileName;
  if (rename(file.c_str(), taken.c_str()) != 0) return {};
  return taken;
}
