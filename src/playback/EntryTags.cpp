#include "playback/EntryTags.h"

#include "audio/cue/CueSheet.h"
#include "playlist/CueEntries.h"

using namespace FX;

TrackTags entryTrackTags(const TagReader& tags, const FXString& path, const engine::Sound* sound) {
  cue::CueTrackSource source;
  std::string sheetPath;
  int number = 0;
  if (!cue::parseCueTrackLocation(path.text(), sheetPath, number) ||
      cue::resolveCueTrack(path.text(), source) != cue::CueResolve::Ok) {
    TrackTags track = tags.readTrackInfo(path, sound);
    tags.applyDisplayName(path, sound, track);
    return track;
  }
  // The sound's tags are the whole image's: its album and genre hold for
  // every track, its artist and title do not.
  TrackTags track = tags.readTrackInfo(source.imagePath.c_str(), sound);
  track.artist = source.performer.c_str();
  track.title = cueTrackLabel(source.performer, source.title, sheetPath, source.number);
  if (track.album.empty()) track.album = source.album.c_str();
  track.filename = FXPath::name(source.imagePath.c_str());
  track.path = FXPath::directory(source.imagePath.c_str());
  return track;
}
