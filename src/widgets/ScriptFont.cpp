/*
 * Wraps FXFont with a FontCoverage built in create() from the opened Xft face's letters and the
 * font's family, weight and slant on fontconfig's scales. faceFor asks the coverage for a face.
 * For another family it builds a plain FXFont from this font's description, with the family and
 * possibly the weight and slant replaced, and caches it in others. detach and destroy drop the
 * coverage, so the next create() builds it anew.
 */
#include "widgets/ScriptFont.h"

#include <X11/Xft/Xft.h>

#include <cstdio>

using namespace FX;

namespace {

// The toolkit's weights are a tenth of OpenType's (Normal 40, Bold 70);
// 0 asks for no weight in particular.
int fontconfigWeight(FXuint weight) {
  // Example: Bold 70 becomes OpenType 700, which maps to FC_WEIGHT_BOLD.
  return weight == 0 ? FC_WEIGHT_REGULAR : FcWeightFromOpenType(static_cast<int>(weight) * 10);
}

int fontconfigSlant(FXuint slant) {
  switch (slant) {
    case FXFont::Italic:
    case FXFont::ReverseItalic:
      return FC_SLANT_ITALIC;
    case FXFont::Oblique:
    case FXFont::ReverseOblique:
      return FC_SLANT_OBLIQUE;
    default:
      return FC_SLANT_ROMAN;
  }
}

// The inverse of the two above, for a face asked for in its own style.
FXuint toolkitWeight(int fcWeight) { return static_cast<FXuint>(FcWeightToOpenType(fcWeight) / 10); }

// Every other fontconfig slant comes back straight; the reverse slants are never produced here.
FXuint toolkitSlant(int fcSlant) {
  if (fcSlant == FC_SLANT_ITALIC) return FXFont::Italic;
  if (fcSlant == FC_SLANT_OBLIQUE) return FXFont::Oblique;
  return FXFont::Straight;
}

}  // namespace

ScriptFont::ScriptFont(FXApp* app, const FXString& face, FXuint size, FXuint weight, FXuint slant)
    : FXFont(app, face, size, weight, slant) {}

ScriptFont::ScriptFont(FXApp* app, const FXFontDesc& description) : FXFont(app, description) {}

ScriptFont::~ScriptFont() = default;

void ScriptFont::create() {
  FXFont::create();
  // font is null when the face did not open; an existing coverage means create() already ran.
  if (font == nullptr || coverage) return;
  coverage = std::make_unique<FontCoverage>(lettersOfFace(this), getFamily().text(), fontconfigWeight(getWeight()),
                                            fontconfigSlant(getSlant()));
}

const FcCharSet* ScriptFont::lettersOfFace(const FXFont* any) {
  // The opened face is a protected member of every FXFont, reached here
  // through a pointer to the member as this class sees it.
  void* FXFont::*const opened = &ScriptFont::font;
  // The charset is the opened XftFont's own field, owned by that face.
  const auto* face = static_cast<const XftFont*>(any->*opened);
  return face != nullptr ? face->charset : nullptr;
}

void ScriptFont::detach() {
  // The other faces are detached with this one, so they stay in step with it.
  for (auto& other : others) other.second->detach();
  coverage.reset();
  FXFont::detach();
}

void ScriptFont::destroy() {
  // Clearing others deletes every other font before this one's own resources go.
  others.clear();
  coverage.reset();
  FXFont::destroy();
}

FXFont* ScriptFont::faceFor(const FXString& text) {
  if (!coverage) return this;
  const FontCoverage::Face face = coverage->faceFor(std::string(text.text(), text.length()));
  return face.family.empty() ? this : otherFace(face);
}

FXFont* ScriptFont::otherFace(const FontCoverage::Face& face) {
  // Own-style faces are keyed by family alone; others add weight and slant, e.g. "Sans/200/0", so
  // one family in two styles gets two fonts.
  const std::string key =
      face.ownStyle ? face.family : face.family + "/" + std::to_string(face.fcWeight) + "/" + std::to_string(face.fcSlant);
  std::unique_ptr<FXFont>& other = others[key];
  if (!other) {
    FXFontDesc description;
    getFontDesc(description);
    // A family longer than the description's face buffer is truncated.
    std::snprintf(description.face, sizeof(description.face), "%s", face.family.c_str());
    if (!face.ownStyle) {
      description.weight = static_cast<FXushort>(toolkitWeight(face.fcWeight));
      description.slant = static_cast<FXushort>(toolkitSlant(face.fcSlant));
    }
    other = std::make_unique<FXFont>(getApp(), description);
    // Created at once because the caller draws and measures with it right away.
    other->create();
  }
  return other.get();
}

FXFont* fontForText(FXFont* font, const FXString& text) {
  auto* scripts = dynamic_cast<ScriptFont*>(font);
  return scripts != nullptr ? scripts->faceFor(text) : font;
}
