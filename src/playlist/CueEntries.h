#pragma once
// Cue sheet tracks as playlist entries. A whole-disc rip is listed, saved
// and played by its tracks; each entry's path is its track's location
// (cue::cueTrackLocation: "/m/Album.cue#3" for an external sheet,
// "/m/Album.flac#3" for a sheet embedded in the image). A path that
// cue::parseCueTrackLocation accepts is taken as a location everywhere,
// never as a file's name.
//
// Plain functions over values; any thread may call them.

#include "audio/cue/CueSheet.h"

#include <fx.h>

#include <string>
#include <vector>

/// True when `path` is a cue track's location.
bool isCueLocation(const FX::FXString& path);

/// True for the kinds of image that may hold a sheet of their own (".flac",
/// ".ape", ".wv", any case): those worth reading for one when added.
bool mayHoldCueSheet(const FX::FXString& path);

/// What the playlist shows for a cue track: "PERFORMER - TITLE", TITLE
/// alone without a performer, and without a title the file name of the
/// sheet (or image) without extension and the number: "Album #3".
FX::FXString cueTrackLabel(const std::string& performer, const std::string& title,
                           const std::string& sheetOrImagePath, int number);

/// The track's length in whole seconds from its range; -1 (unknown until
/// measured) when the range runs to the end of the image.
FX::FXint cueTrackSeconds(const cue::CueTrack& track);

/// One playlist entry a sheet gives.
struct CueEntry {
  int number = 0;         // the track's number in its sheet
  FX::FXString location;
  FX::FXString label;     // cueTrackLabel
  FX::FXint length = -1;  // cueTrackSeconds
};

/// Everything one read of a sheet gives the playlist.
struct CueEntries {
  std::vector<CueEntry> entries;    // its tracks whose image is there, in sheet order
  std::vector<std::string> images;  // the images they play from, each once

  /// The entry whose track number is `number`, or null.
  const CueEntry* find(int number) const;
};

/// Reads the sheet at `sheetOrImagePath` (an external ".cue" file, or an
/// image holding one: cue::readCueSheet) into `entries`. Tracks whose image
/// is missing are left out (so a sheet without its image gives none). False,
/// with `entries` empty, when there is no sheet.
bool readCueEntries(const std::string& sheetOrImagePath, CueEntries& entries);
