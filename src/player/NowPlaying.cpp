// The now-playing display: the status line, the title with its tooltip, and
// the about box.

#include "PlayerWindow.h"

#include "base/Version.h"
#include "library/LibraryTrack.h"
#include "player/NowPlayingText.h"
#include "widgets/MySlider.h"
#include "widgets/ScriptFont.h"

using namespace FX;

namespace {

const char* const kCredits =
    "Code: the Tarnwick Audio Player developers (contact: see the README)\n"
    "Artwork: the Tarnwick Audio Player developers, drawn by script\n"
    "GUI: FOX Toolkit 1.6 (http://www.fox-toolkit.org)\n"
    "DB: SQLite (https://www.sqlite.org)\n"
    "Audio: FFmpeg (https://ffmpeg.org), libopenmpt (https://lib.openmpt.org), FluidSynth "
    "(https://www.fluidsynth.org), SDL (https://www.libsdl.org)";

}  // namespace

void PlayerWindow::updateStatusLine() {
  infoLabel->setText(statusLineText(positionSlider->getValue(), currentStream.lengthMs, currentStream.bitrateKbps,
                                    currentStream.status.c_str()));
}

void PlayerWindow::updateTitle() {
  if (playlist.count() == 0) return;
  const FXint index = playlist.playingIndex();
  if (!playlist.isIndex(index)) return;
  const FXString label = playlist.entry(index).label;
  if (label.empty()) return;
  // The title label paints with the face its font chooses for the label.
  FXFont* font = fontForText(titleLabel->getFont(), label);
  const FXint width = titleLabel->getWidth() > 1 ? titleLabel->getWidth() : 280;
  titleLabel->setText(shortenTitle(label, [&](int bytes) { return font->getTextWidth(label.text(), bytes) <= width; }));
}

void PlayerWindow::showTrackInfo(const LibraryTrack& info) {
  const FXint index = playlist.playingIndex();
  if (!playlist.isIndex(index)) return;
  if (info.title != playlist.entry(index).label) playlist.setLabel(index, info.title);
  updateTitle();
  const FXString text = trackInfoText(info.title, info.genre, info.album);
  titleLabel->setTipText(text != titleLabel->getText() ? text : FXString("No additional info available"));
}

long PlayerWindow::onCmdAbout(FXObject*, FXSelector, void*) {
  FXDialogBox about(this, "About Tarnwick Audio Player", DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  FXVerticalFrame* frame =
      new FXVerticalFrame(&about, LAYOUT_FILL_X | LAYOUT_FILL_Y | LAYOUT_SIDE_RIGHT, 0, 0, 0, 0, 10, 10, 10, 10, 0, 0);
  new FXLabel(frame, FXString("Tarnwick Audio Player - Version ") + kProgramVersion, nullptr,
              ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
  new FXHorizontalSeparator(frame, SEPARATOR_LINE | LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1, 0, 0);
  new FXLabel(frame, kCredits, nullptr, ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
  FXButton* ok = new FXButton(frame, "&OK", nullptr, &about, FXDialogBox::ID_ACCEPT,
                              BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0,
                              0, 32, 32, 2, 2);
  ok->setFocus();
  about.execute(PLACEMENT_SCREEN);
  return 1;
}
