#include "widgets/BriselFrames.h"

using namespace FX;

namespace {

// Fills the repainted area with the back colour, then repeats the image from
// the top-left corner every image width across and every image height down;
// the tiles at the right and bottom edges are cut by the frame's edge.
void paintTiles(FXDCWindow& dc, const FXEvent& event, FXColor backColor, FXImage* image,
                FXint width, FXint height) {
  dc.setForeground(backColor);
  dc.fillRectangle(event.rect.x, event.rect.y, event.rect.w, event.rect.h);
  // An image not yet created on the display cannot be drawn (the toolkit
  // would abort); the frame then shows its back colour until the next paint.
  if (!image || !image->id() || image->getWidth() <= 0 || image->getHeight() <= 0) return;
  for (FXint y = 0; y < height; y += image->getHeight()) {
    for (FXint x = 0; x < width; x += image->getWidth()) dc.drawImage(image, x, y);
  }
}

}  // namespace

FXDEFMAP(BriselHorizontalFrame) BriselHorizontalFrameMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, BriselHorizontalFrame::onPaint),
};

FXIMPLEMENT(BriselHorizontalFrame, FXHorizontalFrame, BriselHorizontalFrameMap,
            ARRAYNUMBER(BriselHorizontalFrameMap))

BriselHorizontalFrame::BriselHorizontalFrame(FXComposite* parent, FXImage* backImage,
                                             FXuint options, FXint padLeft, FXint padRight,
                                             FXint padTop, FXint padBottom, FXint hSpacing,
                                             FXint vSpacing)
    : FXHorizontalFrame(parent, options, 0, 0, 0, 0, padLeft, padRight, padTop, padBottom,
                        hSpacing, vSpacing),
      backImage(backImage) {}

long BriselHorizontalFrame::onPaint(FXObject*, FXSelector, void* ptr) {
  auto* event = static_cast<FXEvent*>(ptr);
  FXDCWindow dc(this, event);
  paintTiles(dc, *event, backColor, backImage, width, height);
  drawFrame(dc, 0, 0, width, height);
  return 1;
}

FXDEFMAP(BriselVerticalFrame) BriselVerticalFrameMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, BriselVerticalFrame::onPaint),
};

FXIMPLEMENT(BriselVerticalFrame, FXVerticalFrame, BriselVerticalFrameMap,
            ARRAYNUMBER(BriselVerticalFrameMap))

BriselVerticalFrame::BriselVerticalFrame(FXComposite* parent, FXImage* backImage, FXuint options,
                                         FXint padLeft, FXint padRight, FXint padTop,
                                         FXint padBottom, FXint hSpacing, FXint vSpacing)
    : FXVerticalFrame(parent, options, 0, 0, 0, 0, padLeft, padRight, padTop, padBottom, hSpacing,
                      vSpacing),
      backImage(backImage) {}

long BriselVerticalFrame::onPaint(FXObject*, FXSelector, void* ptr) {
  auto* event = static_cast<FXEvent*>(ptr);
  FXDCWindow dc(this, event);
  paintTiles(dc, *event, backColor, backImage, width, height);
  drawFrame(dc, 0, 0, width, height);
  return 1;
}
