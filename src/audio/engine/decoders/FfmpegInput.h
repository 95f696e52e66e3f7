#pragma once
// What FFmpeg reads a sound file through: a regular file, read by our own
// callbacks so that the decoder can bound how much input it takes without
// finding audio. A damaged stretch (random bytes, or the zeros of an
// unfinished, preallocated download that runs on for gigabytes) is read only
// up to kMaxBytesWithoutAudio past the last audio found; then reading
// reports the end of the file and the track ends there, as a damaged file
// should, instead of feeding FFmpeg's parsers without end.
//
// One thread at a time: the decoder that owns it (FFmpeg calls the
// callbacks from inside that decoder's calls).

#include "audio/engine/decoders/Decoder.h"
#include "audio/engine/lib/AvIoContext.h"

#include <cstdint>
#include <string>

namespace engine {

class FfmpegInput {
 public:
  /// Far more than FFmpeg reads between two decoded frames of any stream
  /// the player decodes (FLAC frames are tens of kilobytes, and its parser
  /// looks a few frames ahead; MP3, Vorbis and WMA frames and WAV packets are
  /// a few kilobytes), and little enough that parsing a damaged stretch
  /// before giving up takes well under the half second that playback
  /// decodes ahead, so the audio before it plays on without a gap.
  static constexpr std::int64_t kMaxBytesWithoutAudio = 2 << 20;
  /// Until the first foundAudio(): the header, whose tags may hold cover
  /// pictures of several megabytes.
  static constexpr std::int64_t kMaxHeaderBytes = 64 << 20;
  /// A seek's search for its position (FFmpeg's bisection over the file)
  /// reads a little at many places: each place may take this much to find a
  /// frame (more than a frame's size), the whole search kMaxBytesPerSearch,
  /// so that a search over gigabytes of zeros ends at once, found or not.
  static constexpr std::int64_t kMaxBytesPerProbe = 1 << 20;
  static constexpr std::int64_t kMaxBytesPerSearch = 64 << 20;

  FfmpegInput() = default;
  ~FfmpegInput() noexcept;
  FfmpegInput(const FfmpegInput&) = delete;
  FfmpegInput& operator=(const FfmpegInput&) = delete;

  /// Opens `path` when it is a regular file (a named pipe is refused without
  /// blocking) and makes the reading context.
  OpenError open(const std::string& path);
  AVIOContext* io() const { return io_.get(); }

  /// Audio was found: the next kMaxBytesWithoutAudio bytes may be read.
  /// Also called where the search for audio starts (after the header).
  void foundAudio();
  /// Brackets av_seek_frame(): the search's budgets instead of the audio's,
  /// which starts afresh at endSearch().
  void beginSearch();
  void endSearch();

 private:
  static int read(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

  int fd_ = -1;
  std::int64_t size_ = 0;  // at open
  AvIoContext io_;
  std::int64_t left_ = kMaxHeaderBytes;  // bytes FFmpeg may read before the end is reported
  bool searching_ = false;
  std::int64_t searchLeft_ = 0;  // while searching: what the whole search may still read
};

}  // namespace engine
