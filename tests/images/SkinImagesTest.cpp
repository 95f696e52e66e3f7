#include "images/SkinImages.h"

#include "TestApp.h"

#include <gtest/gtest.h>
#include <fx.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using testing_support::testApp;

// Loads a skin image the way the player does, keeping the pixels readable.
std::unique_ptr<FXGIFIcon> loadSkin(int index) {
  return std::make_unique<FXGIFIcon>(&testApp(), skinImageData[index].bytes, 0,
                                     IMAGE_OPAQUE | IMAGE_KEEP);
}

double averageBrightness(const FXImage& image) {
  double sum = 0;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x) {
      const FXColor c = image.getPixel(x, y);
      sum += (FXREDVAL(c) + FXGREENVAL(c) + FXBLUEVAL(c)) / 3.0;
    }
  return sum / (image.getWidth() * image.getHeight());
}

// Draws `icon` over a red square and reads back what reached the screen.
std::unique_ptr<FXImage> drawOnRed(FXIcon& icon) {
  icon.create();
  auto canvas = std::make_unique<FXImage>(&testApp(), nullptr, IMAGE_KEEP | IMAGE_OWNED,
                                          icon.getWidth(), icon.getHeight());
  canvas->create();
  {
    FXDCWindow dc(canvas.get());
    dc.setForeground(FXRGB(255, 0, 0));
    dc.fillRectangle(0, 0, icon.getWidth(), icon.getHeight());
    dc.drawIcon(&icon, 0, 0);
  }
  canvas->restore();
  return canvas;
}

// The recorded size covers the whole file exactly when it ends on the trailer.
bool endsWithGifTrailer(const ImageData& gif) {
  return gif.size > 13 && gif.bytes[gif.size - 1] == 0x3B;
}

bool isRed(FXColor c) {
  return FXREDVAL(c) == 255 && FXGREENVAL(c) == 0 && FXBLUEVAL(c) == 0;
}

}  // namespace

TEST(SkinImages, EveryImageLoadsAtItsSize) {
  for (int i = 0; i < skinImageCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(endsWithGifTrailer(skinImageData[i]));
    auto icon = loadSkin(i);
    EXPECT_EQ(icon->getWidth(), skinImageSize);
    EXPECT_EQ(icon->getHeight(), skinImageSize);
    EXPECT_NE(icon->getData(), nullptr);
  }
  FXGIFIcon appIcon(&testApp(), appicon_gif);
  EXPECT_EQ(appIcon.getWidth(), appIconSize);
  EXPECT_EQ(appIcon.getHeight(), appIconSize);
  EXPECT_TRUE(endsWithGifTrailer(appIconData));
}

// The button table: each button's normal image and the image shown while
// the pointer is over it. The hover image must look lit up.
TEST(SkinImages, HoverImageIsBrighterThanItsNormalImage) {
  const std::vector<std::pair<int, int>> buttons = {
      {0, 11}, {1, 12}, {2, 13}, {3, 14}, {4, 15}, {5, 16}, {6, 17},
      {7, 18}, {8, 19}, {9, 20}, {10, 21}, {22, 23}, {24, 25}};
  for (const auto& [normal, hover] : buttons) {
    SCOPED_TRACE(normal);
    EXPECT_EQ(skinHoverIndex(normal), hover);
    EXPECT_GT(averageBrightness(*loadSkin(hover)), averageBrightness(*loadSkin(normal)) + 10);
  }
  EXPECT_EQ(skinHoverIndex(11), -1);
  EXPECT_EQ(skinHoverIndex(23), -1);
}

// A skin tile is drawn whole (IMAGE_OPAQUE), so black must be kept to the
// corners outside the rounded face: anywhere else it would look like a hole.
TEST(SkinImages, BlackOnlyOutsideTheRoundedFace) {
  const int last = skinImageSize - 1;
  for (int i = 0; i < skinImageCount; ++i) {
    SCOPED_TRACE(i);
    auto icon = loadSkin(i);
    for (int y = 0; y <= last; ++y)
      for (int x = 0; x <= last; ++x) {
        const int dx = std::min(x, last - x), dy = std::min(y, last - y);
        const bool corner = dx + dy < 3;
        if ((icon->getPixel(x, y) & FXRGB(255, 255, 255)) == 0) {
          EXPECT_TRUE(corner) << "black at " << x << "," << y;
        }
      }
    EXPECT_FALSE(isRed(drawOnRed(*icon)->getPixel(0, 0))) << "tile not drawn opaque";
  }
}

// Loaded with the default transparent colour, the icon's surround lets the
// background through while the disc and its symbol stay opaque.
TEST(AppIcon, SurroundIsTransparentAndDiscIsOpaque) {
  FXGIFIcon icon(&testApp(), appicon_gif);
  auto drawn = drawOnRed(icon);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {31, 0}, {0, 31}, {31, 31}})
    EXPECT_TRUE(isRed(drawn->getPixel(x, y))) << x << "," << y;
  int holes = 0;
  for (int y = 0; y < appIconSize; ++y)
    for (int x = 0; x < appIconSize; ++x)
      if ((x - 16) * (x - 16) + (y - 16) * (y - 16) <= 12 * 12 && isRed(drawn->getPixel(x, y)))
        ++holes;
  EXPECT_EQ(holes, 0);
}
