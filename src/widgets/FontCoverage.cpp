/*
 * Picks the face that draws a UTF-8 text. The text becomes its sorted, distinct, non-control code
 * points, which are counted against the opened face's letters. Only when that count falls short
 * are fontconfig's sorted faces for the font's request scanned for a strictly larger count,
 * stopping at full coverage. The sorted set is made once, on the first text that needs it. For
 * each family, the face it opens in the font's own style is also cached, and choiceOf uses it to
 * decide whether the winner can keep the font's weight and slant.
 */
#include "widgets/FontCoverage.h"

#include <algorithm>

namespace {

// C0 controls below 0x20, plus DEL and the C1 range 0x7F–0x9F: tab (0x09) and 0x85 are dropped,
// while no-break space (0xA0) is kept as a letter.
bool isControl(FcChar32 letter) { return letter < 0x20 || (letter >= 0x7F && letter < 0xA0); }

std::string familyOf(const FcPattern* face) {
  FcChar8* name = nullptr;
  // Only the first family name (index 0) is read; a pattern without one gives an empty string.
  if (FcPatternGetString(face, FC_FAMILY, 0, &name) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(name);
}

bool hasFamily(const FcPattern* face, const std::string& family) {
  FcChar8* name = nullptr;
  // Walks every family name the pattern lists, stopping at the first index fontconfig has no value
  // for.
  for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (family == reinterpret_cast<const char*>(name)) return true;
  }
  return false;
}

}  // namespace

// The const_cast is needed because FcCharSetCopy takes a non-const set; the reference it returns
// is released by CharSetRelease. A null set leaves primary null, which countCovered counts as
// covering nothing.
FontCoverage::FontCoverage(const FcCharSet* primarySet, std::string family, int fcWeight, int fcSlant)
    : primary(primarySet != nullptr ? FcCharSetCopy(const_cast<FcCharSet*>(primarySet)) : nullptr),
      family(std::move(family)),
      fcWeight(fcWeight),
      fcSlant(fcSlant) {}

std::vector<FcChar32> FontCoverage::lettersOf(const std::string& utf8) {
  std::vector<FcChar32> letters;
  const auto* bytes = reinterpret_cast<const FcChar8*>(utf8.data());
  int left = static_cast<int>(utf8.size());
  while (left > 0) {
    FcChar32 letter = 0;
    // FcUtf8ToUcs4 returns the bytes used, or a negative count for a bad sequence; a step of 1
    // then skips one byte so the loop always advances. Example: "a\xFFb" gives 'a', skips 0xFF,
    // then gives 'b'.
    const int used = FcUtf8ToUcs4(bytes, &letter, left);
    const int step = used > 0 ? used : 1;
    if (used > 0 && !isControl(letter)) letters.push_back(letter);
    bytes += step;
    left -= step;
  }
  // Sorted and deduplicated so every letter counts once: "abca" gives {a, b, c}, size 3, which is
  // what faceFor's full-coverage test compares against.
  std::sort(letters.begin(), letters.end());
  letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
  return letters;
}

std::size_t FontCoverage::countCovered(const FcCharSet* charset, const std::vector<FcChar32>& letters) {
  if (charset == nullptr) return 0;
  return static_cast<std::size_t>(std::count_if(letters.begin(), letters.end(), [charset](FcChar32 letter) {
    return FcCharSetHasChar(charset, letter) == FcTrue;
  }));
}

FontCoverage::Face FontCoverage::faceFor(const std::string& utf8) {
  const std::vector<FcChar32> letters = lettersOf(utf8);
  std::size_t bestCount = countCovered(primary.get(), letters);
  // Also taken for an empty or all-control text: 0 letters, 0 covered.
  if (bestCount == letters.size()) return {};
  Face best;
  const FcFontSet* faces = ranking();
  for (int i = 0; faces != nullptr && i < faces->nfont; ++i) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(faces->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
    const std::size_t covered = countCovered(charset, letters);
    // Strictly more only: a tie keeps the earlier, preferred face, and a face no better than the
    // opened one is never chosen. With the opened face at 3 of 5, a face with 3 is skipped and one
    // with 4 wins.
    if (covered <= bestCount) continue;
    bestCount = covered;
    best = choiceOf(faces->fonts[i], covered, letters);
    // No later face can beat full coverage.
    if (covered == letters.size()) break;
  }
  return best;
}

FontCoverage::Face FontCoverage::choiceOf(const FcPattern* face, std::size_t covered,
                                          const std::vector<FcChar32>& letters) {
  Face choice;
  choice.family = familyOf(face);
  // ownStyleLetters may be null, which counts 0; since covered is at least 1 here, that case falls
  // through to the face's own weight and slant.
  if (countCovered(ownStyleLetters(choice.family), letters) >= covered) return choice;
  choice.ownStyle = false;
  FcPatternGetInteger(face, FC_WEIGHT, 0, &choice.fcWeight);
  FcPatternGetInteger(face, FC_SLANT, 0, &choice.fcSlant);
  return choice;
}

FontCoverage::PatternHandle FontCoverage::request(const std::string& requestFamily) const {
  PatternHandle pattern(FcPatternCreate());
  if (!pattern) return pattern;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(requestFamily.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, fcWeight);
  FcPatternAddInteger(pattern.get(), FC_SLANT, fcSlant);
  // Config substitution before defaults, the order fontconfig expects before a sort or match.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

const FcFontSet* FontCoverage::ranking() {
  // Only a non-null set is kept; if FcFontSort gives none, the next call tries again.
  if (ranked) return ranked.get();
  const PatternHandle pattern = request(family);
  if (!pattern) return nullptr;
  FcResult result = FcResultNoMatch;
  // Untrimmed: a face that adds no letter to those ranked before it may
  // still be the only one with every letter of a text mixing scripts.
  ranked.reset(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
  return ranked.get();
}

const FcCharSet* FontCoverage::ownStyleLetters(const std::string& faceFamily) {
  auto found = ownStyleFaces.find(faceFamily);
  if (found == ownStyleFaces.end()) {
    const PatternHandle pattern = request(faceFamily);
    FcResult result = FcResultNoMatch;
    // If fontconfig falls back to another family for this request, the match is dropped and the
    // family counts as having no own-style letters.
    PatternHandle opened(pattern ? FcFontMatch(nullptr, pattern.get(), &result) : nullptr);
    if (opened && !hasFamily(opened.get(), faceFamily)) opened.reset();
    // Stored even when null, so each family is matched only once per object.
    found = ownStyleFaces.emplace(faceFamily, std::move(opened)).first;
  }
  FcCharSet* letters = nullptr;
  // The set belongs to the pattern held in ownStyleFaces, so it stays valid as long as this
  // object.
  if (!found->second || FcPatternGetCharSet(found->second.get(), FC_CHARSET, 0, &letters) != FcResultMatch) {
    return nullptr;
  }
  return letters;
}
