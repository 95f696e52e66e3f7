#pragma once
// Kinds of audio file the engine recognises from a file's content.

namespace engine {

enum class SoundType {
  Unknown,
  Mpeg,       // MP3 (MPEG-1/2 layer III, with or without ID3 tags)
  Asf,        // WMA in an ASF container
  OggVorbis,
  Flac,
  Wav,
  Midi,
  Mod,
  S3m,
  Xm,
  It,
};

}  // namespace engine
