#pragma once
// What the media-control interface tells peers about the player, as a plain
// value: a snapshot is taken from the player, compared with the one last
// announced, and the difference is what goes out as signals. Also the
// translations between the player's terms and the interface's (file URIs,
// track object paths, volume).
//
// Thread contract: plain values and pure functions; any thread.

#include <cstdint>
#include "base/TextUtils.h"

#include <string>
#include <vector>

/// The track loaded in the player.
struct MprisTrack {
  std::uint64_t entryId = 0;  // the playlist entry's id
  std::string path;
  std::int64_t lengthUs = 0;  // 0 when unknown
  std::string title;
  std::string artist;         // empty fields are left out of the metadata
  std::string album;
  std::string genre;

  bool operator==(const MprisTrack& other) const;
  bool operator!=(const MprisTrack& other) const { return !(*this == other); }
};

struct MprisState {
  std::string playbackStatus = "Stopped";  // "Playing", "Paused" or "Stopped"
  bool repeat = false;                     // LoopStatus "Playlist", else "None"
  bool shuffle = false;
  int volumePercent = 100;                 // the volume slider, 0 .. 100
  bool hasTrack = false;                   // a track is loaded: `track` is valid
  MprisTrack track;
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  std::int64_t positionUs = 0;             // never announced as a change
};

/// Names of the Player interface's properties whose values differ between
/// the two snapshots, in a fixed order. The position is not one of them:
/// peers learn of jumps from the Seeked signal.
std::vector<std::string> changedProperties(const MprisState& before, const MprisState& after);

/// Whether a jump of the position between the two snapshots goes out as a
/// Seeked signal: only within the same track in the same playback state (a
/// new track, or another state, is announced by itself).
bool jumpIsSeek(const MprisState& before, const MprisState& after);

/// The object path that names playlist entry `entryId` as a track.
std::string trackObjectPath(std::uint64_t entryId);

/// The local path of a "file://" URI ("file:///a%20b" or "file://localhost/a%20b"
/// gives "/a b"). False for another scheme, another host, a relative path, or
/// a malformed or NUL escape. The bytes are taken as they are (a file name
/// need not be UTF-8).
bool fileUriToPath(const std::string& uri, std::string& path);

/// Volume slider percent (0 .. 100) for an interface volume: below 0 is 0,
/// above 1 is 100, rounded to the nearest percent. False for NaN.
bool volumeToPercent(double volume, int& percent);

/// Where a relative seek by `offsetUs` from `positionUs` lands in a track of
/// `lengthUs`: before the start clamps to 0; past the end gives -1 (the
/// interface then moves to the next track). No overflow for any offset.
std::int64_t seekTarget(std::int64_t positionUs, std::int64_t lengthUs, std::int64_t offsetUs);
