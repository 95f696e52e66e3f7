#include "playlistwindow/PlaylistDialog.h"

#include "audio/engine/Engine.h"
#include "widgets/FileDialogs.h"
#include "base/TextUtils.h"
#include "images/SkinImages.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"
#include "playback/EntryTags.h"
#include "playback/Playback.h"
#include "audio/tags/TagReader.h"
#include "platform/UriList.h"
#include "playlistwindow/PlayList.h"
#include "playlist/CueEntries.h"
#include "playlist/EntryOpen.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistModel.h"
#include "widgets/BriselButton.h"
#include "widgets/BriselFrames.h"

#include <fxkeys.h>

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

using namespace FX;

namespace {

constexpr FXint kCalcStepMs = 20;
// While opens run, the step comes back this soon: the engine's open worker
// goes on with the next open by itself, and the step only collects.
constexpr FXint kPollMs = 1;
// Opens at once. The engine runs them one after another on its one open
// worker; those queued keep it busy between polls, and the player's own open
// of the next track waits behind no more than these. A tag-only open takes
// well under a millisecond; one with accurate time may decode a whole file
// (WMA), so only two of those run at once: one opening, one queued.
constexpr std::size_t kOpensAtOnce = 16;
constexpr std::size_t kAccurateOpensAtOnce = 2;
constexpr FXint kMinimumWidth = 200;
constexpr FXint kMinimumHeight = 100;
// A non-blocking open still loading after this long counts as failed, so a
// file the engine hangs on cannot stop the measurement of the whole list.
constexpr auto kOpenTimeLimit = std::chrono::seconds(10);
// The GUI thread's share of one step: a step that walks over many entries
// (needing nothing, vanished, or with results to show) hands the rest of the
// walk to the next step after this long.
constexpr auto kStepBudget = std::chrono::milliseconds(8);
// Results are shown in the list in batches, so that the list lays itself
// out and repaints a few times a second instead of once per entry.
constexpr auto kShowEvery = std::chrono::milliseconds(250);

const char* const kHungOpenText = "The file did not finish opening within 10 seconds.";

FXString failureMessage(const FXString& path, const FXString& reason) {
  return "An error happened while calculating track length!\nTrack: " + path + "\nError: " + reason +
         "\nIt will be removed from the list.\n";
}

// A run of failures gets one box: how many, the first few, and that they go.
constexpr std::size_t kFailuresNamed = 5;

FXString failuresMessage(const std::vector<FXString>& paths, const std::vector<FXString>& reasons) {
  FXString message = FXStringFormat("An error happened while calculating track length of %lu tracks!\n",
                                    static_cast<unsigned long>(paths.size()));
  for (std::size_t i = 0; i < paths.size() && i < kFailuresNamed; ++i) {
    message += "Track: " + paths[i] + "\nError: " + reasons[i] + "\n";
  }
  if (paths.size() > kFailuresNamed) {
    message += FXStringFormat("... and %lu more.\n", static_cast<unsigned long>(paths.size() - kFailuresNamed));
  }
  return message + "They will be removed from the list.\n";
}

// A file that is merely slow (a large file on a slow share) is not damaged:
// it stays, unmeasured.
FXString slowOpenMessage(const FXString& path) {
  return "An error happened while calculating track length!\nTrack: " + path + "\nError: " + kHungOpenText +
         "\nIt stays in the list without a length.\n";
}


}  // namespace

FXDEFMAP(PlaylistDialog) PlaylistDialogMap[] = {
    FXMAPFUNC(SEL_PAINT, 0, PlaylistDialog::onPaint),
    FXMAPFUNC(SEL_CLOSE, 0, PlaylistDialog::onClose),
    FXMAPFUNC(SEL_TIMEOUT, PlaylistDialog::ID_CALC_TIMER, PlaylistDialog::onCalcTimeout),
    FXMAPFUNC(SEL_COMMAND, PlaylistDialog::ID_ENTRY_UP, PlaylistDialog::onCmdEntryUp),
    FXMAPFUNC(SEL_COMMAND, PlaylistDialog::ID_ENTRY_DOWN, PlaylistDialog::onCmdEntryDown),
    FXMAPFUNC(SEL_COMMAND, PlaylistDialog::ID_REMOVE_ENTRY, PlaylistDialog::onCmdRemoveEntry),
    FXMAPFUNC(SEL_COMMAND, PlaylistDialog::ID_CLEAR_LIST, PlaylistDialog::onCmdClearList),
    FXMAPFUNC(SEL_COMMAND, PlaylistDialog::ID_ADD_FILES, PlaylistDialog::onCmdAddFiles),
    FXMAPFUNC(SEL_COMMAND, PlaylistDialog::ID_SAVE_LIST, PlaylistDialog::onCmdSaveList),
    FXMAPFUNC(SEL_DOUBLECLICKED, PlaylistDialog::ID_TRACKS, PlaylistDialog::onDoubleClicked),
    FXMAPFUNC(SEL_DND_MOTION, PlaylistDialog::ID_TRACKS, PlaylistDialog::onDNDMotionList),
    FXMAPFUNC(SEL_DND_DROP, PlaylistDialog::ID_TRACKS, PlaylistDialog::onDNDDropList),
    FXMAPFUNCS(SEL_COMMAND, PlaylistDialog::ID_PREVIOUS, PlaylistDialog::ID_CLOSE_PLAYER,
               PlaylistDialog::onCmdTransport),
};

FXIMPLEMENT(PlaylistDialog, FXDialogBox, PlaylistDialogMap, ARRAYNUMBER(PlaylistDialogMap))

PlaylistDialog::PlaylistDialog(FXWindow* owner, Playback& playerPlayback, PlaylistWindowHost& mainWindow,
                               const MeasuringServices& services, const Skin& skinResources, FXint width,
                               FXint height)
    : FXDialogBox(owner, "Playlist", DECOR_TITLE | DECOR_BORDER | DECOR_CLOSE | DECOR_RESIZE, 0, 0,
                  width, height, 0, 0, 0, 0, 4, 4),
      playback(&playerPlayback),
      host(&mainWindow),
      model(&playerPlayback.playlist()),
      recorder(&services.recorder),
      database(&services.database),
      tagReader(&services.tagReader),
      skin(&skinResources),
      opens(std::make_unique<MeasuringOpens>(services.soundSystem, kOpensAtOnce, kAccurateOpensAtOnce,
                                             kOpenTimeLimit)) {
  model->addObserver(this);
  playback->addListener(this);
  setMiniIcon(skin->appIcon);
  listFrame = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  playList = new PlayList(listFrame, *model, this, ID_TRACKS,
                          LIST_BROWSESELECT | HSCROLLING_OFF | LAYOUT_FILL_X | LAYOUT_FILL_Y);
  playList->setFont(skin->listFont);
  playList->dropEnable();
  new FXHorizontalSeparator(listFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
  totalLabel = new FXLabel(listFrame, "Total...", nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X, 0, 0, 0, 0, 2,
                           2, 2, 2);
  new FXHorizontalSeparator(listFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);

  auto* bar = new BriselHorizontalFrame(listFrame, skin->gradient, LAYOUT_FILL_X, 4, 4, 4, 4, 4, 4);
  const struct {
    const char* tip;
    FXSelector message;
    int image;
  } buttons[] = {
      {"\tMove item up (-)", ID_ENTRY_UP, skinMoveUp},
      {"\tMove item down (+)", ID_ENTRY_DOWN, skinMoveDown},
      {"\tRemove all items ('Del' removes single item)", ID_CLEAR_LIST, skinRemoveAll},
      {"\tAdd files to playlist", ID_ADD_FILES, skinAddFiles},
      {"\tSave this playlist", ID_SAVE_LIST, skinSavePlaylist},
  };
  for (const auto& button : buttons) {
    new BriselButton(bar, button.tip, skin->images[button.image],
                     skin->images[skinHoverIndex(button.image)], this, button.message,
                     BUTTON_TOOLBAR | LAYOUT_CENTER_Y);
  }
  installAccelerators();
}

PlaylistDialog::~PlaylistDialog() {
  // The model belongs to playback and outlives this window: it keeps its
  // entries, only the measuring stops.
  stopLengthCalc();
  playback->removeListener(this);
  model->removeObserver(this);
}

void PlaylistDialog::entryMoved(int, int) {
  // A move may have put an entry still to be measured before the measuring
  // position, which the model then moved back.
  if (!failureBoxShown && measuringLeft()) startLengthCalc();
}

void PlaylistDialog::installAccelerators() {
  FXAccelTable* table = getAccelTable();
  if (!table) return;
  const struct {
    FXHotKey key;
    FXObject* receiver;
    FXSelector message;
  } accels[] = {
      {MKUINT(KEY_Delete, 0), this, FXSEL(SEL_COMMAND, ID_REMOVE_ENTRY)},
      {MKUINT(KEY_equal, 0), this, FXSEL(SEL_COMMAND, ID_ENTRY_DOWN)},
      {MKUINT(KEY_KP_Add, 0), this, FXSEL(SEL_COMMAND, ID_ENTRY_DOWN)},
      {MKUINT(KEY_minus, 0), this, FXSEL(SEL_COMMAND, ID_ENTRY_UP)},
      {MKUINT(KEY_KP_Subtract, 0), this, FXSEL(SEL_COMMAND, ID_ENTRY_UP)},
      {MKUINT(KEY_z, 0), this, FXSEL(SEL_COMMAND, ID_PREVIOUS)},
      {MKUINT(KEY_c, 0), this, FXSEL(SEL_COMMAND, ID_PLAYPAUSE)},
      {MKUINT(KEY_v, 0), this, FXSEL(SEL_COMMAND, ID_STOP)},
      {MKUINT(KEY_x, 0), this, FXSEL(SEL_COMMAND, ID_NEXT)},
      {MKUINT(KEY_l, ALTMASK), this, FXSEL(SEL_COMMAND, ID_LOADFILES)},
      {MKUINT(KEY_e, ALTMASK), this, FXSEL(SEL_COMMAND, ID_RAISE)},
      {MKUINT(KEY_F4, ALTMASK), this, FXSEL(SEL_COMMAND, ID_CLOSE_PLAYER)},
  };
  // Every accelerator fires when the key is released.
  for (const auto& accel : accels) {
    if (accel.receiver) table->addAccel(accel.key, accel.receiver, 0, accel.message);
  }
}

void PlaylistDialog::create() {
  FXDialogBox::create();
  listFrame->setBackColor(skin->colorBack1);
  totalLabel->setBackColor(skin->colorBack1);
  totalLabel->setTextColor(skin->color1);
}

// ---------------------------------------------------------------------------
// Total, timer and list operations

void PlaylistDialog::updateTotal() {
  const FXint count = model->count();
  totalSeconds = model->totalSeconds();
  const FXString time = count == 0 ? FXString("0:00") : FXString(formatDuration(totalSeconds).c_str());
  totalLabel->setText(FXStringFormat("%d Item(s) - %s", count, time.text()));
}

void PlaylistDialog::refreshProgress() {
  if (shown() || !measuringLeft()) {
    playList->recalc();
    updateTotal();
  }
}

void PlaylistDialog::startLengthCalc() { startLengthCalcIn(kCalcStepMs); }

void PlaylistDialog::startLengthCalcIn(FXint ms) {
  if (!getApp()->hasTimeout(this, ID_CALC_TIMER)) getApp()->addTimeout(this, ID_CALC_TIMER, ms);
}

bool PlaylistDialog::isLengthCalcPending() const {
  return getApp()->hasTimeout(const_cast<PlaylistDialog*>(this), ID_CALC_TIMER);
}

// Streams are released even when no step is pending (inside a step, or while
// the error box is open), so that stopping never leaves a sound behind.
void PlaylistDialog::stopLengthCalc() {
  if (opens) opens->releaseAll();
  ended.clear();
  showing = false;
  if (isLengthCalcPending()) getApp()->removeTimeout(this, ID_CALC_TIMER);
}

void PlaylistDialog::clearAll() {
  stopLengthCalc();
  model->clear();
  updateTotal();
}

void PlaylistDialog::removeEntry(FXint index, bool showTotal) {
  if (!model->isIndex(index)) return;
  model->remove(index);  // entryLeaving forgets its measuring
  if (showTotal) updateTotal();
  if (measuringLeft()) startLengthCalc();
}

void PlaylistDialog::entryLeaving(int index) { forgetMeasuring(model->entry(index).id); }

void PlaylistDialog::entriesCleared() { stopLengthCalc(); }

void PlaylistDialog::entriesChanged() {
  updateTotal();
  if (measuringLeft()) startLengthCalc();
}

void PlaylistDialog::measuringWanted(int delayMs) {
  if (delayMs <= 0) {
    startLengthCalc();
  } else if (!isLengthCalcPending()) {
    startLengthCalcIn(delayMs);
  }
}

void PlaylistDialog::startEntryPlaced(int index) {
  playList->setCurrentItem(index, FALSE);
  playList->selectItem(index, TRUE);
}

void PlaylistDialog::forgetMeasuring(std::uint64_t id) {
  opens->release(id);
  ended.erase(id);
}

bool PlaylistDialog::measuringLeft() const { return model->measuringPosition() < model->count(); }

FXint PlaylistDialog::indexOfEntry(std::uint64_t id) const { return id == 0 ? -1 : model->indexOfId(id); }

bool PlaylistDialog::isMeasuring(std::uint64_t id) const { return ended.count(id) != 0 || opens->contains(id); }

// ---------------------------------------------------------------------------
// The length calculation
//
// The walk settles one entry at a time at the measuring position: an entry is
// measured, failed (box, removed) or given up (box, kept) only when the
// position reaches it, so in list order. The opens run ahead of it, several
// at once; what they found waits in `ended` until the walk shows it. The walk
// shows waiting results every kShowEvery, and at once when no open runs any
// more (the last ones, or a single added file).

long PlaylistDialog::onCalcTimeout(FXObject*, FXSelector, void*) {
  // While the error box of a failed entry is open the calculation waits; the
  // step that opened the box goes on after it.
  if (failureBoxShown) return 1;
  const Clock::time_point now = Clock::now();
  const Clock::time_point deadline = now + kStepBudget;
  for (MeasuringOpens::Ended& done : opens->takeEnded(now)) {
    const std::uint64_t id = done.id;
    ended.emplace(id, std::move(done));
  }
  openEntriesAhead(deadline);
  // With no open left to run (the last ones, or a single added file) there is
  // nothing to wait for: what ended is shown at once.
  if (!showing && !ended.empty() && (opens->empty() || now - lastShown >= kShowEvery)) showing = true;
  if (!walkMeasuringPosition(deadline)) return 1;
  continueCalc();
  return 1;
}

void PlaylistDialog::continueCalc() {
  if (failureBoxShown) return;  // the step that opened the box goes on after it
  if (!measuringLeft()) {
    // Whatever still runs or waits belongs to entries that left the list.
    opens->releaseAll();
    ended.clear();
    showing = false;
    return;
  }
  // Our own pace, whatever another caller armed during the step.
  if (isLengthCalcPending()) getApp()->removeTimeout(this, ID_CALC_TIMER);
  getApp()->addTimeout(this, ID_CALC_TIMER, kPollMs);
}

bool PlaylistDialog::walkMeasuringPosition(Clock::time_point deadline) {
  const FXint start = model->measuringPosition();
  if (start < 0 || start > model->count()) {
    FXMessageBox::error(this, MBOX_OK, "Error", "timeCalcPos out of bounds %d", start);
    model->setMeasuringPosition(0);
    return false;
  }
  while (measuringLeft() && !failureBoxShown) {
    if (Clock::now() > deadline) return true;
    const FXint position = model->measuringPosition();
    const PlaylistEntry& entry = model->entry(position);
    if (!entryFileExists(entry.path)) {
      passMissingFile(position);
      continue;
    }
    const auto done = ended.find(entry.id);
    if (done != ended.end()) {
      if (!showing) return true;
      MeasuringOpens::Ended result = std::move(done->second);
      ended.erase(done);
      showEnded(position, std::move(result));
      continue;
    }
    if (entry.needsInfo) {
      if (!opens->contains(entry.id)) beginMeasuring(position);
      // A result that ended at once (no sound) is shown by the next step.
      if (showing) {
        showing = false;
        lastShown = Clock::now();
        refreshProgress();
      }
      return true;
    }
    model->setMeasuringPosition(position + 1);
  }
  showing = false;
  if (!measuringLeft()) {
    refreshProgress();
    reportFailures();
  }
  return true;
}

void PlaylistDialog::passMissingFile(FXint position) {
  if (!isOnMissingFolder(model->path(position))) {
    removeEntry(position);  // deleted: removed without a message
    return;
  }
  // Unavailable for now: kept, shown without a length, measured at a later
  // start when its drive is back.
  forgetMeasuring(model->entry(position).id);
  model->setLength(position, -1);
  model->setMeasuringPosition(position + 1);
}

void PlaylistDialog::openEntriesAhead(Clock::time_point deadline) {
  // In list order: an entry that must wait for room holds back those after it.
  for (FXint index = model->measuringPosition(); index < model->count(); ++index) {
    if (Clock::now() > deadline || opens->full()) return;
    const PlaylistEntry& entry = model->entry(index);
    // A file that is gone waits for the walk, which drops it without a box.
    if (!entry.needsInfo || isMeasuring(entry.id) || !entryFileExists(entry.path)) continue;
    if (!beginMeasuring(index)) return;
  }
}

bool PlaylistDialog::beginMeasuring(FXint index) {
  if (opens->full()) return false;
  const PlaylistEntry& entry = model->entry(index);
  const FXString path = entry.path;
  MeasuringOpens::Known known;
  // The library keeps files only: a cue track is measured, never looked up.
  if (!isCueLocation(path)) {
    const FXint modified = static_cast<FXint>(FXStat::modified(path));
    known.libraryLength = database->getLength(fingerprint(path.text()).text(), path, modified);
  }
  known.lengthBefore = entry.length;

  std::uint32_t flags = engine::mode::NonBlocking | engine::mode::OpenOnly;
  if (known.libraryLength <= 0) flags |= engine::mode::AccurateTime;
  if (opens->full(flags)) return false;
  const engine::Result result = opens->start(entry.id, known, path.text(), flags, Clock::now());
  if (result != engine::Result::Ok) {
    // Without a sound the entry would be opened again on every step: it
    // fails when the walk reaches it.
    MeasuringOpens::Ended failed;
    failed.id = entry.id;
    failed.known = known;
    failed.outcome = MeasuringOpens::Outcome::Failed;
    failed.result = result;
    ended.emplace(entry.id, std::move(failed));
  }
  return true;
}

void PlaylistDialog::showEnded(FXint index, MeasuringOpens::Ended done) {
  // Anything but another failure ends a run of failures; its box comes
  // first, and the entries it removes move this one up.
  if (done.outcome != MeasuringOpens::Outcome::Failed && !failedRun.empty()) {
    reportFailures();
    index = indexOfEntry(done.id);
    if (index < 0) return;  // it left the list while the box was open
  }
  switch (done.outcome) {
    case MeasuringOpens::Outcome::Ready:
      finishMeasuring(index, done);
      break;
    case MeasuringOpens::Outcome::Failed:
      done.sound.reset();
      noteFailure(index, done.id, engine::resultText(done.result));
      break;
    case MeasuringOpens::Outcome::TooSlow:
      skipSlowEntry(index);
      break;
  }
}

void PlaylistDialog::finishMeasuring(FXint index, const MeasuringOpens::Ended& done) {
  const FXString path = model->path(index);
  // The library's length, unless the player gave the entry one of its own
  // while the file opened.
  if (model->entry(index).length == done.known.lengthBefore && done.known.lengthBefore != done.known.libraryLength) {
    model->setLength(index, done.known.libraryLength);
  }
  std::uint32_t ms = 0;
  // A length the engine cannot tell stays unknown ("???"), never 0 s.
  if (model->entry(index).length < 0 && done.sound->getLength(ms) == engine::Result::Ok) {
    const FXint seconds = static_cast<FXint>(ms / 1000);
    model->setLength(index, seconds);
    if (!isCueLocation(path)) recorder->recordTrackUpdate(fingerprint(path.text()), 0, seconds);
  }
  const FXString title = entryTrackTags(*tagReader, path, done.sound.get()).title;
  if (!title.empty() && title != model->entry(index).label) model->setLabel(index, title);
  model->setNeedsInfo(index, false);
  model->setMeasuringPosition(index + 1);
}

void PlaylistDialog::skipSlowEntry(FXint index) {
  const FXString message = slowOpenMessage(model->path(index));
  model->setLength(index, -1);
  model->setMeasuringPosition(index + 1);
  failureBoxShown = true;
  FXMessageBox::error(this, MBOX_OK, "Error", "%s", message.text());
  failureBoxShown = false;
}

void PlaylistDialog::noteFailure(FXint index, std::uint64_t id, const FXString& reason) {
  failedRun.push_back(Failure{id, reason});
  model->setMeasuringPosition(index + 1);
}

std::vector<FXint> PlaylistDialog::indicesOfFailures() {
  std::unordered_set<std::uint64_t> ids;
  for (const Failure& failure : failedRun) ids.insert(failure.id);
  std::vector<FXint> indices;
  for (FXint i = 0; i < model->count(); ++i) {
    if (ids.count(model->entry(i).id)) indices.push_back(i);
  }
  return indices;
}

void PlaylistDialog::reportFailures() {
  if (failedRun.empty() || failureBoxShown) return;
  // Entries that left the list meanwhile are not named.
  std::unordered_map<std::uint64_t, FXString> reasons;
  for (Failure& failure : failedRun) reasons.emplace(failure.id, std::move(failure.reason));
  std::vector<FXString> paths;
  std::vector<FXString> reasonTexts;
  std::vector<std::uint64_t> ids;
  for (const FXint index : indicesOfFailures()) {
    const std::uint64_t id = model->entry(index).id;
    paths.push_back(model->path(index));
    reasonTexts.push_back(reasons[id]);
    ids.push_back(id);
  }
  failedRun.clear();
  for (std::size_t i = 0; i < ids.size(); ++i) failedRun.push_back(Failure{ids[i], FXString()});
  if (paths.empty()) return;
  const FXString message = paths.size() == 1 ? failureMessage(paths.front(), reasonTexts.front())
                                             : failuresMessage(paths, reasonTexts);
  // The box runs a modal loop in which the player may stop or restart the
  // calculation, and the list may change.
  failureBoxShown = true;
  FXMessageBox::error(this, MBOX_OK, "Error", "%s", message.text());
  failureBoxShown = false;
  // The entries may have moved (or gone) while the box was open; remove the
  // entries that failed, never their neighbours.
  const std::vector<FXint> indices = indicesOfFailures();
  failedRun.clear();
  if (indices.empty()) return;
  model->removeMany(indices);
  updateTotal();
  if (measuringLeft()) startLengthCalc();
}

// ---------------------------------------------------------------------------
// Window and commands

long PlaylistDialog::onPaint(FXObject*, FXSelector, void* ptr) {
  auto* event = static_cast<FXEvent*>(ptr);
  {
    FXDCWindow dc(this, event);
    dc.setForeground(backColor);
    dc.fillRectangle(event->rect.x, event->rect.y, event->rect.w, event->rect.h);
  }
  const FXint w = getWidth() < kMinimumWidth ? kMinimumWidth : getWidth();
  const FXint h = getHeight() < kMinimumHeight ? kMinimumHeight : getHeight();
  if (w != getWidth() || h != getHeight()) resize(w, h);
  return 1;
}

long PlaylistDialog::onClose(FXObject*, FXSelector, void*) {
  hide();
  return 1;
}

FXint PlaylistDialog::currentEntry() const {
  const FXint k = playList->getCurrentItem();
  return model->isIndex(k) ? k : -1;
}

long PlaylistDialog::onCmdEntryUp(FXObject*, FXSelector, void*) {
  const FXint k = currentEntry();
  if (k <= 0) return 1;
  model->move(k, k - 1);
  playList->setCurrentItem(k - 1, FALSE);
  return 1;
}

long PlaylistDialog::onCmdEntryDown(FXObject*, FXSelector, void*) {
  const FXint k = currentEntry();
  if (k < 0 || k >= model->count() - 1) return 1;
  model->move(k, k + 1);
  playList->setCurrentItem(k + 1, FALSE);
  return 1;
}

long PlaylistDialog::onCmdRemoveEntry(FXObject*, FXSelector, void*) {
  const FXint k = currentEntry();
  if (k >= 0) removeEntry(k);
  return 1;
}

long PlaylistDialog::onCmdClearList(FXObject*, FXSelector, void*) {
  playback->clear(true);
  return 1;
}

long PlaylistDialog::onCmdAddFiles(FXObject*, FXSelector, void*) {
  DialogPlace& dialogs = host->dialogPlace();
  if (dialogs.open) return 1;
  dialogs.open = true;
  std::vector<std::string> paths;
  openFilesDialog(paths, kAudioFileFilters, "Add Files to List", dialogs.folder, this);
  if (!paths.empty()) playback->addPaths(paths, -1);
  dialogs.open = false;
  return 1;
}

long PlaylistDialog::onCmdSaveList(FXObject*, FXSelector, void*) {
  DialogPlace& dialogs = host->dialogPlace();
  if (dialogs.open) return 1;
  dialogs.open = true;
  const FXString path = saveFileDialog(kPlaylistFileFilters, "Save List", dialogs.folder, this);
  std::string reason;
  // An empty path is a cancelled dialog: nothing to save, nothing to report.
  if (!path.empty() && !savePlaylistFile(*model, path, &reason)) {
    FXMessageBox::error(this, MBOX_OK, "Error", "Could not save the playlist to %s: %s", path.text(), reason.c_str());
  }
  dialogs.open = false;
  return 1;
}

long PlaylistDialog::onDoubleClicked(FXObject*, FXSelector, void*) {
  // The list has made the double-clicked entry the playing one.
  playback->playEntry(model->playingIndex());
  return 1;
}

long PlaylistDialog::onCmdTransport(FXObject*, FXSelector selector, void*) {
  switch (FXSELID(selector)) {
    case ID_PREVIOUS:
      playback->previous();
      break;
    case ID_PLAYPAUSE:
      playback->togglePause();
      break;
    case ID_STOP:
      playback->stop();
      break;
    case ID_NEXT:
      playback->next();
      break;
    case ID_LOADFILES:
      host->showLoadFilesDialog();
      break;
    case ID_RAISE:
      raise();
      break;
    case ID_CLOSE_PLAYER:
      host->closePlayer();
      break;
    default:
      break;
  }
  return 1;
}

long PlaylistDialog::onDNDMotionList(FXObject*, FXSelector, void*) {
  // The toolkit names the URI list type but leaves registering it to us.
  if (!FXWindow::urilistType) FXWindow::urilistType = getApp()->registerDragType(FXWindow::urilistTypeName);
  playList->acceptDrop(playList->offeredDNDType(FROM_DRAGNDROP, FXWindow::urilistType) ? DRAG_COPY : DRAG_REJECT);
  return 1;
}

long PlaylistDialog::onDNDDropList(FXObject*, FXSelector, void* data) {
  FXString text;
  if (!playList->getDNDData(FROM_DRAGNDROP, FXWindow::urilistType, text)) return 1;
  const std::vector<std::string> paths = localPathsFromUriList(text.text());
  if (paths.empty()) return 1;
  const FXEvent* event = static_cast<const FXEvent*>(data);
  FXint x = 0, y = 0;
  playList->translateCoordinatesFrom(x, y, getRoot(), event->root_x, event->root_y);
  playback->insertPaths(paths, playList->getItemAt(x, y));
  return 1;
}
