/*
 * Turns a playlist entry's path into an existence check or an opened stream. Both functions first
 * ask cue::resolveCueTrack whether the path is a cue track's location, then branch on the same
 * outcomes.
 */
#include "playlist/EntryOpen.h"

#include "audio/cue/CueSheet.h"

bool entryFileExists(const FX::FXString& path) {
  cue::CueTrackSource source;
  switch (cue::resolveCueTrack(path.text(), source)) {
    case cue::CueResolve::Ok:
      return true;
    case cue::CueResolve::NotALocation:
      return FX::FXStat::isFile(path);
    // Any other resolve outcome is a location whose track cannot be reached, so it counts as
    // absent; there is no fallback to a plain file check.
    default:
      return false;
  }
}

engine::Result openEntrySound(engine::System& system, const std::string& path, std::uint32_t flags,
                              engine::SoundHandle& sound) {
  cue::CueTrackSource source;
  switch (cue::resolveCueTrack(path, source)) {
    case cue::CueResolve::NotALocation:
      return system.createStream(path, flags, sound);
    case cue::CueResolve::Ok:
      // Passing the start and end sectors limits the stream to that one track of the image.
      return system.createStream(source.imagePath, flags, engine::SoundRange{source.startSectors, source.endSectors},
                                 sound);
    default:
      // Cleared so a failure result never comes with a handle left over from earlier.
      sound.reset();
      return engine::Result::FileNotFound;
  }
}
