/*
 * Maps left-button press and release to the toolkit slider's middle-button handlers and passes
 * wheel messages on to the target. After create() and after disable(), keepTakingButtons re-adds
 * the button masks on a disabled slider's X window.
 */
#include "widgets/MySlider.h"

#include <X11/Xlib.h>

using namespace FX;

FXDEFMAP(MySlider) MySliderMap[] = {
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXSlider::onMiddleBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXSlider::onMiddleBtnRelease),
    FXMAPFUNC(SEL_MOUSEWHEEL, 0, MySlider::onMouseWheel),
};

FXIMPLEMENT(MySlider, FXSlider, MySliderMap, ARRAYNUMBER(MySliderMap))

MySlider::MySlider(FXComposite* parent, FXObject* target, FXSelector selector, FXuint options,
                   FXint x, FXint y, FXint width, FXint height)
    : FXSlider(parent, target, selector, options, x, y, width, height, 0, 0, 0, 0) {}

long MySlider::onMouseWheel(FXObject*, FXSelector selector, void* ptr) {
  if (target) target->handle(this, selector, ptr);
  return 1;
}

void MySlider::create() {
  FXSlider::create();
  keepTakingButtons();
}

void MySlider::disable() {
  FXSlider::disable();
  keepTakingButtons();
}

void MySlider::keepTakingButtons() {
  // Nothing to do before the X window exists (id 0) or while enabled.
  if (!id() || isEnabled()) return;
  auto* display = static_cast<Display*>(getApp()->getDisplay());
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, id(), &attributes)) return;
  // Keeps every mask already selected and only adds press and release.
  XSelectInput(display, id(), attributes.your_event_mask | ButtonPressMask | ButtonReleaseMask);
}
