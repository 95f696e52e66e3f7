#pragma once
// Which installed face draws a text. The toolkit draws a text through one
// face, with no fallback per letter, so a text holding letters the font's
// face lacks must be drawn whole by another face. The face the font opened
// keeps every text it covers (Latin looks as it always did); for any other
// text the faces fontconfig ranks for the font's own request are tried in
// fontconfig's order of preference, and the first that has every letter of
// the text draws it. When no face has them all, the one with the most does.
//
// Plain fontconfig, no toolkit: tested without a display.
// Thread contract: one thread at a time per object (it caches fontconfig's
// ranking on first use).

#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class FontCoverage {
public:
  /// A face to draw a text with: a family, asked for in the font's own
  /// weight and slant when the face opened so has the letters (a family with
  /// one style has them all, the style made by fontconfig), otherwise in the
  /// weight and slant of the family's face that has them.
  struct Face {
    std::string family;  // empty: the font's own face
    bool ownStyle = true;
    int fcWeight = 0;    // fontconfig's scale, when not ownStyle
    int fcSlant = 0;
  };

  /// `primary`: the letters of the face the font opened (the set is shared,
  /// not copied). `family`, `fcWeight` and `fcSlant` (fontconfig's scales):
  /// the font's request, which ranks the other faces.
  FontCoverage(const FcCharSet* primary, std::string family, int fcWeight, int fcSlant);

  /// The face that should draw `utf8` (valid UTF-8; a byte that starts no
  /// character is skipped): the font's own (empty family) when it has every
  /// letter or no face has more of them. Control characters are never asked
  /// for: the toolkit draws none.
  Face faceFor(const std::string& utf8);

  /// The letters of `utf8` a face must have to draw it, each once.
  static std::vector<FcChar32> lettersOf(const std::string& utf8);
  /// How many of `letters` `charset` has.
  static std::size_t countCovered(const FcCharSet* charset, const std::vector<FcChar32>& letters);

private:
  struct CharSetRelease {
    void operator()(FcCharSet* set) const noexcept { FcCharSetDestroy(set); }
  };
  struct FontSetRelease {
    void operator()(FcFontSet* set) const noexcept { FcFontSetDestroy(set); }
  };
  struct PatternRelease {
    void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
  };
  using PatternHandle = std::unique_ptr<FcPattern, PatternRelease>;

  /// The request for `requestFamily` in the font's weight and slant, with
  /// fontconfig's defaults filled in.
  PatternHandle request(const std::string& requestFamily) const;
  /// fontconfig's faces for the font's request, best first; made on first need.
  const FcFontSet* ranking();
  /// The letters of the face that `family` in the font's own style opens;
  /// null when that opens another family.
  const FcCharSet* ownStyleLetters(const std::string& family);
  /// `face` as a choice: in the font's own style when that face has the
  /// `covered` letters as well.
  Face choiceOf(const FcPattern* face, std::size_t covered, const std::vector<FcChar32>& letters);

  std::unique_ptr<FcCharSet, CharSetRelease> primary;
  std::string family;
  int fcWeight;
  int fcSlant;
  std::unique_ptr<FcFontSet, FontSetRelease> ranked;
  std::map<std::string, PatternHandle> ownStyleFaces;  // by family; null: another family opens
};
