#pragma once
// Cue sheets: a whole-disc rip kept as one image file (FLAC, APE, WavPack,
// WAV) plus a sheet naming where each track lies in it. The sheet is an
// external ".cue" file or embedded in the image (a FLAC "CUESHEET" Vorbis
// comment or CUESHEET metadata block, an APEv2 "Cuesheet" item).
//
// Positions are CD frames ("sectors"): 1/75 s, as the sheet's mm:ss:ff.
// All text is UTF-8. Everything here is plain functions over values, with
// no shared state: any thread may call any of them. Reads of files are
// bounded (kMaxSheetBytes of sheet text, never more than a tag's declared
// size of an image).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cue {

/// CD frames per second.
constexpr std::int64_t kFramesPerSecond = 75;
/// Larger sheets are refused: real ones stay below a few tens of KiB.
constexpr std::size_t kMaxSheetBytes = std::size_t{1} << 20;
/// More tracks are refused; also the largest track number a location can
/// name (four digits).
constexpr int kMaxTracks = 9999;

/// One audio track of a sheet.
struct CueTrack {
  int number = 0;             // as written after TRACK; see parseCueSheet for repairs
  std::string title;          // "" when the sheet names none
  std::string performer;      // the disc's performer when the track names none
  std::int64_t index00 = -1;  // pregap start in CD frames (in the file it was given in), -1: none
  std::int64_t index01 = 0;   // the track's start in CD frames
  std::size_t file = 0;       // index into CueSheet::files of the file holding INDEX 01
  /// Its range in that file: [start, end) in CD frames; end 0 means "to the
  /// file's end". start == index01; end is the next track's INDEX 01 when
  /// that track is in the same file, else 0. So the next track's pregap
  /// (its INDEX 00 up to INDEX 01) is heard at the end of this one, as on a
  /// CD played straight through, and the ranges of a file's tracks
  /// together leave out nothing after the first INDEX 01.
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool hasGain = false;       // REM REPLAYGAIN_TRACK_GAIN was given
  double gainDb = 0;
  bool hasPeak = false;       // REM REPLAYGAIN_TRACK_PEAK was given
  double peak = 0;
};

/// A parsed sheet: disc facts, the files it names, its audio tracks in order.
struct CueSheet {
  std::string title;
  std::string performer;
  std::string genre;  // REM GENRE
  std::string date;   // REM DATE
  bool hasAlbumGain = false;  // REM REPLAYGAIN_ALBUM_GAIN
  double albumGainDb = 0;
  bool hasAlbumPeak = false;  // REM REPLAYGAIN_ALBUM_PEAK
  double albumPeak = 0;
  /// The FILE names as written (parseCueSheet), or as paths resolved by
  /// resolveCueFileName (readCueSheetFile, readEmbeddedCueSheet).
  std::vector<std::string> files;
  std::vector<CueTrack> tracks;  // AUDIO tracks only, in sheet order, numbers rising

  /// The track numbered `number`, or null.
  const CueTrack* track(int number) const;
};

/// Parses a sheet's bytes. Text is UTF-8 (a UTF-8 BOM is skipped); bytes
/// that are not UTF-8 are read as Windows-1252; a UTF-16 sheet with a BOM
/// is converted. Keywords in any case, values quoted or not, CRLF/LF/CR
/// line ends. A line that cannot be understood is passed over. A TRACK
/// whose number is missing or not above the previous one is numbered one
/// above the previous; non-AUDIO tracks take their number but are left out
/// of `tracks`; a track without INDEX 01, or whose range would be empty, is
/// left out. False ("not a cue sheet") when the input is larger than
/// kMaxSheetBytes, holds more than kMaxTracks tracks, or no usable audio
/// track; `sheet` is then unspecified.
bool parseCueSheet(const std::string& bytes, CueSheet& sheet);

/// The path of a sheet's FILE name: absolute names are kept; a relative
/// name (backslashes taken as folder separators) is taken from the folder
/// of `sheetPath`; a Windows drive path ("C:\rips\a.flac") keeps only its
/// file name, in the sheet's folder.
std::string resolveCueFileName(const std::string& sheetPath, const std::string& fileName);

/// Reads and parses the external sheet at `sheetPath` (at most
/// kMaxSheetBytes) and resolves its files (resolveCueFileName). False when
/// it cannot be read or is not a cue sheet.
bool readCueSheetFile(const std::string& sheetPath, CueSheet& sheet);

/// Finds the sheet embedded in the image at `imagePath`: for FLAC a
/// "CUESHEET" Vorbis comment, else its CUESHEET metadata block; for any
/// file an APEv2 item "Cuesheet" (any case) at its end (WavPack, APE). Every
/// track's file is the image itself (files == {imagePath}). False when
/// there is none, or it is not a cue sheet.
bool readEmbeddedCueSheet(const std::string& imagePath, CueSheet& sheet);

/// readCueSheetFile for a path ending in ".cue" (any case), otherwise
/// readEmbeddedCueSheet: the sheet a location's path part names.
bool readCueSheet(const std::string& sheetOrImagePath, CueSheet& sheet);

/// How one track is named as a single string, where a file path could be
/// kept: "<sheet path>#<number>" for an external sheet ("/m/Album.cue#3"),
/// "<image path>#<number>" for a sheet embedded in the image.
std::string cueTrackLocation(const std::string& sheetOrImagePath, int number);

/// Splits a location made by cueTrackLocation. Accepts only when the part
/// before the last '#' ends in ".cue" or an image extension (".flac",
/// ".ape", ".wv", ".wav"; any case) and the part after is 1 to 4 digits
/// naming a number from 1, so that ordinary paths holding '#' are not
/// misread. The outputs are changed only on success.
bool parseCueTrackLocation(const std::string& location, std::string& sheetOrImagePath, int& number);

/// One track, found from its location: what the engine needs to play it
/// (System::createStream with a SoundRange of startSectors and endSectors)
/// and what to show.
struct CueTrackSource {
  std::string imagePath;
  std::uint64_t startSectors = 0;
  std::uint64_t endSectors = 0;  // 0: to the image's end
  int number = 0;
  std::string title;
  std::string performer;
  std::string album;  // the sheet's TITLE
};

enum class CueResolve {
  Ok,
  NotALocation,   // parseCueTrackLocation refused it
  NoSheet,        // the sheet cannot be read or is not a cue sheet, or the image holds none
  NoSuchTrack,    // the sheet has no audio track of that number
  ImageMissing,   // the file the track is in does not exist
};

/// Finds track `number` of `sheet`, already read from `sheetOrImagePath`
/// (by readCueSheetFile for a ".cue" path, else by readEmbeddedCueSheet), as
/// resolveCueTrack does after its read: for one read of a sheet that serves
/// all its tracks. NoSuchTrack, ImageMissing or Ok; `source` is filled only
/// on Ok.
CueResolve findCueTrack(const CueSheet& sheet, const std::string& sheetOrImagePath, int number,
                        CueTrackSource& source);

/// Reads the sheet a location names (external or embedded) and finds its
/// track. For an external sheet whose FILE no longer exists, an image of the
/// same name with another extension (.flac .ape .wv .wav, the common case of
/// a rip encoded after its sheet was written) is taken instead.
/// `source` is filled only on Ok.
CueResolve resolveCueTrack(const std::string& location, CueTrackSource& source);

}  // namespace cue
