/*
 * Pure helpers behind the bus service: comparing track snapshots, naming which Player properties
 * differ between two states, telling a seek from a new track, building a track's object path,
 * turning a local file URI into a path, clamping a volume, and computing a relative seek's target.
 * None of them keeps state; each result depends only on its arguments.
 */
#include "mpris/MprisState.h"

#include "platform/UriList.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

bool MprisTrack::operator==(const MprisTrack& other) const {
  return std::tie(entryId, path, lengthUs, title, artist, album, genre) ==
         std::tie(other.entryId, other.path, other.lengthUs, other.title, other.artist, other.album, other.genre);
}

std::vector<std::string> changedProperties(const MprisState& before, const MprisState& after) {
  std::vector<std::string> names;
  const auto note = [&](bool differs, const char* name) {
    if (differs) names.emplace_back(name);
  };
  note(before.playbackStatus != after.playbackStatus, "PlaybackStatus");
  note(before.repeat != after.repeat, "LoopStatus");
  note(before.shuffle != after.shuffle, "Shuffle");
  note(before.volumePercent != after.volumePercent, "Volume");
  // When neither state has a track, leftover track fields are not compared.
  note(before.hasTrack != after.hasTrack || (after.hasTrack && before.track != after.track), "Metadata");
  note(before.canGoNext != after.canGoNext, "CanGoNext");
  note(before.canGoPrevious != after.canGoPrevious, "CanGoPrevious");
  note(before.canPlay != after.canPlay, "CanPlay");
  note(before.canPause != after.canPause, "CanPause");
  note(before.canSeek != after.canSeek, "CanSeek");
  return names;
}

// A Seeked signal only makes sense within one unchanged track and play state.
bool jumpIsSeek(const MprisState& before, const MprisState& after) {
  return before.hasTrack && after.hasTrack && before.track.entryId == after.track.entryId &&
         before.track.path == after.track.path && before.playbackStatus == after.playbackStatus;
}

std::string trackObjectPath(std::uint64_t entryId) {
  return "/org/tarnwick/Player/Track/" + std::to_string(entryId);
}

bool fileUriToPath(const std::string& uri, std::string& path) {
  static const std::string scheme = "file://";
  if (uri.size() < scheme.size() || uri.compare(0, scheme.size(), scheme) != 0) return false;
  std::string rest = uri.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  const std::string host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return false;
  // A query or fragment is no part of a local file's name.
  rest = rest.substr(slash);
  if (rest.find_first_of("?#") != std::string::npos) return false;
  // Only an absolute path is accepted once decoded.
  return percentDecode(rest, path) && !path.empty() && path[0] == '/';
}

bool volumeToPercent(double volume, int& percent) {
  // NaN leaves `percent` untouched and is refused.
  if (std::isnan(volume)) return false;
  if (volume <= 0) {
    percent = 0;
  } else if (volume >= 1) {
    percent = 100;
  } else {
    // For example, 0.456 becomes 45.6, which rounds to 46.
    percent = static_cast<int>(std::lround(volume * 100));
  }
  return true;
}

std::int64_t seekTarget(std::int64_t positionUs, std::int64_t lengthUs, std::int64_t offsetUs) {
  // -1 means past the end. Comparing with the remaining length avoids overflowing the sum: from 5
  // s in a 10 s track, +6 s gives -1, and -7 s gives 0.
  if (offsetUs >= 0) return offsetUs > lengthUs - positionUs ? -1 : positionUs + offsetUs;
  return offsetUs < -positionUs ? 0 : positionUs + offsetUs;
}
