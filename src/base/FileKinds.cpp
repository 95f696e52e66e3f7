/*
 * Decides by extension which files are audio, comparing it without regard to letter case with a
 * list of tagged kinds and a list of played-only kinds. isPlayable accepts either list,
 * isLibraryKind only the tagged one; the dialog filter text is a separate literal.
 */
#include "base/FileKinds.h"

#include <strings.h>

#include <string>

namespace filekinds {
namespace {

// Tagged audio: played and stored in the library.
const char* const kTaggedAudio[] = {"mp3", "wma", "ogg", "oga", "opus", "flac", "m4a", "m4b", "mp4",
                                    "aac", "ape", "wv",  "wav", "aif",  "aiff", "aifc"};
// Played only.
const char* const kUntaggedAudio[] = {"mid", "mod", "it", "xm", "s3m"};

bool inList(std::string_view extension, const char* const* first, const char* const* last) {
  // No entry is longer than four letters, so an empty or long extension is refused before it is
  // copied.
  if (extension.empty() || extension.size() > 8) return false;
  // strcasecmp needs a NUL-terminated string, which a string_view does not promise.
  const std::string text(extension);
  for (const char* const* kind = first; kind != last; ++kind) {
    if (strcasecmp(text.c_str(), *kind) == 0) return true;
  }
  return false;
}

}  // namespace

bool isLibraryKind(std::string_view extension) {
  return inList(extension, std::begin(kTaggedAudio), std::end(kTaggedAudio));
}

bool isPlayable(std::string_view extension) {
  return isLibraryKind(extension) || inList(extension, std::begin(kUntaggedAudio), std::end(kUntaggedAudio));
}

const char* dialogFilters() {
  return "All Files (*.mp3,*.wma,*.ogg,*.oga,*.opus,*.flac,*.m4a,*.m4b,*.mp4,*.aac,*.ape,*.wv,*.wav,*.aif,*.aiff,"
         "*.aifc,*.cue,*.m3u,*.mid,*.mod,*.it,*.xm,*.s3m)\n"
         "Audio Files (*.mp3,*.wma,*.ogg,*.oga,*.opus,*.flac,*.m4a,*.m4b,*.mp4,*.aac,*.ape,*.wv,*.wav,*.aif,*.aiff,"
         "*.aifc)\n"
         "Cue Sheets (*.cue)\n"
         "Music Modules (*.mid,*.mod,*.it,*.xm,*.s3m)\n"
         "Playlists (*.m3u)";
}

}  // namespace filekinds
