#pragma once
// One audio file opened for playback: its sound, the channel it plays on,
// and what playback knows about it. Playback owns three: the loaded or
// playing track, the previous track while it fades out, and the entry queued
// to follow. GUI thread only.

#include "audio/engine/Engine.h"

#include <cstdint>
#include <string>

struct TrackStream {
  engine::SoundHandle sound;          // empty when no file is open
  engine::Channel channel;            // null until started after the open
  engine::SoundType soundType = engine::SoundType::Unknown;
  std::uint32_t lengthMs = 0;
  std::int16_t bitrateKbps = 0;       // 0 when not estimated

  /// Sound and channel set, the channel playing and not paused. A failed
  /// query counts as not playing, respectively not paused.
  bool isPlaying() const;
  /// Channel volume = percent / 100; the result is not looked at.
  void setVolume(int percent) const;
  /// The sound's type, or Unknown when it cannot be read.
  void readType();
  /// The bitrate of the file at `path`: rate x channels x bits for WAV and
  /// AIFF; for modules and MIDI the file size over the length, rounded, at
  /// least 1; otherwise estimateBitrateKbps(). 0 for an unknown type, an
  /// unknown length or an unreadable file.
  void computeBitrate(const char* path);
  /// Stops the channel, frees the sound, forgets both and the type; the
  /// length and bitrate stay.
  void release();
  /// Takes the other stream's sound, channel and length (releasing a sound
  /// this stream still held). The handles belong
  /// to this stream alone from then on: a release of the other (a missing
  /// next file, a stop) cannot stop this one's sound or free it twice.
  void takeOver(TrackStream& other);
};

/// The engine's open mode for a track at `path`: exact timing for every
/// file but MIDI.
std::uint32_t trackOpenMode(const std::string& path);

/// Estimated bitrate in kbit/s from the file size and the length: rounded to
/// the nearest integer (halves away from zero), kept to 16 bits, then rounded
/// towards zero to a multiple of 8. A length of 0 gives 0.
int estimateBitrateKbps(long long fileSizeBytes, std::uint32_t lengthMs);
