#pragma once
// The main window: title and status line, the three mode check boxes, the
// position and volume sliders and the image buttons. It owns the playlist
// (the model both windows edit), the two track streams, the playlist window
// and the library window, holds the settings, and runs playback: opening,
// starting, pausing, seeking and stopping the current track, moving to the
// next one and cross-fading. The services it uses are handed in, started.
// GUI thread only.

#include "core/PlayerControl.h"
#include "core/PlayerMessages.h"
#include "player/KeyReleaseDelay.h"
#include "player/TrackStream.h"
#include "playlist/PlaylistModel.h"
#include "widgets/Skin.h"

#include <fx.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class BriselHorizontalFrame;
class LibraryWindow;
class Services;
class MySlider;
class PlayList;
class PlaylistDialog;
struct LibraryTrack;

class PlayerWindow : public FX::FXMainWindow,
                     public PlayerControl,
                     private KeyReleaseReceiver,
                     private PlaylistObserver {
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
    ID_FADE = PlayerMessages::ID_FADE,
    ID_NEXT = PlayerMessages::ID_NEXT,
    ID_PREVIOUS = PlayerMessages::ID_PREVIOUS,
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
    ID_LAST = PlayerMessages::ID_LAST
  };

  /// Builds the widgets, the playlist and library windows, and reads the
  /// settings. `services` are started and outlive the window.
  /// `commandLinePaths` (absolute) are added in order when the window is
  /// created and the first of them plays; without any, or when they add
  /// nothing, "last.m3u" is restored.
  PlayerWindow(FX::FXApp* app, Services& services, const std::vector<std::string>& commandLinePaths);
  /// The same with one path (none when empty).
  PlayerWindow(FX::FXApp* app, Services& services, const FX::FXString& commandLinePath);
  /// Saves the settings and the playlist, frees the skin and releases both
  /// streams (the services stay for their owner to stop).
  ~PlayerWindow() override;

  /// Shows the window, loads the first playlist, arms the tick.
  void create() override;

  // Message handlers.
  long onTick(FX::FXObject*, FX::FXSelector, void*);
  long onAddStep(FX::FXObject*, FX::FXSelector, void*);
  /// Files dragged from a file manager: accepted when they come as a URI
  /// list; dropped, they are appended, and the first plays when nothing does.
  long onDNDMotion(FX::FXObject*, FX::FXSelector, void*);
  long onDNDDrop(FX::FXObject*, FX::FXSelector, void*);
  long onFadeTimeout(FX::FXObject*, FX::FXSelector, void*);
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
  long onMouseWheel(FX::FXObject*, FX::FXSelector, void*);
  long onKeyPress(FX::FXObject*, FX::FXSelector, void*);
  long onKeyRelease(FX::FXObject*, FX::FXSelector, void*);
  /// Every close of the window (Alt+F4, the window manager's close, SIGTERM,
  /// SIGINT, SIGHUP): saves first, then closes as the toolkit does.
  long onCmdClose(FX::FXObject*, FX::FXSelector, void*);

  // PlayerControl: what the playlist and library windows ask of the player.
  /// Adds in steps (see startAdd): a small add is done when this returns, a
  /// big folder goes on being added while the window answers. `start`: -1
  /// appends only; -2 plays from the first entry added (a random one of the
  /// first ones with shuffle); an index makes that entry the playing one once
  /// it is in the list. When nothing at all was added (and `start` is not
  /// -1), "No File Loaded" is shown and the loaded track released.
  void addFiles(const std::vector<std::string>& paths, int start) override;
  void insertFiles(const std::vector<std::string>& paths, int row) override;
  void clearPlaylist(bool stop) override;
  void stopPlayback(bool release) override;
  void playCurrent(bool reopen) override;
  void playEntryNow() override;
  bool hasLoadedTrack() const override;
  FX::FXString& dialogFolder() override { return defaultFolder; }
  bool& fileDialogOpen() override { return fileDialogShown; }
  bool savePlaylist(const FX::FXString& path, std::string& reason) override;
  void recordTrackUpdate(const FX::FXString& md5, int playedAt, int length) override;
  FX::FXWindow* mainWindow() override { return this; }

  /// Turns shuffle on or off; turning it on puts the playing entry first in
  /// the play order and reshuffles the rest.
  void setShuffle(bool on);

  // Playback of the current stream (and the fading one).
  void openCurrent();
  void togglePause();
  void seekToSlider();
  /// Moves the playing entry forward (+1) or back, honouring repeat and
  /// shuffle; with `start` also plays it (or, when nothing plays, loads it
  /// paused at its beginning). False when there was nowhere to go.
  bool skip(int direction, bool start);
  /// True when no entry would follow the playing one.
  bool isLastEntry();
  /// One playback step of the tick: follows the position and a gapless
  /// join, queues the next entry, moves on at the end.
  void updatePlayback();
  void startCrossFade(int lengthMs);
  void finishCrossFade();

  // The now-playing display.
  void updateStatusLine();
  void updateTitle();
  void showTrackInfo(const LibraryTrack& info);

  // For tests and the other windows.
  /// True while an add is still in progress.
  bool isAdding() const { return !pendingAdds.empty(); }
  /// For tests: how long an add's first step and each later one may work.
  void setAddStepTimes(std::chrono::milliseconds first, std::chrono::milliseconds later) {
    firstAddStep = first;
    laterAddStep = later;
  }
  PlaylistModel& getPlaylist() { return playlist; }
  PlayList* getPlayList() const { return playlistView; }
  TrackStream& getCurrentStream() { return currentStream; }
  TrackStream& getFadeStream() { return fadeStream; }
  PlaylistDialog* getPlaylistWindow() const { return playlistWindow; }
  LibraryWindow* getLibraryWindow() const { return libraryWindow; }
  const Skin& getSkin() const { return skin; }
  FX::FXLabel* getTitleLabel() const { return titleLabel; }
  FX::FXLabel* getInfoLabel() const { return infoLabel; }
  MySlider* getPositionSlider() const { return positionSlider; }
  FX::FXSlider* getVolumeSlider() const { return volumeSlider; }
  bool getRepeat() const { return repeatOn; }
  bool getShuffle() const { return shuffleOn; }
  int getCrossFadeMs() const { return crossFadeMs; }

private:
  /// What to do besides appending, for one add.
  struct AddRequest {
    int start = -1;                 // as addFiles's
    bool playWhenPlaced = false;    // plays the start entry once it is there
    bool restoreWhenEmpty = false;  // an add that brought nothing restores "last.m3u"
    std::string removeWhenDone;     // deleted once the add is over or cancelled (a taken hand-off file)
    int insertAt = -1;              // with start -1: the entries go before this row instead of at the end
  };
  struct PendingAdd;

  /// Queues an add of `paths`. Adds run one after another, in steps on the
  /// GUI thread: the first step of an add that is next in line runs at once,
  /// for up to a quarter second, so that an add of files or of a usual folder
  /// is done before this returns; the rest runs in short steps while the
  /// window is idle. Clearing the playlist cancels every add in progress.
  void startAdd(const std::vector<std::string>& paths, const AddRequest& request);
  void runAddStep(bool first);
  /// Puts what the add appended into the play order and, once its start
  /// entry is there, makes that the playing one.
  void takeAdded(PendingAdd& add, bool finished);
  void moveToInsertionRow(PendingAdd& add);
  /// Lets files be dropped anywhere on the window: the toolkit offers a drop
  /// to the innermost window under the pointer only, so every part takes
  /// drops and hands them here.
  void acceptDropsEverywhere(FX::FXWindow* window);
  /// The end of an add: the limit's message, the empty add's display.
  void finishAdd(PendingAdd& add);
  void restoreLastPlaylist();
  /// True while a taken hand-off file is being added.
  bool readingHandOff() const;
  void entriesCleared() override;  // cancels the adds
  // A change of the list may change which entry follows: see refreshQueuedTrack.
  void entryAppended(int index) override;
  void entryRemoved(int index) override;
  void entryMoved(int newIndex, int oldIndex) override;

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
  void placePlaylistWindow();
  /// Adds the files a second launch handed over, and comes to the front when
  /// a launch without files asked for it.
  void pickUpHandOff();
  /// A key release known to be real: the arrows seek, the accelerators fire.
  void onRealKeyRelease(FX::FXEvent& event) override;
  /// Starts the loaded sound paused at its beginning (a skip while nothing
  /// plays).
  void loadPaused();
  /// Opens entry `index` (at `path`, an existing file) into the current
  /// stream and shows it. False, with nothing loaded, when the engine cannot
  /// open it or finds no audio in it.
  bool openEntry(FX::FXint index, const FX::FXString& path);
  /// Starts the loaded sound; false when it would not start.
  bool startLoaded();
  /// Makes the entry after the playing one (by the switching rule) the
  /// playing one; false at the end of the list.
  bool moveToNextEntry();
  /// After a track ended and none of the entries after it could play: makes
  /// the entry with id `endedId` the playing one again, loaded and stopped.
  void stopOnEndedEntry(std::uint64_t endedId);

  // Gapless playback (cross-fade off): the entry that follows the playing
  // one is opened without blocking once the playing track has a little time
  // left, and queued on the playing channel, which starts it at the exact
  // sample after the playing track's last. See PlayerGapless.cpp.
  /// Queues the following entry when the playing track is near its end at
  /// `positionMs` and nothing is queued.
  void queueNextIfDue(std::uint32_t positionMs);
  /// Drops a queued entry that no longer follows (the list, repeat, shuffle
  /// or cross-fade changed), then queues again if due.
  void refreshQueuedTrack();
  /// Drops the queued entry; with `keepReached`, not once the channel has
  /// reached it (followQueuedTrack then takes it over).
  void dropQueuedTrack(bool keepReached);
  /// When the channel has moved on to the queued entry: it becomes the
  /// playing entry and the current stream, shown, counted and recorded as
  /// a normal move to the next entry does.
  void followQueuedTrack();
  /// Id of the entry that would follow the playing one; 0 for none.
  std::uint64_t followingEntryId();
  /// Shows the loaded track of entry `index` (at `path`): the slider's
  /// range, the entry's length, the type, bitrate, status line and tags.
  void showLoadedEntry(FX::FXint index, const FX::FXString& path);
  /// What starting a track records: its play, in the library.
  void recordStart();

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
  FX::FXString defaultFolder;       // where file dialogs start
  FX::FXString awayFolder;          // the stored folder when it was missing at start-up
  FX::FXString awayFolderStandIn;   // the folder used for it instead
  bool seekPending = false;
  bool repeatOn = false;
  bool shuffleOn = false;
  int crossFadeMs = 0;
  int fadeDuration = 0;
  int lastX = -5;
  int lastY = -5;
  float fadeVolume = 0.0f;
  FX::FXString libraryFoldersText;
  bool keepSettingsFile = false;  // player.ini is there but was unreadable: not replaced at exit
  bool exitSaved = false;         // saveAtExit has run
  bool exitBoxShown = false;      // the failed exit save's box is on screen
  Skin skin;  // fonts, appIcon, images, gradient and colours

  Services* services = nullptr;
  PlaylistModel playlist;         // entries, playing entry, play order, measuring position
  TrackStream currentStream;      // the loaded or playing track
  TrackStream fadeStream;         // the previous track while it fades out
  TrackStream queuedStream;       // the following entry, queued on currentStream's channel
  std::uint64_t queuedEntryId = 0;  // the queued entry's id; 0 when nothing is queued
  KeyReleaseDelay heldRelease;    // key releases wait for a repeating press
  bool fileDialogShown = false;   // an open or save dialog of either window is up
  std::vector<std::string> commandLinePaths;  // added at once, the first plays
  std::deque<std::shared_ptr<PendingAdd>> pendingAdds;  // the front one is being added
  bool addStepRunning = false;
  // The first step runs inside the call that asked for the add: long enough
  // for files and usual folders to be added before it returns. Later steps
  // run while the window is idle, short enough to keep it answering.
  std::chrono::milliseconds firstAddStep{250};
  std::chrono::milliseconds laterAddStep{30};
  std::uint32_t fadeStart = 0;    // fading track's position when its fade began
  std::uint32_t fadeEnd = 0;
};
