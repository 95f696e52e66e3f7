#include "HandOff.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool appendHandOff(const std::string& folder, const std::string& path) {
  return appendHandOff(folder, std::vector<std::string>{path});
}

bool appendHandOff(const std::string& folder, const std::vector<std::string>& paths) {
  const std::string file = folder + "/" + kHandOffFileName;
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string lines;
  for (const std::string& path : paths) lines += path + "\n";
  const ssize_t written = write(fd, lines.data(), lines.size());
  const bool closed = close(fd) == 0;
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
  if (rename(file.c_str(), taken.c_str()) != 0) return {};
  return taken;
}
