#pragma once
// A font that draws every script: where its own face lacks letters of a text,
// it hands that text to another face of the same size, weight and slant (see
// FontCoverage for the choice). The toolkit draws and measures a text through
// one face, so whoever draws a text asks fontForText() which font to set on
// the DC and to measure with; Latin text keeps the font itself.
//
// Thread contract: GUI thread only, like every toolkit font.

#include "widgets/FontCoverage.h"

#include <fx.h>

#include <map>
#include <memory>
#include <string>

class ScriptFont : public FX::FXFont {
public:
  /// As FXFont's constructor of the same form (size in points).
  ScriptFont(FX::FXApp* app, const FX::FXString& face, FX::FXuint size, FX::FXuint weight = FX::FXFont::Normal,
             FX::FXuint slant = FX::FXFont::Straight);
  /// As FXFont's constructor from a description.
  ScriptFont(FX::FXApp* app, const FX::FXFontDesc& description);
  /// Frees the other faces too; the application must still be open.
  ~ScriptFont() override;

  void create() override;
  void detach() override;
  void destroy() override;

  /// This font when its face has every letter of `text` (or no face has
  /// more of them), otherwise the font of the face chosen for it, made and
  /// created on first use and kept as long as this font. Before create(),
  /// this font.
  FX::FXFont* faceFor(const FX::FXString& text);

  /// The letters of the face `font` opened; null before it is created.
  /// The toolkit on X11 opens every font through Xft.
  static const FcCharSet* lettersOfFace(const FX::FXFont* font);

private:
  FX::FXFont* otherFace(const FontCoverage::Face& face);

  std::unique_ptr<FontCoverage> coverage;                      // set while created
  std::map<std::string, std::unique_ptr<FX::FXFont>> others;  // by family and style
};

/// The font to draw and measure `text` with: a ScriptFont's choice, any other
/// font itself. GUI thread only.
FX::FXFont* fontForText(FX::FXFont* font, const FX::FXString& text);
