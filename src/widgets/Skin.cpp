/*
 * Holds the skin's shared resources. load() allocates the fonts, icons and gradient image,
 * create() realizes them on the display, and the destructor deletes each.
 */
#include "widgets/Skin.h"

#include "base/Settings.h"
#include "images/SkinImages.h"

#include <initializer_list>

using namespace FX;

// The images array must have one slot per entry of the skin image table, so the loops in load()
// and create() stay in bounds.
static_assert(sizeof(Skin::images) / sizeof(Skin::images[0]) == skinImageCount);
// The settings' colours become the skin's as they are.
static_assert(rgbColor(1, 2, 3) == FXRGB(1, 2, 3) && rgbColor(255, 128, 0) == FXRGB(255, 128, 0));

Skin::~Skin() {
  delete normalFont;
  delete titleFont;
  delete infoFont;
  delete listFont;
  delete appIcon;
  delete gradient;
  // The pointers start null, so a skin whose load() never ran deletes nothing.
  for (FXIcon* image : images) delete image;
}

void Skin::load(FXApp* app) {
  normalFont = new ScriptFont(app, "serif", 10, FXFont::Normal, FXFont::Straight);
  titleFont = new ScriptFont(app, "serif", 10, FXFont::Bold, FXFont::Italic);
  infoFont = new ScriptFont(app, "serif", 11, FXFont::Normal, FXFont::Straight);
  FXFontDesc toolkitNormal;
  app->getNormalFont()->getFontDesc(toolkitNormal);
  // The list font copies the toolkit's normal font description, so it has the same face, size and
  // style.
  listFont = new ScriptFont(app, toolkitNormal);
  appIcon = new FXGIFIcon(app, appIconData.bytes);
  for (int i = 0; i < skinImageCount; ++i) {
    images[i] = new FXGIFIcon(app, skinImageData[i].bytes, 0, IMAGE_OPAQUE);
  }
  // IMAGE_OWNED with null data makes the image allocate its own 100 × 40 pixel buffer.
  gradient = new FXImage(app, nullptr, IMAGE_OWNED | IMAGE_SHMI, 100, 40);
}

void Skin::create() {
  // Requires load(): every pointer is dereferenced here.
  for (FXFont* font : {normalFont, titleFont, infoFont, listFont}) font->create();
  appIcon->create();
  for (FXIcon* image : images) image->create();
  gradient->create();
}
