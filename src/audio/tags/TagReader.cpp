/*
 * Turns a sound's tag records into the fields of a TrackTags and into a display line.
 * readTrackInfo picks the kind's name group with groupFor. readTagGroup then fills each field
 * through readFirstTag, which tries the group's names in order and converts hits with textOf. ID3
 * and WAVE genres then go through decodeGenre. displayTitle runs readTrackInfo only for kinds that
 * have a group, then applyDisplayName builds the title.
 */
#include "audio/tags/TagReader.h"

#include "audio/engine/Engine.h"
#include "audio/tags/TagText.h"

#include <string>
#include <string_view>

using FX::FXString;

namespace {

// Text to display of a tag record by its encoding; other data types count as absent.
FXString textOf(const engine::TagRecord& tag) {
  // Binary, Integer and any unlisted type give an empty string, which readFirstTag treats like a
  // missing tag.
  const std::string_view data(tag.data);
  switch (tag.type) {
    case engine::TagDataType::Text8: return fromText8(data);
    case engine::TagDataType::Utf16: return fromUtf16(data);
    case engine::TagDataType::Utf16BE: return fromUtf16BigEndian(data);
    case engine::TagDataType::Utf8: return fromUtf8(data);
    default: return FXString();
  }
}

engine::SoundType soundType(const engine::Sound* sound) {
  engine::SoundType type = engine::SoundType::Unknown;
  // A null sound or a failed query gives Unknown, for which typeText yields "?" and groupFor null;
  // readTrackInfo relies on that before it dereferences the sound.
  if (!sound || sound->getType(type) != engine::Result::Ok) return engine::SoundType::Unknown;
  return type;
}

// The kind as the library stores it; "?" for kinds without tags of their own.
FXString typeText(engine::SoundType type) {
  switch (type) {
    case engine::SoundType::Asf: return "WMA";
    case engine::SoundType::Flac: return "FLAC";
    case engine::SoundType::Mpeg: return "MP3";
    case engine::SoundType::OggVorbis: return "OGG";
    case engine::SoundType::Opus: return "OPUS";
    case engine::SoundType::OggFlac: return "OGA";
    case engine::SoundType::Mp4Aac:
    case engine::SoundType::Aac: return "AAC";
    case engine::SoundType::Mp4Alac: return "ALAC";
    case engine::SoundType::Ape: return "APE";
    case engine::SoundType::WavPack: return "WV";
    case engine::SoundType::Aiff: return "AIFF";
    case engine::SoundType::Wav: return "WAV";
    default: return "?";
  }
}

// The first tag whose name matches `name` regardless of case.
bool findTagAnyCase(const engine::Sound& sound, const FXString& name, engine::TagRecord& tag) {
  int count = 0;
  if (sound.getNumTags(count) != engine::Result::Ok) return false;
  // Every tag is fetched by index and compared; only a true result means `tag` holds the match.
  for (int i = 0; i < count; ++i) {
    if (sound.getTag(nullptr, i, tag) == engine::Result::Ok &&
        FX::comparecase(FXString(tag.name.c_str()), name) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

TagReader::TagReader() {
  // anyCase is set for the Vorbis and APEv2 groups, so their names go through findTagAnyCase; the
  // other groups are looked up by exact name.
  vorbisNames = {{"Artist"}, {"Title"}, {"Genre"}, {"Album"}, true};
  asfNames = {{"AUTHOR", "WM/AlbumArtist"}, {"TITLE"}, {"WM/Genre"}, {"WM/AlbumTitle"}, false};
  id3Names = {{"TPE1", "ARTIST"}, {"TIT2", "TITLE"}, {"TCON", "GENRE"}, {"TALB", "ALBUM"}, false};
  // The prefix is a separate literal so that its hex escape ends there; in "\xA9alb" the a would
  // be taken into the escape.
  mp4Names = {{"\xC2\xA9" "ART", "aART"}, {"\xC2\xA9" "nam"}, {"\xC2\xA9" "gen"}, {"\xC2\xA9" "alb"}, false};
  apeNames = {{"Artist"}, {"Title"}, {"Genre"}, {"Album"}, true};
  // A WAVE file's ID3v2 chunk first, then its LIST INFO fields.
  waveNames = {{"TPE1", "IART"}, {"TIT2", "INAM"}, {"TCON", "IGNR"}, {"TALB", "IPRD"}, false};
}

const TagReader::TagNameGroup* TagReader::groupFor(engine::SoundType type) const {
  switch (type) {
    case engine::SoundType::Mpeg:
    case engine::SoundType::Aac:
    case engine::SoundType::Aiff: return &id3Names;
    case engine::SoundType::Asf: return &asfNames;
    case engine::SoundType::OggVorbis:
    case engine::SoundType::Flac:
    case engine::SoundType::Opus:
    case engine::SoundType::OggFlac: return &vorbisNames;
    case engine::SoundType::Mp4Aac:
    case engine::SoundType::Mp4Alac: return &mp4Names;
    case engine::SoundType::Ape:
    case engine::SoundType::WavPack: return &apeNames;
    case engine::SoundType::Wav: return &waveNames;
    default: return nullptr;
  }
}

TrackTags TagReader::readTrackInfo(const FXString& path, const engine::Sound* sound) const {
  TrackTags track;
  const engine::SoundType type = soundType(sound);
  track.type = typeText(type);
  const TagNameGroup* group = groupFor(type);
  // Without a group only `type` is set. A group implies a sound whose type was read, so *sound is
  // not null below.
  if (!group) return track;
  readTagGroup(*group, *sound, track);
  // ID3's "(17)" and "17" name genres by number.
  if ((group == &id3Names || group == &waveNames) && !track.genre.empty()) track.genre = decodeGenre(track.genre);
  if (track.title.empty()) track.title = FX::FXPath::title(path);
  track.filename = FX::FXPath::name(path);
  track.path = FX::FXPath::directory(path);
  return track;
}

void TagReader::readTagGroup(const TagNameGroup& group, const engine::Sound& sound,
                             TrackTags& track) const {
  int count = 0;
  // A failed count or a sound without tags leaves all four fields empty.
  if (sound.getNumTags(count) != engine::Result::Ok || count == 0) return;
  track.artist = readFirstTag(group.artist, group.anyCase, sound);
  track.title = readFirstTag(group.title, group.anyCase, sound);
  track.album = readFirstTag(group.album, group.anyCase, sound);
  track.genre = readFirstTag(group.genre, group.anyCase, sound);
}

// An 8-bit tag that holds only blanks ends the search with an empty result,
// while a converted one (trimmed by its conversion) lets the next name be tried.
FXString TagReader::readFirstTag(const std::vector<FXString>& names, bool anyCase,
                                 const engine::Sound& sound) const {
  FXString value;
  for (const FXString& name : names) {
    engine::TagRecord tag;
    // For id3Names' artist, TPE1 is tried first, and the ID3v1 ARTIST field only when TPE1 is
    // missing or gives empty text.
    const bool found = anyCase ? findTagAnyCase(sound, name, tag)
                               : sound.getTag(name.text(), 0, tag) == engine::Result::Ok;
    value = found ? textOf(tag) : FXString();
    if (!value.empty()) break;
  }
  return value.trim();
}

void TagReader::applyDisplayName(const FXString& path, const engine::Sound* sound,
                                 TrackTags& track) const {
  // Every kind with a group has a type other than "?", and its title has already fallen back to
  // the path when the tags gave none; here it is only prefixed with the artist, and left alone
  // when either is empty.
  if (track.type != "?") {
    if (!track.artist.empty() && !track.title.empty()) track.title = track.artist + " - " + track.title;
    return;
  }
  std::string soundName;
  FXString name;
  // A sound name that merely repeats the file name, extension included, gives way to the title
  // from the path.
  if (sound && sound->getName(soundName) == engine::Result::Ok) name = FXString(soundName.c_str());
  name.trim();
  track.title = (!name.empty() && name != FX::FXPath::name(path)) ? name : FX::FXPath::title(path);
}

FXString TagReader::displayTitle(const FXString& path, const engine::Sound* sound) const {
  TrackTags track;
  if (groupFor(soundType(sound))) {
    track = readTrackInfo(path, sound);
  } else {
    track.type = "?";
  }
  applyDisplayName(path, sound, track);
  return track.title;
}
