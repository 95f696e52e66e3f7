#include "player/KeyReleaseDelay.h"

using namespace FX;

FXDEFMAP(KeyReleaseDelay) KeyReleaseDelayMap[] = {
    FXMAPFUNC(SEL_CHORE, KeyReleaseDelay::ID_DELIVER, KeyReleaseDelay::onDeliver),
};
FXIMPLEMENT(KeyReleaseDelay, FXObject, KeyReleaseDelayMap, ARRAYNUMBER(KeyReleaseDelayMap))

KeyReleaseDelay::~KeyReleaseDelay() {
  if (pending_) app_->removeChore(this, ID_DELIVER);
}

void KeyReleaseDelay::hold(const FXEvent& event) {
  if (pending_) {
    // The release held before goes first; it may close the window, and
    // this object with it, so the new one is then dropped with the window.
    app_->removeChore(this, ID_DELIVER);
    pending_ = false;
    FXEvent earlier = event_;
    event_ = event;
    pending_ = true;
    app_->addChore(this, ID_DELIVER);
    receiver_->onRealKeyRelease(earlier);
    return;
  }
  event_ = event;
  pending_ = true;
  app_->addChore(this, ID_DELIVER);
}

bool KeyReleaseDelay::dropRepeated(const FXEvent& press) {
  if (!pending_ || press.code != event_.code || press.time != event_.time) return false;
  app_->removeChore(this, ID_DELIVER);
  pending_ = false;
  return true;
}

long KeyReleaseDelay::onDeliver(FXObject*, FXSelector, void*) {
  if (pending_) deliver();
  return 1;
}

void KeyReleaseDelay::deliver() {
  pending_ = false;
  FXEvent event = event_;
  receiver_->onRealKeyRelease(event);  // may close the window and delete this
}
