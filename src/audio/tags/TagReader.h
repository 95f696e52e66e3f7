#pragma once
// The tag reader: turns an opened sound into TrackTags (kind, artist,
// title, genre, album, file name and folder) and makes the one-line display
// name the player and the playlist show.
//
// It reads tags only through the engine's Sound; it never opens files. The
// caller opens the sound (open-only is enough), passes it with the full path,
// and releases it afterwards.
//
// Threads: one object is created at start-up and is read-only afterwards; it
// is shared by the GUI thread and the library scanner's thread without a
// lock. Every operation works on its arguments and local values only.

#include "audio/tags/TagText.h"
#include "audio/tags/TrackTags.h"

#include "audio/engine/base/SoundType.h"

#include <fx.h>

#include <vector>

namespace engine {
class Sound;
}

class TagReader {
 public:
  /// Fills the tag name groups; the object never changes afterwards.
  TagReader();

  /// The tags of the file at `path` (full path) opened as `sound`: `type`
  /// ("MP3", "WMA", "OGG", "FLAC", "OPUS", "OGA" (FLAC in Ogg), "AAC" (in MP4
  /// or raw), "ALAC", "APE", "WV", "AIFF"; "?" with nothing else filled for
  /// any other kind (WAV, modules, MIDI) or a null sound), `artist`, `title` (the file name without its
  /// extension when the tags give none), `genre`, `album`, `filename` and
  /// `path`.
  TrackTags readTrackInfo(const FX::FXString& path, const engine::Sound* sound) const;

  /// Makes `track.title` the text to display: "artist - title" for a known
  /// kind with both set; for kind "?" the sound's name when it differs from
  /// the file name, otherwise the file name without its extension.
  void applyDisplayName(const FX::FXString& path, const engine::Sound* sound,
                        TrackTags& track) const;

  /// The display name of the file at `path` opened as `sound`.
  FX::FXString displayTitle(const FX::FXString& path, const engine::Sound* sound) const;

  /// ID3v1 genre name of `number` (0 to 147); "" outside that range.
  static FX::FXString genreName(int number) { return id3GenreName(number); }

 private:
  /// Tag names per field, tried in order: the first non-empty text wins.
  struct TagNameGroup {
    std::vector<FX::FXString> artist, title, genre, album;
    bool anyCase = false;  // Vorbis comment names are matched without regard to case
  };

  const TagNameGroup* groupFor(engine::SoundType type) const;
  void readTagGroup(const TagNameGroup& group, const engine::Sound& sound, TrackTags& track) const;
  FX::FXString readFirstTag(const std::vector<FX::FXString>& names, bool anyCase,
                            const engine::Sound& sound) const;

  TagNameGroup vorbisNames;
  TagNameGroup asfNames;
  TagNameGroup id3Names;  // also raw AAC and AIFF's ID3 chunk
  TagNameGroup mp4Names;
  TagNameGroup apeNames;  // Monkey's Audio and WavPack
  TagNameGroup waveNames;  // WAVE: ID3v2 chunk, then LIST INFO
};
