/*
 * Turns a cue sheet into playlist entries. readCueEntries reads the sheet through
 * cue::readCueSheet, keeps only the tracks that cue::findCueTrack resolves, and builds each entry
 * from the location, label and length helpers above it. find then looks an entry up by its track
 * number.
 */
#include "playlist/CueEntries.h"

#include "playlist/PlaylistText.h"

#include <algorithm>

using namespace FX;

bool isCueLocation(const FXString& path) {
  std::string sheetOrImage;
  int number = 0;
  // Only whether the location parses matters; the parsed path and number are thrown away.
  return cue::parseCueTrackLocation(path.text(), sheetOrImage, number);
}

bool mayHoldCueSheet(const FXString& path) {
  const FXString extension = fileExtension(path);
  return extension == "flac" || extension == "ape" || extension == "wv";
}

FXString cueTrackLabel(const std::string& performer, const std::string& title, const std::string& sheetOrImagePath,
                       int number) {
  if (title.empty()) return fileTitle(sheetOrImagePath.c_str()) + " #" + FXStringVal(number);
  if (performer.empty()) return title.c_str();
  return FXString((performer + " - " + title).c_str());
}

FXint cueTrackSeconds(const cue::CueTrack& track) {
  // A range whose end is at or before its start counts as unknown.
  if (track.end <= track.start) return -1;
  // The range in frames is divided down to whole seconds, dropping any fraction.
  return static_cast<FXint>((track.end - track.start) / cue::kFramesPerSecond);
}

const CueEntry* CueEntries::find(int number) const {
  const auto it =
      std::find_if(entries.begin(), entries.end(), [number](const CueEntry& entry) { return entry.number == number; });
  return it == entries.end() ? nullptr : &*it;
}

bool readCueEntries(const std::string& sheetOrImagePath, CueEntries& entries) {
  // Cleared first, so that a false return leaves `entries` empty.
  entries = CueEntries();
  cue::CueSheet sheet;
  if (!cue::readCueSheet(sheetOrImagePath, sheet)) return false;
  for (const cue::CueTrack& track : sheet.tracks) {
    cue::CueTrackSource source;
    // A track that does not resolve adds neither an entry nor an image.
    if (cue::findCueTrack(sheet, sheetOrImagePath, track.number, source) != cue::CueResolve::Ok) continue;
    CueEntry entry;
    entry.number = track.number;
    entry.location = cue::cueTrackLocation(sheetOrImagePath, track.number).c_str();
    entry.label = cueTrackLabel(track.performer, track.title, sheetOrImagePath, track.number);
    entry.length = cueTrackSeconds(track);
    entries.entries.push_back(entry);
    // A linear search keeps each image once, in the order of first use.
    if (std::find(entries.images.begin(), entries.images.end(), source.imagePath) == entries.images.end())
      entries.images.push_back(source.imagePath);
  }
  return true;
}
