#include "PlayerWindow.h"

#include "app/Services.h"
#include "base/FileReplacing.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "base/TextUtils.h"
#include "librarywindow/LibraryWindow.h"
#include "platform/DataPaths.h"
#include "platform/HandOff.h"
#include "platform/KeyRepeat.h"
#include "playlistwindow/PlayList.h"
#include "playlistwindow/PlaylistDialog.h"
#include "playlist/PlaylistFiles.h"
#include "widgets/BriselButton.h"
#include "widgets/MySlider.h"
#include "widgets/BriselFrames.h"
#include "widgets/ScriptLabel.h"

#include <fxkeys.h>

#include <csignal>

using namespace FX;

// clang-format off
FXDEFMAP(PlayerWindow) PlayerWindowMap[] = {
  FXMAPFUNC(SEL_TIMEOUT, PlayerWindow::ID_TICK, PlayerWindow::onTick),
  FXMAPFUNC(SEL_IO_READ, PlayerWindow::ID_ENGINE_EVENTS, PlayerWindow::onEngineEvents),
  FXMAPFUNC(SEL_IO_READ, PlayerWindow::ID_HAND_OFF, PlayerWindow::onHandOff),
  FXMAPFUNC(SEL_CHORE, PlayerWindow::ID_ADD_STEP, PlayerWindow::onAddStep),
  // From the window itself and from every part of it (see acceptDropsEverywhere).
  FXMAPFUNCS(SEL_DND_MOTION, 0, PlayerWindow::ID_LAST, PlayerWindow::onDNDMotion),
  FXMAPFUNCS(SEL_DND_DROP, 0, PlayerWindow::ID_LAST, PlayerWindow::onDNDDrop),
  FXMAPFUNC(SEL_TIMEOUT, PlayerWindow::ID_ADD_STEP, PlayerWindow::onAddStep),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_REPEAT, PlayerWindow::onCmdRepeat),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_SHUFFLE, PlayerWindow::onCmdShuffle),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_CROSSFADE, PlayerWindow::onCmdCrossFade),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_ABOUT, PlayerWindow::onCmdAbout),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_PLAYPAUSE, PlayerWindow::onCmdPlayPause),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_STOP, PlayerWindow::onCmdStop),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_LOADFILES, PlayerWindow::onCmdLoadFiles),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_SHOWPLAYLIST, PlayerWindow::onCmdShowPlaylist),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_PLAYLIST, PlayerWindow::onCmdPlaylist),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_LIBRARY, PlayerWindow::onCmdLibrary),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_NEXT, PlayerWindow::onCmdNext),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_PREVIOUS, PlayerWindow::onCmdPrevious),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_POSITION, PlayerWindow::onCmdSeek),
  FXMAPFUNC(SEL_CHANGED, PlayerWindow::ID_POSITION, PlayerWindow::onChgPosition),
  FXMAPFUNC(SEL_CHANGED, PlayerWindow::ID_VOLUME, PlayerWindow::onCmdVolume),
  FXMAPFUNC(SEL_COMMAND, PlayerWindow::ID_VOLUME, PlayerWindow::onCmdVolume),
  FXMAPFUNC(SEL_MOUSEWHEEL, 0, PlayerWindow::onMouseWheel),
  FXMAPFUNC(SEL_KEYPRESS, 0, PlayerWindow::onKeyPress),
  FXMAPFUNC(SEL_KEYRELEASE, 0, PlayerWindow::onKeyRelease),
  FXMAPFUNC(SEL_COMMAND, FXTopWindow::ID_CLOSE, PlayerWindow::onCmdClose),
  FXMAPFUNC(SEL_CLOSE, 0, PlayerWindow::onCmdClose),
  FXMAPFUNC(SEL_SIGNAL, FXTopWindow::ID_CLOSE, PlayerWindow::onCmdClose),
  FXMAPFUNC(SEL_CHORE, PlayerWindow::ID_CLOSE_LATER, PlayerWindow::onCmdCloseLater),
};
// clang-format on

FXIMPLEMENT(PlayerWindow, FXMainWindow, PlayerWindowMap, ARRAYNUMBER(PlayerWindowMap))

namespace {

constexpr FXColor kSliderBaseColor = FXRGB(225, 225, 225);

FXString saveFailureText(const char* what, const std::string& path, const std::string& reason) {
  FXString text;
  text.format("Could not save the %s to %s: %s", what, path.c_str(), reason.c_str());
  return text;
}

}  // namespace

PlayerWindow::PlayerWindow(FXApp* app, Services& started, const FXString& path)
    : PlayerWindow(app, started, path.empty() ? std::vector<std::string>() : std::vector<std::string>{path.text()}) {}

PlayerWindow::PlayerWindow(FXApp* app, Services& started, const std::vector<std::string>& paths)
    : FXMainWindow(app, "Tarnwick Audio Player", nullptr, nullptr,
                   DECOR_TITLE | DECOR_MINIMIZE | DECOR_CLOSE | DECOR_BORDER | DECOR_MENU, 0, 0, 0, 0, 0, 0,
                   0, 0, 0, 0),
      services(&started),
      heldRelease(app, *this),
      commandLinePaths(paths) {
  PlayRecorder& recorder = *this;
  StepScheduler& scheduler = *this;
  playback_ = std::make_unique<Playback>(services->soundSystem(), services->tagReader(), recorder, scheduler);
  playback_->addListener(this);
  loadSkin();
  setIcon(skin.appIcon);
  setMiniIcon(skin.appIcon);
  buildWidgets();

  FXAccelTable* table = getAccelTable();
  if (table) {
    // Every accelerator fires when the key is released.
    const struct {
      FXHotKey key;
      FXSelector message;
    } accels[] = {
        {MKUINT(KEY_F4, ALTMASK), FXSEL(SEL_COMMAND, FXTopWindow::ID_CLOSE)},
        {MKUINT(KEY_z, 0), FXSEL(SEL_COMMAND, ID_PREVIOUS)},
        {MKUINT(KEY_c, 0), FXSEL(SEL_COMMAND, ID_PLAYPAUSE)},
        {MKUINT(KEY_v, 0), FXSEL(SEL_COMMAND, ID_STOP)},
        {MKUINT(KEY_x, 0), FXSEL(SEL_COMMAND, ID_NEXT)},
        {MKUINT(KEY_e, ALTMASK), FXSEL(SEL_COMMAND, ID_PLAYLIST)},
        {MKUINT(KEY_l, ALTMASK), FXSEL(SEL_COMMAND, ID_LOADFILES)},
    };
    for (const auto& accel : accels) table->addAccel(accel.key, this, 0, accel.message);
  }
  volumeSlider->setValue(100);
  repeatCheck->setCheck(FALSE);
  shuffleCheck->setCheck(FALSE);

  const MeasuringServices measuring{services->soundSystem(), services->database(), services->tagReader(), recorder};
  playlistWindow = new PlaylistDialog(this, *playback_, *this, measuring, skin, 250, 275);
  playlistWindow->getTotalLabel()->setFont(skin.normalFont);
  playlistView = playlistWindow->getPlayList();

  loadSettings(userDataPath("player.ini"));
  paintGradient();
  applyColours();

  libraryWindow =
      new LibraryWindow(this, *playback_, services->library(), services->libraryModifiedBeforeOpen(), skin, 1000, 640);
  if (!libraryFoldersText.empty()) {
    libraryWindow->setDirectories(libraryFoldersText);
    libraryFoldersText = FXString();
  }
  // The folders of an unreadable settings file are not known, not absent:
  // the library must not be emptied for them.
  if (keepSettingsFile) libraryWindow->setFoldersUnknown();
}

void PlayerWindow::loadSkin() {
  skin.load(getApp());
}

void PlayerWindow::buildWidgets() {
  FXIcon** images = skin.images;
  mainFrame = new FXVerticalFrame(this, LAYOUT_CENTER_Y, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  topRow = new FXHorizontalFrame(mainFrame, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  textColumn = new FXVerticalFrame(topRow, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  titleLabel = new ScriptLabel(textColumn, "No File Loaded", nullptr, JUSTIFY_LEFT | LAYOUT_FIX_WIDTH, 0, 0, 280, 0,
                               2, 0, 0, 0);
  infoLabel = new FXLabel(textColumn, FXString(), nullptr, JUSTIFY_LEFT | LAYOUT_FIX_WIDTH, 0, 0, 260, 0, 2, 2, 2,
                          2);
  checkColumn = new FXVerticalFrame(topRow, 0, 0, 0, 0, 0, 2, 2, 0, 0, 1, 0);
  repeatCheck = new FXCheckButton(checkColumn, "R\tRepeat", this, ID_REPEAT, CHECKBUTTON_NORMAL, 0, 0, 0, 0, 0,
                                  0, 0, 0);
  shuffleCheck = new FXCheckButton(checkColumn, "S\tShuffle", this, ID_SHUFFLE, CHECKBUTTON_NORMAL, 0, 0, 0, 0,
                                   0, 0, 0, 0);
  crossFadeCheck = new FXCheckButton(checkColumn, "C\tCross-fade", this, ID_CROSSFADE, CHECKBUTTON_NORMAL, 0, 0,
                                     0, 0, 0, 0, 0, 0);

  controlRow = new FXHorizontalFrame(mainFrame, LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  positionSlider = new MySlider(controlRow, this, ID_POSITION,
                                SLIDER_INSIDE_BAR | LAYOUT_FIX_WIDTH | LAYOUT_CENTER_Y, 0, 0, 220, 0);
  positionSlider->disable();
  positionSlider->setHeadSize(15);
  new BriselButton(controlRow, "\tLoad new file(s) (ALT-L)", images[4], images[15], this, ID_LOADFILES);
  new BriselButton(controlRow, "\tOpens/Closes Playlist dialog (ALT-P)", images[5], images[16], this,
                   ID_PLAYLIST);
  new BriselButton(controlRow, "\tOpens/Closes Media Library", images[24], images[25], this, ID_LIBRARY);

  new FXHorizontalSeparator(mainFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1, 0, 0);

  transportFrame = new BriselHorizontalFrame(mainFrame, skin.gradient, LAYOUT_FILL_X, 2, 2, 2, 2, 4, 2);
  new BriselButton(transportFrame, "\tPrevious (z)", images[0], images[11], this, ID_PREVIOUS);
  new BriselButton(transportFrame, "\tPlay/Pause (c)", images[1], images[12], this, ID_PLAYPAUSE);
  new BriselButton(transportFrame, "\tStop (v)", images[2], images[13], this, ID_STOP);
  new BriselButton(transportFrame, "\tNext (x)", images[3], images[14], this, ID_NEXT);
  volumeSlider = new FXSlider(transportFrame, this, ID_VOLUME, SLIDER_INSIDE_BAR | LAYOUT_FIX_WIDTH | LAYOUT_CENTER_Y,
                              0, 0, 166, 0, 0, 0, 0, 0);
  volumeSlider->setHeadSize(15);
  volumeSlider->setRange(0, 100);
  volumeSlider->setIncrement(5);
  volumeSlider->setHelpText("Volume");
  volumeSlider->setTipText("Volume");
  new BriselButton(transportFrame, "\tAbout", images[6], images[17], this, ID_ABOUT);
}

void PlayerWindow::paintGradient() {
  skin.gradient->vgradient(skin.colorGrad1, skin.colorGrad2);
}

void PlayerWindow::applyColours() {
  playlistView->setBackColor(skin.colorBack1);
  playlistView->setSelBackColor(skin.colorBack2);
  playlistView->setSelTextColor(skin.color2);
  playlistView->setTextColor(skin.color1);
  for (FXWindow* frame : {static_cast<FXWindow*>(mainFrame), static_cast<FXWindow*>(topRow),
                          static_cast<FXWindow*>(textColumn), static_cast<FXWindow*>(checkColumn),
                          static_cast<FXWindow*>(controlRow)}) {
    frame->setBackColor(skin.colorBack1);
  }
  transportFrame->setBackColor(skin.colorBack2);
  for (FXSlider* slider : {static_cast<FXSlider*>(positionSlider), volumeSlider}) {
    slider->setSlotColor(skin.color1);
    slider->setBaseColor(kSliderBaseColor);
  }
  infoLabel->setFont(skin.infoFont);
  infoLabel->setTextColor(skin.color1);
  infoLabel->setBackColor(skin.colorBack1);
  titleLabel->setFont(skin.titleFont);
  titleLabel->setTextColor(skin.color1);
  titleLabel->setBackColor(skin.colorBack1);
  for (FXCheckButton* check : {repeatCheck, shuffleCheck, crossFadeCheck}) {
    check->setTextColor(skin.color1);
    check->setBackColor(skin.colorBack1);
  }
}

void PlayerWindow::loadSettings(const std::string& path) {
  SettingsFileState state = SettingsFileState::Read;
  // A dialog starts in the folder used last, else in the music folder; never
  // in the program's folder, which is the current one by now.
  const PlayerSettings settings = settingsFromMap(readSettingsFile(path, 1024, &state), musicFolder().c_str());
  // A file that is there but could not be read (no permission, a link to a
  // drive that is not mounted) is still the user's: run with the defaults,
  // but never write them over it.
  keepSettingsFile = state == SettingsFileState::Unreadable;
  dialogs.folder = settings.defaultFolder.c_str();
  if (!FXStat::isDirectory(dialogs.folder)) {
    // The folder used last is away (a drive not mounted): dialogs start in
    // the music folder, and the setting is kept unless another is chosen.
    awayFolder = dialogs.folder;
    dialogs.folder = musicFolder().c_str();
    awayFolderStandIn = dialogs.folder;
  }
  playback_->playlist().setCachedPlayingIndex(settings.playingIndex);
  playback_->setVolume(settings.volume);
  playback_->setRepeat(settings.repeatOn);
  if (settings.shuffleOn) playback_->setShuffle(true);
  playback_->setCrossFadeMs(settings.crossFadeMs);
  skin.colorBack1 = settings.colorBack1;
  skin.colorBack2 = settings.colorBack2;
  skin.color1 = settings.color1;
  skin.color2 = settings.color2;
  skin.colorGrad1 = settings.colorGrad1;
  skin.colorGrad2 = settings.colorGrad2;
  libraryFoldersText = settings.libraryFoldersText.c_str();
}

FXString PlayerWindow::saveSettings(const std::string& path) {
  PlayerSettings settings;
  settings.defaultFolder =
      (!awayFolder.empty() && dialogs.folder == awayFolderStandIn ? awayFolder : dialogs.folder).text();
  settings.playingIndex = playback_->playlist().playingIndex();
  settings.volume = playback_->volume();
  settings.repeatOn = playback_->repeat();
  settings.shuffleOn = playback_->shuffle();
  settings.crossFadeMs = playback_->crossFadeMs();
  settings.colorBack1 = skin.colorBack1;
  settings.colorBack2 = skin.colorBack2;
  settings.color1 = skin.color1;
  settings.color2 = skin.color2;
  settings.colorGrad1 = skin.colorGrad1;
  settings.colorGrad2 = skin.colorGrad2;
  std::vector<std::string> libraryFolders;
  for (const FXString& folder : libraryWindow->getDirectories()) libraryFolders.emplace_back(folder.text());
  std::string reason;
  if (keepSettingsFile) {
    logMessage("Left %s as it was: it could not be read at start-up.\n", path.c_str());
  } else if (!writeFileReplacing(path, formatSettings(settings, libraryFolders), &reason)) {
    // The playing index just written belongs to this playlist: the playlist
    // is only written when the settings could be.
    return saveFailureText("settings", path, reason) + "\nThe playlist was not saved either.";
  }
  const std::string listPath = userDataPath("last.m3u");
  if (!savePlaylistFile(playback_->playlist(), listPath.c_str(), &reason)) return saveFailureText("playlist", listPath, reason);
  return FXString();
}

void PlayerWindow::saveAtExit(bool interactive) {
  if (exitSaved) return;
  exitSaved = true;
  // A list still being restored is saved whole, never cut where the restore
  // had got to.
  playback_->finishStartAdds();
  const FXString failures = saveSettings(userDataPath("player.ini"));
  if (failures.empty()) return;
  logMessage("%s\n", failures.text());
  if (!interactive || !shown()) return;
  // Nothing moves on behind the box.
  getApp()->removeTimeout(this, ID_TICK);
  exitBoxShown = true;
  FXMessageBox::error(this, MBOX_OK, "Error", "%s", failures.text());
  exitBoxShown = false;
}

long PlayerWindow::onCmdClose(FXObject* sender, FXSelector selector, void* data) {
  // A further close while the box is up (the session ending) dismisses the
  // box; the close that showed it then goes on. A session's end never waits
  // for a box.
  if (exitBoxShown) {
    getApp()->stopModal();
    return 1;
  }
  // Another part's box is up (a measuring failure, a question): it is
  // ended, and the close runs once the code that showed it has returned,
  // never under it, which the window's end would pull away.
  if (getApp()->getModalWindow()) {
    closeBySignal = closeBySignal || FXSELTYPE(selector) == SEL_SIGNAL;
    getApp()->stopModal();
    getApp()->addChore(this, ID_CLOSE_LATER);
    return 1;
  }
  saveAtExit(FXSELTYPE(selector) != SEL_SIGNAL && !closeBySignal);
  // The player is going: a further close signal (a session's second TERM,
  // a HUP after it) is ignored, not handed to a toolkit being taken down.
  ignoreCloseSignals();
  return FXMainWindow::onCmdClose(sender, selector, data);
}

long PlayerWindow::onCmdCloseLater(FXObject*, FXSelector, void*) {
  return handle(this, FXSEL(closeBySignal ? SEL_SIGNAL : SEL_COMMAND, FXTopWindow::ID_CLOSE), nullptr);
}

void PlayerWindow::ignoreCloseSignals() {
  if (!closeSignalsTaken) return;
  closeSignalsTaken = false;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    getApp()->removeSignal(signal);
    std::signal(signal, SIG_IGN);
  }
}

void PlayerWindow::create() {
  skin.gradient->create();
  FXMainWindow::create();
  // The owned windows are top-level windows of their own: a player made
  // after the application was created makes them here.
  if (!playlistWindow->id()) playlistWindow->create();
  if (!libraryWindow->id()) libraryWindow->create();
  // A held key then arrives as repeated presses and one release, as on other
  // desktops, instead of release and press pairs; the release delay in the
  // key handling still covers a server without it.
  askDetectableAutoRepeat(getApp()->getDisplay());
  acceptDropsEverywhere(this);  // files dragged from a file manager
  show(PLACEMENT_SCREEN);
  // A session that ends, or Ctrl+C in a terminal, closes the player the way
  // its window's close does, so the playlist and settings are saved.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) getApp()->addSignal(signal, this, FXTopWindow::ID_CLOSE);
  closeSignalsTaken = true;
  // Track ends, gapless moves and cross-fade points arrive as the engine's
  // events; a second launch's files as changes of the hand-off folder.
  getApp()->addInput(playback_->eventDescriptor(), INPUT_READ, this, ID_ENGINE_EVENTS);
  const std::string handOff = handOffFolder();
  if (!handOff.empty() && handOffWatch.watch(handOff)) {
    getApp()->addInput(handOffWatch.descriptor(), INPUT_READ, this, ID_HAND_OFF);
  }
  playback_->startWith(commandLinePaths, userDataPath("last.m3u"), playback_->playlist().cachedPlayingIndex());
  pickUpHandOff();  // what came before the watch
  getApp()->addTimeout(this, ID_TICK, 100);
}

PlayerWindow::~PlayerWindow() {
  ignoreCloseSignals();
  getApp()->removeChore(this, ID_CLOSE_LATER);
  getApp()->removeTimeout(this, ID_TICK);
  if (playback_->eventDescriptor() >= 0) getApp()->removeInput(playback_->eventDescriptor(), INPUT_READ);
  if (handOffWatch.descriptor() >= 0) getApp()->removeInput(handOffWatch.descriptor(), INPUT_READ);
  saveAtExit(false);  // nothing left to do after a close, which saved
  // Any other add in progress is dropped (the save may have asked for a
  // step); a taken hand-off file it was reading stays, and the next start
  // picks it up again.
  getApp()->removeChore(this, ID_ADD_STEP);
  getApp()->removeTimeout(this, ID_ADD_STEP);
  delete libraryWindow;
  libraryWindow = nullptr;
  // The playlist window may hold a sound being measured: it must go before
  // the audio system does.
  delete playlistWindow;
  playlistWindow = nullptr;
  playlistView = nullptr;
  playback_->removeListener(this);
  playback_.reset();  // before the audio system goes
}
