/*
 * Feeds FFmpeg from a file descriptor through read and seek callbacks that count bytes against
 * budgets. read() hands out no more than the current budget allows: left_ alone during playback,
 * or the smaller of left_ and searchLeft_ while a seek searches. Once the budget is spent it
 * reports the end of the file. foundAudio() refills left_ outside searches, beginSearch() and
 * endSearch() switch to and from the search budgets, and seek() refills the per-probe budget at
 * each new place.
 */
#include "audio/engine/decoders/FfmpegInput.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

// FFmpeg's own file reading uses the same size.
constexpr int kBufferBytes = 32768;

}  // namespace

FfmpegInput::~FfmpegInput() noexcept {
  if (fd_ >= 0) ::close(fd_);
}

OpenError FfmpegInput::open(const std::string& path) {
  // Non-blocking: a named pipe would otherwise hold the thread until a writer comes.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    // Errors meaning the path cannot be reached or read map to FileNotFound; any other open
    // failure counts as Format.
    return errno == ENOENT || errno == EACCES || errno == ENOTDIR || errno == ELOOP ? OpenError::FileNotFound
                                                                                    : OpenError::Format;
  }
  struct stat info {};
  // A pipe, directory or device is refused here; fd_ stays open until the destructor closes it.
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return OpenError::FileNotFound;
  size_ = static_cast<std::int64_t>(info.st_size);
  io_ = AvIoContext(kBufferBytes, this, &FfmpegInput::read, &FfmpegInput::seek);
  return io_ ? OpenError::None : OpenError::Memory;
}

void FfmpegInput::foundAudio() {
  // Inside a search, decoded frames do not refill the budget; endSearch() resets it instead.
  if (!searching_) left_ = kMaxBytesWithoutAudio;
}

void FfmpegInput::beginSearch() {
  searching_ = true;
  searchLeft_ = kMaxBytesPerSearch;
  left_ = kMaxBytesPerProbe;
}

void FfmpegInput::endSearch() {
  searching_ = false;
  left_ = kMaxBytesWithoutAudio;
}

int FfmpegInput::read(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<FfmpegInput*>(opaque);
  // Example: while searching with left_ at 1 MiB and searchLeft_ at 300 KiB, at most 300 KiB more
  // is read.
  const std::int64_t left = self->searching_ ? std::min(self->left_, self->searchLeft_) : self->left_;
  if (left <= 0) return AVERROR_EOF;
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size, left));
  ssize_t got;
  do {
    got = ::read(self->fd_, buffer, wanted);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  if (got == 0) return AVERROR_EOF;
  self->left_ -= got;
  // This also counts down outside searches, but beginSearch() sets it afresh before it is read
  // again.
  self->searchLeft_ -= got;
  return static_cast<int>(got);
}

std::int64_t FfmpegInput::seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<FfmpegInput*>(opaque);
  // Asked for at every step of some demuxers' chunk walks: no system call.
  if (whence == AVSEEK_SIZE) return self->size_;
  // AVSEEK_FORCE is a flag, not a whence value, so it is masked off before lseek.
  const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  if (at < 0) return AVERROR(errno);
  if (self->searching_) self->left_ = kMaxBytesPerProbe;  // the search looks at another place
  return static_cast<std::int64_t>(at);
}

}  // namespace engine
