#include "FileReplacing.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;
// Names tried for the new file before giving up.
constexpr int kMaxTemporaryNames = 100;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write at `path` lands in: `path` itself, or the end of its chain
// of symbolic links (which may not exist yet). Empty for a loop.
std::string linkTarget(const std::string& path) {
  std::string target = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return target;  // not a link
    const std::string link(buffer, static_cast<size_t>(n));
    target = link[0] == '/' ? link : folderOf(target) + "/" + link;
  }
  errno = ELOOP;
  return {};
}

// Creates a new file beside `target` that no one else has: O_EXCL refuses a
// name that exists, a link planted under it included. -1 with errno set.
int createTemporary(const std::string& target, std::string& name) {
  for (int attempt = 0; attempt < kMaxTemporaryNames; ++attempt) {
    name = target + ".tmp" + (attempt ? std::to_string(attempt) : std::string());
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool writeAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Fills the new file: the text, the old file's permission bits (when there
// was one), flushed to disk and closed. Each step is checked; the descriptor
// is closed in every case.
bool fillTemporary(int fd, const std::string& text, const struct stat* old) {
  bool ok = writeAll(fd, text);
  if (ok && old) ok = fchmod(fd, old->st_mode & 07777) == 0;
  if (ok) ok = fsync(fd) == 0;
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!ok) errno = error;
  return ok && closed;
}

// Makes the rename itself durable. Some file systems refuse to flush a
// folder; the new file is in place by then, so that is not a failure.
void flushFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool fail(std::string* reason) {
  if (reason) *reason = std::error_code(errno, std::generic_category()).message();
  return false;
}

}  // namespace

bool writeFileReplacing(const std::string& path, const std::string& text, std::string* reason) {
  if (path.empty()) {
    errno = ENOENT;
    return fail(reason);
  }
  const std::string target = linkTarget(path);
  if (target.empty()) return fail(reason);
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return fail(reason);
  }
  if (exists && access(target.c_str(), W_OK) != 0) return fail(reason);
  std::string temporary;
  const int fd = createTemporary(target, temporary);
  if (fd < 0) return fail(reason);
  if (!fillTemporary(fd, text, exists ? &old : nullptr) || rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return fail(reason);
  }
  flushFolder(folderOf(target));
  return true;
}
