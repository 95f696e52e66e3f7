// The skin's resources: what load() makes for the player's windows, created
// on the display, and freed by the skin alone (a sanitizer build reports a
// leak or a second free).

#include "widgets/Skin.h"

#include "GuiHarness.h"
#include "images/SkinImages.h"

#include <gtest/gtest.h>

using namespace FX;
using gui_harness::app;

TEST(Skin, LoadsThePlayersFontsImagesAndIcon) {
  Skin skin;
  skin.load(&app());
  skin.create();

  const struct {
    const FXFont* font;
    FXuint tenthsOfPoints;
    FXuint weight;
    FXuint slant;
  } fonts[] = {
      {skin.normalFont, 100, FXFont::Normal, FXFont::Straight},
      {skin.titleFont, 100, FXFont::Bold, FXFont::Italic},
      {skin.infoFont, 110, FXFont::Normal, FXFont::Straight},
  };
  for (const auto& expected : fonts) {
    SCOPED_TRACE(expected.tenthsOfPoints);
    ASSERT_NE(expected.font, nullptr);
    EXPECT_STREQ(expected.font->getName().text(), "serif");
    EXPECT_EQ(expected.font->getSize(), expected.tenthsOfPoints);
    EXPECT_EQ(expected.font->getWeight(), expected.weight);
    EXPECT_EQ(expected.font->getSlant(), expected.slant);
    EXPECT_NE(expected.font->id(), 0u);
  }
  // The playlist's rows keep the toolkit's normal font, now able to hand
  // other scripts to other faces.
  ASSERT_NE(skin.listFont, nullptr);
  EXPECT_EQ(skin.listFont->getFont(), app().getNormalFont()->getFont());
  EXPECT_EQ(skin.listFont->getActualName(), app().getNormalFont()->getActualName());
  EXPECT_NE(skin.listFont->id(), 0u);
  for (const FXIcon* image : skin.images) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), skinImageSize);
    EXPECT_NE(image->id(), 0u);
  }
  EXPECT_EQ(skin.appIcon->getWidth(), appIconSize);
  EXPECT_NE(skin.appIcon->id(), 0u);
  EXPECT_EQ(skin.gradient->getWidth(), 100);
  EXPECT_EQ(skin.gradient->getHeight(), 40);
  EXPECT_NE(skin.gradient->id(), 0u);
}
