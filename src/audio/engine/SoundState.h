#pragma once
// Everything behind one Sound handle: what the open found (type, tags,
// name), the decoder (made only when something needs decoding or a length)
// and the length. Shared by the handle, a playing voice and the open worker.

#include "audio/engine/decoders/Decoder.h"
#include "audio/engine/Engine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
namespace detail {

class SoundState {
 public:
  /// `range`: play only that part of the file (see SoundRange); the
  /// default, all zeros, is the whole file.
  SoundState(std::string path, std::uint32_t modeFlags, const SoundRange& range = SoundRange());

  /// Runs the open: recognise, read tags, and unless open-only make the
  /// decoder; with accurate time also measure. Ends in Ready or Error.
  /// Once, on the creating thread or the open worker.
  void open();
  void cancel() { cancelled_.store(true); }
  /// The handle was released or the system is closing.
  bool cancelled() const { return cancelled_.load(); }

  OpenState openState() const { return static_cast<OpenState>(state_.load(std::memory_order_acquire)); }
  Result failure() const { return static_cast<Result>(failure_.load(std::memory_order_acquire)); }

  // The following need openState() == Ready; any thread.
  SoundType type() const { return type_; }
  const std::vector<TagRecord>& tags() const { return tags_; }
  Result lengthMs(std::int64_t& ms);
  std::string name();

  /// The playback decoder, made on first use; the caller holds decoderMutex().
  /// Null when it cannot be made.
  Decoder* decoderLocked(Result& error);
  std::mutex& decoderMutex() { return mutex_; }
  /// Length if already known (no work), else -1.
  std::int64_t knownLengthMs() const { return lengthMs_.load(); }

 private:
  Result measure(bool accurate, std::int64_t& ms);
  Result countLength(std::int64_t& ms);  // decodes the whole file (or range) with a decoder of its own
  Result measureRange(bool accurate, std::int64_t& ms);
  Result checkRangeLocked();  // the range starts before the file's end; caller holds mutex_
  /// The file's decoder, wrapped in a RangeDecoder (at its start) for a range.
  std::unique_ptr<Decoder> makeDecoder(Result& error) const;
  bool ranged() const { return range_.startSectors != 0 || range_.endSectors != 0; }
  void finish(Result result);
  bool stallForTest();

  const std::string path_;
  const std::uint32_t mode_;
  const SoundRange range_;
  std::atomic<int> state_{static_cast<int>(OpenState::Loading)};
  std::atomic<int> failure_{0};
  std::atomic<bool> cancelled_{false};
  // Written by open() before state_ turns Ready, read-only afterwards.
  SoundType type_ = SoundType::Unknown;
  std::vector<TagRecord> tags_;
  std::string fileName_;

  std::mutex mutex_;                 // guards decoder_ and title_
  std::unique_ptr<Decoder> decoder_;
  bool titleRead_ = false;
  std::string title_;
  std::mutex lengthMutex_;           // serialises measuring
  std::atomic<std::int64_t> lengthMs_{-1};
};

/// Makes the decoder for a file of `type` (FFmpeg, libopenmpt or FluidSynth).
std::unique_ptr<Decoder> openDecoderFor(const std::string& path, SoundType type, Result& error);

}  // namespace detail
}  // namespace engine
