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
  Opus,       // Opus in Ogg (.opus, .ogg)
  OggFlac,    // FLAC in Ogg (.oga)
  Mp4Aac,     // AAC in an MP4/M4A container
  Mp4Alac,    // Apple Lossless in an MP4/M4A container
  Aac,        // raw AAC in ADTS frames (.aac)
  Ape,        // Monkey's Audio
  WavPack,
  Aiff,       // AIFF and AIFF-C
};

}  // namespace engine
