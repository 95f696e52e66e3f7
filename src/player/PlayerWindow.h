#pragma once
// The main window: title and status line, the three mode check boxes, the
// position and volume sliders and the image buttons. A view of playback
// (which it owns for the process, with the playlist and library windows)
// and the place where keys, buttons, drops and a second launch's hand-off
// become playback commands. It holds the settings and the skin.
// GUI thread only.

#include "player/PlayerMessages.h"
#include "platform/FolderWatch.h"
#include "playback/Playback.h"
#include "player/KeyReleaseDelay.h"
#include "playlistwindow/PlaylistDialog.h"
#include "widgets/Skin.h"

#include <fx.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class BriselHorizontalFrame;
class LibraryWindow;
class Services;
class MySlider;
class PlayList;

class PlayerWindow : public FX::FXMainWindow,
                     public PlaylistWindowHost,
                     private KeyReleaseReceiver,
                     private PlaybackListener,
                     private PlayRecorder,
                     private StepScheduler {
  FXDECLARE(PlayerWindow)
protected:
  PlayerWindow() = default;

public:
  enum {
    ID_PLAYPAUSE = PlayerMessages::ID_PLAYPAUSE,
    ID_LOADFILES = PlayerMessages::ID_LOADFILES,
    ID_STOP = PlayerMessages::ID_STOP,
    ID_POSITION = PlayerMessages::ID_POSITION,
    ID_TICK = PlayerMessages::ID_TICK,
    ID_ENGINE_EVENTS = PlayerMessages::ID_ENGINE_EVENTS,
    ID_NEXT = PlayerMessages::ID_NEXT,
    ID_PREVIOUS = PlayerMessages::ID_PREVIOUS,
    ID_HAND_OFF = PlayerMessages::ID_HAND_OFF,
    ID_SHOWPLAYLIST = PlayerMessages::ID_SHOWPLAYLIST,
    ID_VOLUME = PlayerMessages::ID_VOLUME,
    ID_ABOUT = PlayerMessages::ID_ABOUT,
    ID_REPEAT = PlayerMessages::ID_REPEAT,
    ID_SHUFFLE = PlayerMessages::ID_SHUFFLE,
    ID_CROSSFADE = PlayerMessages::ID_CROSSFADE,
    ID_LIBRARY = PlayerMessages::ID_LIBRARY,
    ID_PLAYLIST = PlayerMessages::ID_PLAYLIST,
    ID_ADD_STEP = PlayerMessages::ID_ADD_STEP,
    ID_DROP = PlayerMessages::ID_DROP,
    ID_CLOSE_LATER = PlayerMessages::ID_CLOSE_LATER,
    ID_LAST = PlayerMessages::ID_LAST
  };

  /// Builds the widgets, playback, the playlist and library windows, and
  /// reads the settings. `services` are started and outlive the window.
  /// `commandLinePaths` (absolute) are added in order when the window is
  /// created and the first of them plays; without any, or when they add
  /// nothing, "last.m3u" is restored.
  PlayerWindow(FX::FXApp* app, Services& services, const std::vector<std::string>& commandLinePaths);
  /// The same with one path (none when empty).
  PlayerWindow(FX::FXApp* app, Services& services, const FX::FXString& commandLinePath);
  /// Saves the settings and the playlist, frees the skin and stops playback
  /// (the services stay for their owner to stop).
  ~PlayerWindow() override;

  /// Shows the window, loads the first playlist, arms the tick and the
  /// watches (engine events, the hand-off folder).
  void create() override;

  /// The playback this window shows and drives; the media controls and the
  /// other windows drive it too.
  Playback& playback() { return *playback_; }

  // Message handlers.
  long onTick(FX::FXObject*, FX::FXSelector, void*);
  long onEngineEvents(FX::FXObject*, FX::FXSelector, void*);
  long onHandOff(FX::FXObject*, FX::FXSelector, void*);
  long onAddStep(FX::FXObject*, FX::FXSelector, void*);
  /// Files dragged from a file manager: accepted when they come as a URI
  /// list; dropped, they are appended, and the first plays when nothing does.
  long onDNDMotion(FX::FXObject*, FX::FXSelector, void*);
  long onDNDDrop(FX::FXObject*, FX::FXSelector, void*);
  long onCmdRepeat(FX::FXObject*, FX::FXSelector, void*);
  long onCmdShuffle(FX::FXObject*, FX::FXSelector, void*);
  long onCmdCrossFade(FX::FXObject*, FX::FXSelector, void*);
  long onCmdAbout(FX::FXObject*, FX::FXSelector, void*);
  long onCmdPlayPause(FX::FXObject*, FX::FXSelector, void*);
  long onCmdStop(FX::FXObject*, FX::FXSelector, void*);
  long onCmdLoadFiles(FX::FXObject*, FX::FXSelector, void*);
  long onCmdShowPlaylist(FX::FXObject*, FX::FXSelector, void*);
  long onCmdPlaylist(FX::FXObject*, FX::FXSelector, void*);
  long onCmdLibrary(FX::FXObject*, FX::FXSelector, void*);
  long onCmdNext(FX::FXObject*, FX::FXSelector, void*);
  long onCmdPrevious(FX::FXObject*, FX::FXSelector, void*);
  long onCmdSeek(FX::FXObject*, FX::FXSelector, void*);
  long onChgPosition(FX::FXObject*, FX::FXSelector, void*);
  long onCmdVolume(FX::FXObject*, FX::FXSelector, void*);
  long onCmdCloseLater(FX::FXObject*, FX::FXSelector, void*);
  long onMouseWheel(FX::FXObject*, FX::FXSelector, void*);
  long onKeyPress(FX::FXObject*, FX::FXSelector, void*);
  long onKeyRelease(FX::FXObject*, FX::FXSelector, void*);
  /// Every close of the window (Alt+F4, the window manager's close, SIGTERM,
  /// SIGINT, SIGHUP): saves first, then closes as the toolkit does.
  long onCmdClose(FX::FXObject*, FX::FXSelector, void*);

  // PlaylistWindowHost: what the playlist window asks of this window.
  DialogPlace& dialogPlace() override { return dialogs; }
  void showLoadFilesDialog() override;
  void closePlayer() override;

  /// Shows the window (restored when minimised) above the others, as a
  /// launch without files or the media controls' Raise ask.
  void comeToFront();

  // The now-playing display (public for tests).
  void updateStatusLine();
  void updateTitle();

  // For tests and the other windows.
  const Skin& getSkin() const { return skin; }
  PlaylistDialog* getPlaylistWindow() const { return playlistWindow; }
  LibraryWindow* getLibraryWindow() const { return libraryWindow; }
  PlayList* getPlayList() const { return playlistView; }
  FX::FXLabel* getTitleLabel() const { return titleLabel; }
  FX::FXLabel* getInfoLabel() const { return infoLabel; }
  MySlider* getPositionSlider() const { return positionSlider; }
  FX::FXSlider* getVolumeSlider() const { return volumeSlider; }

private:
  void buildWidgets();
  void loadSkin();
  void paintGradient();
  void applyColours();
  void loadSettings(const std::string& path);
  /// Writes the settings file (unless it could not be read at start-up) and
  /// "last.m3u". The result says what failed and why, empty when everything
  /// was saved.
  FX::FXString saveSettings(const std::string& path);
  /// The exit save, once: at the close, or else when the window is destroyed.
  /// A failure is logged, and shown in a box as well when `interactive` (the
  /// user closed the window, which is still on screen); a session's end does
  /// not wait for anyone.
  void saveAtExit(bool interactive);
  /// The close signals are ignored from now on: the player is going.
  void ignoreCloseSignals();
  void placePlaylistWindow();
  /// Adds the files a second launch handed over, and comes to the front when
  /// a launch without files asked for it.
  void pickUpHandOff();
  /// A key release known to be real: the arrows seek, the accelerators fire.
  void onRealKeyRelease(FX::FXEvent& event) override;
  /// Lets files be dropped anywhere on the window: the toolkit offers a drop
  /// to the innermost window under the pointer only, so every part takes
  /// drops and hands them here.
  void acceptDropsEverywhere(FX::FXWindow* window);
  /// Seeks to where the position slider stands.
  void seekToSlider();

  void showTrack();
  /// Moves the position slider to where playback is, unless the user holds it.
  void followPosition();

  // PlaybackListener.
  void playStateChanged(PlayState state) override;
  void trackChanged() override;
  void positionJumped(std::uint32_t ms) override;
  void volumeChanged(int percent) override;
  void modesChanged() override;
  void warning(const std::string& title, const std::string& text) override;
  // PlayRecorder: the library counts plays and learns lengths.
  void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length) override;
  // StepScheduler: the later steps of an add run as chores.
  void scheduleAddStep(int delayMs) override;

  Services* services = nullptr;
  std::unique_ptr<Playback> playback_;
  LibraryWindow* libraryWindow = nullptr;
  PlaylistDialog* playlistWindow = nullptr;
  BriselHorizontalFrame* transportFrame = nullptr;
  FX::FXVerticalFrame* mainFrame = nullptr;
  FX::FXHorizontalFrame* topRow = nullptr;
  FX::FXVerticalFrame* textColumn = nullptr;
  FX::FXVerticalFrame* checkColumn = nullptr;
  FX::FXHorizontalFrame* controlRow = nullptr;
  MySlider* positionSlider = nullptr;
  FX::FXSlider* volumeSlider = nullptr;
  FX::FXLabel* infoLabel = nullptr;
  FX::FXLabel* titleLabel = nullptr;
  PlayList* playlistView = nullptr;  // the playlist window's list widget
  FX::FXCheckButton* repeatCheck = nullptr;
  FX::FXCheckButton* shuffleCheck = nullptr;
  FX::FXCheckButton* crossFadeCheck = nullptr;
  DialogPlace dialogs;              // where file dialogs start; one at a time
  FX::FXString awayFolder;          // the stored folder when it was missing at start-up
  FX::FXString awayFolderStandIn;   // the folder used for it instead
  bool seekPending = false;         // the user holds the position slider (or an arrow key)
  int lastX = -5;
  int lastY = -5;
  FX::FXString libraryFoldersText;
  bool keepSettingsFile = false;  // player.ini is there but was unreadable: not replaced at exit
  bool exitSaved = false;         // saveAtExit has run
  bool exitBoxShown = false;      // the failed exit save's box is on screen
  bool closeBySignal = false;     // a close waiting for another part's box came as a signal
  bool closeSignalsTaken = false; // the close signals reach onCmdClose (not yet ignored)
  Skin skin;  // fonts, appIcon, images, gradient and colours

  KeyReleaseDelay heldRelease;    // key releases wait for a repeating press
  std::vector<std::string> commandLinePaths;  // added at once, the first plays
  FolderWatch handOffWatch;       // the hand-off folder; noticed as it changes
  bool handOffWaiting = false;    // a hand-off came while the last one was being added
};
