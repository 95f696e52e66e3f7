// The now-playing display: the status line, the title with its tooltip, the
// sliders and check boxes as playback tells of them, and the about box.

#include "PlayerWindow.h"

#include "base/Version.h"
#include "player/NowPlayingText.h"
#include "widgets/MySlider.h"
#include "widgets/ScriptFont.h"

#include <FXMessageBox.h>

using namespace FX;

namespace {

const char* const kCredits =
    "Code: the Tarnwick Audio Player developers (contact: see the README)\n"
    "Artwork: the Tarnwick Audio Player developers, drawn by script\n"
    "GUI: FOX Toolkit 1.6 (http://www.fox-toolkit.org)\n"
    "DB: SQLite (https://www.sqlite.org)\n"
    "Audio: FFmpeg (https://ffmpeg.org), libopenmpt (https://lib.openmpt.org), FluidSynth "
    "(https://www.fluidsynth.org), PulseAudio (https://www.freedesktop.org/wiki/Software/PulseAudio), SDL "
    "(https://www.libsdl.org)";

}  // namespace

void PlayerWindow::updateStatusLine() {
  const LoadedTrack& track = playback_->loadedTrack();
  if (!track.loaded) {
    // Nothing loaded: nothing to tell, but why the entry asked for did not play.
    const std::string& failed = playback_->failedEntryText();
    // openCurrent fills this when no entry could play, for example "Cannot play a.mp3: the file is
    // not there".
    infoLabel->setText(failed.empty() ? FXString() : FXString(("Cannot play " + failed).c_str()));
    return;
  }
  // The position is the slider's value, not the playback's. followPosition and positionJumped set
  // it just before calling here, but not while seekPending holds, so the line then shows the
  // slider's value.
  infoLabel->setText(statusLineText(positionSlider->getValue(), track.lengthMs, track.bitrateKbps,
                                    playStateText(playback_->state())));
}

void PlayerWindow::updateTitle() {
  const PlaylistModel& playlist = playback_->playlist();
  // Each early return leaves the title label's text as it was.
  if (playlist.count() == 0) return;
  const FXint index = playlist.playingIndex();
  if (!playlist.isIndex(index)) return;
  const FXString label = playlist.entry(index).label;
  if (label.empty()) return;
  // The title label paints with the face its font chooses for the label.
  FXFont* font = fontForText(titleLabel->getFont(), label);
  // A width of 1 or less falls back to 280 pixels.
  const FXint width = titleLabel->getWidth() > 1 ? titleLabel->getWidth() : 280;
  // fits measures the first n bytes in the face chosen for this label, so the cut matches what is
  // painted.
  titleLabel->setText(shortenTitle(label, [&](int bytes) { return font->getTextWidth(label.text(), bytes) <= width; }));
}

void PlayerWindow::followPosition() {
  // While a seek is pending the slider is left alone, so playing on does not pull it away.
  if (!playback_->hasLoadedTrack() || seekPending) return;
  positionSlider->setValue(static_cast<FXint>(playback_->positionMs()));
  updateStatusLine();
}

void PlayerWindow::showTrack() {
  const LoadedTrack& track = playback_->loadedTrack();
  if (!track.loaded) {
    updateStatusLine();  // empty, or why the entry asked for cannot play
    titleLabel->setText("No File Loaded");
    positionSlider->setValue(0);
    positionSlider->disable();
    return;
  }
  positionSlider->enable();
  positionSlider->setRange(0, static_cast<FXint>(track.lengthMs));
  // seekable needs a channel. A track loaded without one gets its range but a disabled slider.
  if (!track.seekable) positionSlider->disable();
  updateTitle();
  const FXString text = trackInfoText(track.title, track.genre, track.album);
  // When the tooltip would only repeat the shown title (no genre, no album, not shortened), it
  // says so instead.
  titleLabel->setTipText(text != titleLabel->getText() ? text : FXString("No additional info available"));
  updateStatusLine();
}

void PlayerWindow::trackChanged() { showTrack(); }

void PlayerWindow::playStateChanged(PlayState) { updateStatusLine(); }

void PlayerWindow::positionJumped(std::uint32_t ms) {
  // The status line is refreshed even when the slider is not moved.
  if (!seekPending) positionSlider->setValue(static_cast<FXint>(ms));
  updateStatusLine();
}

void PlayerWindow::volumeChanged(int percent) { volumeSlider->setValue(percent); }

void PlayerWindow::modesChanged() {
  repeatCheck->setCheck(playback_->repeat());
  shuffleCheck->setCheck(playback_->shuffle());
  // Any cross-fade length above 0 shows as checked.
  crossFadeCheck->setCheck(playback_->crossFadeMs() > 0);
}

void PlayerWindow::warning(const std::string& title, const std::string& text) {
  // The text goes in as an argument to "%s", so a "%" in it is shown, not read as a format.
  FXMessageBox::warning(this, MBOX_OK, title.c_str(), "%s", text.c_str());
}

long PlayerWindow::onCmdAbout(FXObject*, FXSelector, void*) {
  // The dialog lives on the stack. The widgets made with new below belong to it and go with it
  // when this method returns.
  FXDialogBox about(this, "About Tarnwick Audio Player", DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  FXVerticalFrame* frame =
      new FXVerticalFrame(&about, LAYOUT_FILL_X | LAYOUT_FILL_Y | LAYOUT_SIDE_RIGHT, 0, 0, 0, 0, 10, 10, 10, 10, 0, 0);
  new FXLabel(frame, FXString("Tarnwick Audio Player - Version ") + kProgramVersion, nullptr,
              ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
  new FXHorizontalSeparator(frame, SEPARATOR_LINE | LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1, 0, 0);
  new FXLabel(frame, kCredits, nullptr, ICON_BEFORE_TEXT | JUSTIFY_LEFT | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
  // The button sends ID_ACCEPT to the dialog, which ends execute().
  FXButton* ok = new FXButton(frame, "&OK", nullptr, &about, FXDialogBox::ID_ACCEPT,
                              BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0,
                              0, 32, 32, 2, 2);
  ok->setFocus();
  // Runs a modal loop until the dialog is accepted, centred on the screen.
  about.execute(PLACEMENT_SCREEN);
  return 1;
}
