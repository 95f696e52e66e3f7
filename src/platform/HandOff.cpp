#include "HandOff.h"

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
