#include "LibraryWindow.h"

#include "audio/Services.h"
#include "core/TextUtils.h"

using namespace FX;

namespace {

constexpr int kUpdatePeriodMs = 4000;

}  // namespace

// clang-format off
FXDEFMAP(LibraryWindow) LibraryWindowMap[] = {
  FXMAPFUNC(SEL_TIMEOUT, LibraryWindow::ID_UPDATE_TIMER, LibraryWindow::onUpdateTimeout),
};
// clang-format on

FXIMPLEMENT(LibraryWindow, FXDialogBox, LibraryWindowMap, ARRAYNUMBER(LibraryWindowMap))

LibraryWindow::LibraryWindow(FXWindow* owner, PlayerControl& playerControl, const Skin& lentSkin, FXint width,
                             FXint height)
    : FXDialogBox(owner, "Media Library", DECOR_TITLE | DECOR_MAXIMIZE | DECOR_CLOSE | DECOR_BORDER | DECOR_RESIZE, 0,
                  0, width, height, 5, 5, 8, 10, 4, 4),
      player(&playerControl),
      skin(&lentSkin) {
  setIcon(skin->appIcon);
  setMiniIcon(skin->appIcon);
  getApp()->addTimeout(this, ID_UPDATE_TIMER, kUpdatePeriodMs);
}

LibraryWindow::~LibraryWindow() {
  getApp()->removeTimeout(this, ID_UPDATE_TIMER);
}

void LibraryWindow::setDirectories(const FXString& text) {
  std::vector<FXString> pieces = splitString(text, "\n");
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();  // a final line end adds nothing
  libraryDirs.insert(libraryDirs.end(), pieces.begin(), pieces.end());
}

void LibraryWindow::recordTrackUpdate(const FXString& md5, int playedAt, int length) {
  pendingUpdates.record(md5, playedAt, length);
}

long LibraryWindow::onUpdateTimeout(FXObject*, FXSelector, void*) {
  if (!scanning && theDatabase) pendingUpdates.flush(*theDatabase);
  getApp()->addTimeout(this, ID_UPDATE_TIMER, kUpdatePeriodMs);
  return 1;
}
