/*
 * Chooses how the engine opens a track, estimates bitrates, and implements TrackStream's queries,
 * volume, type, bitrate, release and hand-over on its sound and channel. computeBitrate reads
 * soundType and lengthMs, so readType must run first and the length must already be set, as the
 * loaded-entry code does.
 */
#include "playback/TrackStream.h"

#include "audio/cue/CueSheet.h"
#include "audio/engine/decoders/ContainerLength.h"

#include <cmath>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

std::uint32_t trackOpenMode(const std::string& path) {
  using namespace engine::mode;
  // The last dot or slash: when a slash comes last the name has no extension, so a dot in a folder
  // name never counts. Only ".mid", in any case, is MIDI; ".midi" is not.
  const std::size_t dot = path.find_last_of("./");
  const bool midi = dot != std::string::npos && path[dot] == '.' && strcasecmp(path.c_str() + dot, ".mid") == 0;
  if (midi) return LoopOff | TwoD | Software;
  return LoopOff | TwoD | Hardware | AccurateTime;
}

int estimateBitrateKbps(long long fileSizeBytes, std::uint32_t lengthMs) {
  if (lengthMs == 0) return 0;
  // Bytes over seconds, in kbit/s: 4,000,000 bytes over 250,000 ms gives 128.
  const double kbps = static_cast<double>(fileSizeBytes) / (lengthMs / 1000.0) / 1000.0 * 8.0;
  // Only the low 16 bits of the rounded value are kept.
  const auto rounded = static_cast<std::int16_t>(static_cast<long long>(std::round(kbps)) & 0xFFFF);
  // Integer division rounds towards zero: 131 becomes 128.
  return rounded / 8 * 8;
}

bool TrackStream::isPlaying() const {
  if (!sound || !channel) return false;
  bool playing = false;
  bool paused = false;
  channel.isPlaying(playing);
  channel.getPaused(paused);
  return playing && !paused;
}

void TrackStream::setVolume(int percent) const { channel.setVolume(percent / 100.0f); }

void TrackStream::readType() {
  if (!sound || sound->getType(soundType) != engine::Result::Ok) soundType = engine::SoundType::Unknown;
}

void TrackStream::computeBitrate(const char* entryPath) {
  using engine::SoundType;
  bitrateKbps = 0;
  // A cue track is part of its image: the image's rate is the track's, the
  // image's size over the image's whole length.
  std::string path = entryPath;
  std::int64_t fileMs = lengthMs;
  cue::CueTrackSource track;
  // For a cue track, the size and the length are the image's. The image's length is read with the
  // type of the opened track.
  if (cue::resolveCueTrack(path, track) == cue::CueResolve::Ok) {
    path = track.imagePath;
    fileMs = engine::exactContainerLength(path, soundType).ms();
  }
  struct stat st;
  if (soundType == SoundType::Unknown || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (soundType == SoundType::Wav || soundType == SoundType::Aiff) {
    // Uncompressed: what the format chunk says, not the size with its tags.
    const std::int64_t bits = engine::pcmBitsPerSecond(path, soundType);
    // A rate of 0 or less falls through to the size-based estimate below.
    if (bits > 0) {
      bitrateKbps = static_cast<std::int16_t>(std::min<std::int64_t>(bits / 1000, INT16_MAX));
      return;
    }
  }
  // A length of 0 or less, or one too big for the estimate's 32-bit argument, leaves the rate at
  // 0.
  if (fileMs <= 0 || fileMs > UINT32_MAX) return;
  const bool sequenced = soundType == SoundType::Midi || soundType == SoundType::Mod || soundType == SoundType::S3m ||
                         soundType == SoundType::Xm || soundType == SoundType::It;
  if (sequenced) {
    // Notes and samples, not a stream: a few kbit/s at most, so the steps of
    // 8 the others are shown in would make nearly every one 0.
    const long long kbps = (static_cast<long long>(st.st_size) * 8 + fileMs / 2) / fileMs;
    bitrateKbps = static_cast<std::int16_t>(std::min<long long>(std::max<long long>(kbps, 1), INT16_MAX));
    return;
  }
  bitrateKbps = static_cast<std::int16_t>(estimateBitrateKbps(st.st_size, static_cast<std::uint32_t>(fileMs)));
}

void TrackStream::release() {
  if (channel) channel.stop();
  sound.reset();
  channel = engine::Channel();
  soundType = engine::SoundType::Unknown;
}

void TrackStream::takeOver(TrackStream& other) {
  sound = std::move(other.sound);
  channel = std::exchange(other.channel, engine::Channel());
  // The type and bitrate are not taken; they keep this stream's values.
  lengthMs = other.lengthMs;
}
