// The background length calculation with the real engine, the real library
// database and the generated fixtures.

#include "DialogHarness.h"
#include "TestSupport.h"
#include "library/DBHandler.h"
#include "library/Fingerprint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace FX;
using namespace dialog_harness;

namespace {

const std::vector<std::string> kSixFormats = {"tone-440.wav",     "tone-523.flac", "tone-587.mp3",
                                              "tone-659-vbr.mp3", "tone-698.ogg",  "tone-784.wma"};

std::string titleOf(const std::string& fixture) {
  return "Fixture Artist - Tone " + fixture.substr(5, 3) + " Hz";
}

// The whole seconds of the engine's own accurate measurement of the fixture
// (a blocking open): what the entry must show once measured.
int engineSeconds(const std::string& fixture) {
  engine::SoundHandle sound;
  const std::uint32_t flags = engine::mode::OpenOnly | engine::mode::AccurateTime;
  engine::System& system = testing_support::testServices().soundSystem();
  if (system.createStream(testing_support::fixturePath(fixture), flags, sound) != engine::Result::Ok) return -2;
  std::uint32_t ms = 0;
  sound->getLength(ms);
  return static_cast<int>(ms / 1000);
}

std::vector<std::string> measuredEntries(const std::vector<std::string>& fixtures) {
  std::vector<std::string> result;
  for (const std::string& name : fixtures) result.push_back(titleOf(name) + "|" + std::to_string(engineSeconds(name)));
  return result;
}

std::string text(const FXString& value) { return value.text(); }

int countUpdatesFor(const FakePlayer& player, const std::string& path) {
  const std::string md5 = fingerprint(path.c_str()).text();
  int count = 0;
  for (const TrackUpdate& update : player.updates) count += update.md5 == md5 ? 1 : 0;
  return count;
}

// Adds the files as the player does and waits until every entry has its
// length and title.
void addAndMeasure(PlayerWithDialog& p, const std::vector<std::string>& paths) {
  p.player->addFiles(paths, -1);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));
}

std::string failureText(const std::string& path, const std::string& reason) {
  return "Error|An error happened while calculating track length!\nTrack: " + path + "\nError: " + reason +
         "\nIt will be removed from the list.\n";
}

}  // namespace

TEST(PlaylistLengthCalc, GivesEveryNewEntryItsLengthAndTitleAndTellsTheLibrary) {
  PlayerWithDialog p;
  const std::vector<std::string> paths = copyFixtures(kSixFormats);
  p.player->addFiles(paths, -1);
  // Before measuring, an entry shows its file name and an unknown length.
  EXPECT_EQ(p.entries().front(), "tone-440|-1");
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));

  EXPECT_EQ(p.entries(), measuredEntries(kSixFormats));
  int total = 0;
  for (const std::string& name : kSixFormats) total += engineSeconds(name);
  EXPECT_EQ(text(p.dialog->getTotalLabel()->getText()), "6 Item(s) - 0:" + std::to_string(total));
  EXPECT_EQ(p.model->measuringPosition(), 6);
  ASSERT_EQ(p.player->updates.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(p.player->updates[i].md5, fingerprint(paths[i].c_str()).text());
    EXPECT_EQ(p.player->updates[i].playedAt, 0);
    EXPECT_EQ(p.player->updates[i].length, engineSeconds(kSixFormats[i]));
  }
}

TEST(PlaylistLengthCalc, RemovingTheFirstEntryAtPositionZeroGoesOnWithTheNewFirst) {
  PlayerWithDialog p;
  const std::vector<std::string> paths = copyFixtures({"tone-587.mp3", "tone-698.ogg", "tone-523.flac"});
  p.player->addFiles(paths, -1);
  // The first step opens the first entry; remove it while it is measured.
  ASSERT_TRUE(runUntil([&] { return p.dialog->steps >= 1; }));
  ASSERT_EQ(p.model->measuringPosition(), 0);
  p.dialog->removeEntry(0);
  EXPECT_EQ(p.model->measuringPosition(), 0);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));

  EXPECT_EQ(p.entries(), measuredEntries({"tone-698.ogg", "tone-523.flac"}));
  EXPECT_EQ(countUpdatesFor(*p.player, paths[0]), 0);
  EXPECT_EQ(p.model->order().size(), 2);
}

TEST(PlaylistLengthCalc, FileDeletedBeforeItsTurnIsDroppedWithoutAMessage) {
  PlayerWithDialog p;
  ModalWatcher watcher;
  const std::vector<std::string> paths = copyFixtures({"tone-587.mp3", "tone-698.ogg", "tone-523.flac"});
  p.player->addFiles(paths, -1);
  ASSERT_EQ(std::remove(paths[1].c_str()), 0);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));

  EXPECT_EQ(p.entries(), measuredEntries({"tone-587.mp3", "tone-523.flac"}));
  EXPECT_EQ(text(p.dialog->getTotalLabel()->getText()), "2 Item(s) - 0:06");
  EXPECT_TRUE(watcher.boxTexts.empty());
  EXPECT_EQ(p.model->order().size(), 2);
}

TEST(PlaylistLengthCalc, UndecodableFileIsReportedOnceThenRemoved) {
  PlayerWithDialog p;
  ModalWatcher watcher;
  std::vector<std::string> paths = copyFixtures({"tone-587.mp3", "tone-698.ogg"});
  const std::string corrupt = testing_support::makeTempFolder("bad") + "/noise.mp3";
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u + 13u) % 251u);
  ASSERT_TRUE(testing_support::writeFile(corrupt, noise));
  paths.insert(paths.begin() + 1, corrupt);

  p.player->addFiles(paths, -1);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));

  EXPECT_EQ(p.entries(), measuredEntries({"tone-587.mp3", "tone-698.ogg"}));
  ASSERT_EQ(watcher.boxTexts.size(), 1u);
  bool matchesAnEngineText = false;
  for (int code = 1; code < static_cast<int>(engine::Result::Count_); ++code) {
    matchesAnEngineText |= watcher.boxTexts[0] == failureText(corrupt, engine::resultText(code));
  }
  EXPECT_TRUE(matchesAnEngineText) << watcher.boxTexts[0];
  EXPECT_EQ(countUpdatesFor(*p.player, corrupt), 0);
}

TEST(PlaylistLengthCalc, ARunOfFailuresGetsOneBoxAndALoneFailureTheBoxOfItsOwn) {
  // Seven empty files in a row, a good file, then one more empty file.
  PlayerWithDialog p;
  ModalWatcher watcher;
  const std::string folder = testing_support::makeTempFolder("empty");
  std::vector<std::string> empties;
  for (int i = 0; i < 8; ++i) {
    empties.push_back(folder + "/empty" + std::to_string(i) + ".mp3");
    ASSERT_TRUE(testing_support::writeFile(empties.back(), ""));
  }
  const std::vector<std::string> good = copyFixtures({"tone-587.mp3", "tone-698.ogg"});
  std::vector<std::string> paths = {good[0]};
  paths.insert(paths.end(), empties.begin(), empties.begin() + 7);
  paths.push_back(good[1]);
  paths.push_back(empties[7]);
  addAndMeasure(p, paths);

  EXPECT_EQ(p.entries(), measuredEntries({"tone-587.mp3", "tone-698.ogg"}));
  EXPECT_EQ(p.model->order().size(), 2);
  ASSERT_EQ(watcher.boxTexts.size(), 2u);
  const std::string reason = engine::resultText(engine::Result::Format);
  std::string run = "Error|An error happened while calculating track length of 7 tracks!\n";
  for (int i = 0; i < 5; ++i) run += "Track: " + empties[i] + "\nError: " + reason + "\n";
  run += "... and 2 more.\nThey will be removed from the list.\n";
  EXPECT_EQ(watcher.boxTexts[0], run);
  EXPECT_EQ(watcher.boxTexts[1], failureText(empties[7], reason));
}

TEST(PlaylistLengthCalc, OpenWithoutAHandleIsReportedAndRemovedNotRetried) {
  // A system that was never initialised gives no sound handle at all.
  std::unique_ptr<engine::System> idle;
  ASSERT_EQ(engine::System::create(idle), engine::Result::Ok);
  PlayerWithDialog p(idle.get());
  ModalWatcher watcher;
  const std::vector<std::string> paths = copyFixtures({"tone-587.mp3"});
  p.player->addFiles(paths, -1);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }, 5000));

  EXPECT_EQ(p.model->count(), 0);
  EXPECT_EQ(watcher.boxTexts,
            std::vector<std::string>{failureText(paths[0], engine::resultText(engine::Result::NotInitialised))});
}

TEST(PlaylistLengthCalc, SecondRunTakesLengthsFromTheLibraryAndOpensOnlyForTags) {
  const std::vector<std::string> fixtures = {"tone-587.mp3", "tone-698.ogg", "tone-523.flac"};
  const std::vector<std::string> paths = copyFixtures(fixtures);
  for (const std::string& path : paths) {
    LibraryTrack track;
    track.filename = FXPath::name(path.c_str());
    track.path = FXPath::directory(path.c_str());
    track.type = "MP3";
    track.changed = static_cast<FXint>(FXStat::modified(path.c_str()));
    track.md5 = fingerprint(path.c_str());
    ASSERT_TRUE(testing_support::testLibraryWriter().insertTrack(track));
  }
  PlayerWithDialog p;
  addAndMeasure(p, paths);
  EXPECT_EQ(p.player->updates.size(), 3u);  // nothing cached: three accurate-time opens

  // A length the library holds wins over the file's own.
  ASSERT_TRUE(testing_support::testLibraryWriter().updateLength(fingerprint(paths[0].c_str()).text(), 42));
  p.player->updates.clear();
  p.player->clearPlaylist(false);
  addAndMeasure(p, paths);
  EXPECT_TRUE(p.player->updates.empty());  // no accurate-time open, so nothing measured
  EXPECT_EQ(p.entries(), (std::vector<std::string>{titleOf(fixtures[0]) + "|42", titleOf(fixtures[1]) + "|3",
                                                   titleOf(fixtures[2]) + "|3"}));
  EXPECT_EQ(text(p.dialog->getTotalLabel()->getText()), "3 Item(s) - 0:48");
}

TEST(PlaylistLengthCalc, RemoveAllWhileMeasuringStopsAndTheNextListIsMeasured) {
  PlayerWithDialog p;
  const std::vector<std::string> paths = copyFixtures({"tone-587.mp3", "tone-698.ogg"});
  p.player->addFiles(paths, -1);
  ASSERT_TRUE(runUntil([&] { return p.dialog->steps >= 1; }));
  p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, PlaylistDialog::ID_CLEAR_LIST), nullptr);
  EXPECT_FALSE(p.dialog->isLengthCalcPending());
  EXPECT_EQ(p.model->count(), 0);

  addAndMeasure(p, paths);
  EXPECT_EQ(p.entries(), measuredEntries({"tone-587.mp3", "tone-698.ogg"}));
}

TEST(PlaylistLengthCalc, OpenThatNeverFinishesIsReportedAfterTenSecondsAndKeptUnmeasured) {
  PlayerWithDialog p;
  ModalWatcher watcher;
  const std::vector<std::string> paths = copyFixtures({"tone-587.mp3", "tone-698.ogg"});
  {
    testing_support::StalledOpen stalled(paths[0]);
    p.player->addFiles(paths, -1);
    ASSERT_TRUE(runUntil([&] { return !watcher.boxTexts.empty(); }, 20000));
    EXPECT_EQ(watcher.boxTexts, std::vector<std::string>{
                                    "Error|An error happened while calculating track length!\nTrack: " + paths[0] +
                                    "\nError: The file did not finish opening within 10 seconds.\n"
                                    "It stays in the list without a length.\n"});
  }
  // The slow file is not damaged: it stays, unmeasured, and the walk goes on.
  ASSERT_TRUE(runUntil([&] { return !p.dialog->isLengthCalcPending(); }));
  EXPECT_EQ(p.entries(), (std::vector<std::string>{"tone-587|-1", measuredEntries({"tone-698.ogg"})[0]}));
  EXPECT_EQ(watcher.boxTexts.size(), 1u);
  EXPECT_EQ(countUpdatesFor(*p.player, paths[0]), 0);
}

TEST(PlaylistLengthCalc, EntriesOnAMissingFolderAreKeptUnmeasured) {
  // A drive that is not mounted: the folder itself is gone. A file deleted
  // from a folder that still exists is dropped as before.
  PlayerWithDialog p;
  ModalWatcher watcher;
  const std::vector<std::string> paths = copyFixtures({"tone-587.mp3", "tone-698.ogg", "tone-523.flac"});
  const std::string away = testing_support::makeTempFolder("drive") + "/Music";
  p.model->append("Away Song", 200, (away + "/away.mp3").c_str());
  p.model->append("", -1, (away + "/other.ogg").c_str());
  p.model->orderAppended(2, -1);
  ASSERT_EQ(std::remove(paths[1].c_str()), 0);
  p.player->addFiles(paths, -1);
  ASSERT_TRUE(runUntil([&] { return !p.dialog->isLengthCalcPending(); }));

  EXPECT_EQ(p.entries(), (std::vector<std::string>{"Away Song|-1", "other|-1",
                                                   measuredEntries({"tone-587.mp3"})[0],
                                                   measuredEntries({"tone-523.flac"})[0]}));
  EXPECT_TRUE(watcher.boxTexts.empty());
  EXPECT_EQ(p.model->order().size(), 4);
}

TEST(PlaylistLengthCalc, AnEntryMovedBeforeTheMeasuringPositionIsStillMeasured) {
  PlayerWithDialog p;
  const std::vector<std::string> measured = copyFixtures({"tone-587.mp3", "tone-698.ogg"});
  addAndMeasure(p, measured);
  ASSERT_EQ(p.model->measuringPosition(), 2);
  // A new entry is dragged to the top before its turn came: the walk, which
  // had ended, runs again by itself and reaches it.
  const std::vector<std::string> added = copyFixtures({"tone-523.flac"});
  p.model->append("", -1, added[0].c_str());
  p.model->orderAppended(1, -1);
  p.model->move(0, 2);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));
  EXPECT_EQ(p.entries().front(), measuredEntries({"tone-523.flac"})[0]);
}

// ---------------------------------------------------------------------------
// Several opens at once, ahead of the measuring position

namespace {

std::string damagedFile() {
  const std::string path = testing_support::makeTempFolder("bad") + "/noise.mp3";
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u + 13u) % 251u);
  EXPECT_TRUE(testing_support::writeFile(path, noise));
  return path;
}

// The files as a scan stores them, with the engine's length of each fixture
// (`fixtures[i]` is the file at `paths[i]`).
void storeInLibrary(const std::vector<std::string>& paths, const std::vector<std::string>& fixtures) {
  DBHandler& database = testing_support::testLibraryWriter();
  for (size_t i = 0; i < paths.size(); ++i) {
    LibraryTrack track;
    track.filename = FXPath::name(paths[i].c_str());
    track.path = FXPath::directory(paths[i].c_str());
    track.type = "MP3";
    track.changed = static_cast<FXint>(FXStat::modified(paths[i].c_str()));
    track.md5 = fingerprint(paths[i].c_str());
    ASSERT_TRUE(database.insertTrack(track));
    ASSERT_TRUE(database.updateLength(track.md5.text(), engineSeconds(fixtures[i])));
  }
}

// Answers each message box after running `whileOpen` (once, at the first
// box), as a user who edits the list while the box waits and then presses OK.
class BoxWithEdit : public FXObject {
  FXDECLARE(BoxWithEdit)
  BoxWithEdit() = default;

public:
  explicit BoxWithEdit(std::function<void()> edit) : whileOpen(std::move(edit)) { app().addTimeout(this, 1, 30); }
  ~BoxWithEdit() override { app().removeTimeout(this, 1); }
  long onTimeout(FXObject*, FXSelector, void*) {
    if (auto* box = dynamic_cast<FXMessageBox*>(app().getModalWindow())) {
      texts.push_back(testing_support::messageBoxText(box));
      if (whileOpen) std::exchange(whileOpen, nullptr)();
      box->handle(this, FXSEL(SEL_COMMAND, FXMessageBox::ID_CLICKED_OK), nullptr);
    }
    app().addTimeout(this, 1, 30);
    return 1;
  }
  std::vector<std::string> texts;

private:
  std::function<void()> whileOpen;
};

FXDEFMAP(BoxWithEdit) BoxWithEditMap[] = {FXMAPFUNC(SEL_TIMEOUT, 1, BoxWithEdit::onTimeout)};
FXIMPLEMENT(BoxWithEdit, FXObject, BoxWithEditMap, ARRAYNUMBER(BoxWithEditMap))

}  // namespace

TEST(PlaylistLengthCalc, AFailureAmongOpensRunningAheadRemovesOnlyItAndTheOthersAreMeasuredInListOrder) {
  // The library knows the lengths, so the tag-only opens run many at once.
  std::vector<std::string> fixtures = {"tone-587.mp3", "tone-698.ogg", "tone-523.flac",
                                       "tone-659-vbr.mp3", "tone-784.wma", "tone-440.wav"};
  std::vector<std::string> paths = copyFixtures(fixtures);
  storeInLibrary(paths, fixtures);
  const std::string corrupt = damagedFile();
  paths.insert(paths.begin() + 3, corrupt);
  PlayerWithDialog p;
  ModalWatcher watcher;
  addAndMeasure(p, paths);

  EXPECT_EQ(p.entries(), measuredEntries(fixtures));
  ASSERT_EQ(watcher.boxTexts.size(), 1u);
  const std::string heading = "Error|An error happened while calculating track length!\nTrack: " + corrupt + "\nError: ";
  EXPECT_EQ(watcher.boxTexts[0].compare(0, heading.size(), heading), 0) << watcher.boxTexts[0];
  EXPECT_EQ(p.model->order().size(), 6);
  // Known lengths: nothing measured, nothing told to the library.
  EXPECT_TRUE(p.player->updates.empty());

  // New files (accurate-time opens): the library learns their lengths in list order.
  const std::vector<std::string> fresh = copyFixtures(fixtures);
  p.player->clearPlaylist(false);
  addAndMeasure(p, fresh);
  ASSERT_EQ(p.player->updates.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(p.player->updates[i].md5, fingerprint(fresh[i].c_str()).text());
}

TEST(PlaylistLengthCalc, EntriesRemovedOrMovedWhileTheirOpensRunKeepTheirOwnResults) {
  PlayerWithDialog p;
  ModalWatcher watcher;
  const std::vector<std::string> paths = copyFixtures(kSixFormats);
  storeInLibrary({paths[3], paths[4], paths[5]}, {kSixFormats[3], kSixFormats[4], kSixFormats[5]});
  p.player->addFiles(paths, -1);
  // The first step opens several entries at once; edit them before they are shown.
  ASSERT_TRUE(runUntil([&] { return p.dialog->steps >= 1; }));
  p.dialog->removeEntry(1);  // tone-523.flac
  p.model->move(0, 3);       // tone-698.ogg to the top
  p.model->move(4, 1);       // tone-440.wav to the end
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));

  EXPECT_EQ(p.entries(), measuredEntries({"tone-698.ogg", "tone-587.mp3", "tone-659-vbr.mp3", "tone-784.wma",
                                          "tone-440.wav"}));
  EXPECT_EQ(countUpdatesFor(*p.player, paths[1]), 0);
  EXPECT_TRUE(watcher.boxTexts.empty());
}

TEST(PlaylistLengthCalc, TheBoxOfAFailureRemovesTheEntryThatFailedWhateverMovedWhileItWasOpen) {
  PlayerWithDialog p;
  std::vector<std::string> paths = copyFixtures({"tone-587.mp3", "tone-698.ogg", "tone-523.flac"});
  const std::string corrupt = damagedFile();
  paths.insert(paths.begin() + 1, corrupt);
  // While the box is open the failed entry moves to the end and the entry
  // before it is removed: the rows around it change twice.
  BoxWithEdit box([&] {
    p.model->move(3, 1);
    p.dialog->removeEntry(0);
  });
  addAndMeasure(p, paths);

  EXPECT_EQ(box.texts.size(), 1u);
  EXPECT_EQ(p.entries(), measuredEntries({"tone-698.ogg", "tone-523.flac"}));
  EXPECT_EQ(p.model->order().size(), 2);
}

TEST(PlaylistLengthCalc, RemovingOrClearingReleasesAnOpenThatHangs) {
  // An open that hangs holds the engine's open worker until it is released:
  // the other files could not open before its ten seconds ran out.
  PlayerWithDialog p;
  ModalWatcher watcher;
  const std::vector<std::string> paths = copyFixtures({"tone-587.mp3", "tone-698.ogg", "tone-523.flac"});
  testing_support::StalledOpen stalled(paths[0]);
  p.player->addFiles({paths[0], paths[1]}, -1);
  ASSERT_TRUE(runUntil([&] { return p.dialog->steps >= 1; }));
  p.dialog->removeEntry(0);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }, 5000));
  EXPECT_EQ(p.entries(), measuredEntries({"tone-698.ogg"}));

  const int stepsBefore = p.dialog->steps;
  p.player->addFiles({paths[0]}, -1);
  ASSERT_TRUE(runUntil([&] { return p.dialog->steps > stepsBefore; }));
  p.dialog->handle(p.dialog, FXSEL(SEL_COMMAND, PlaylistDialog::ID_CLEAR_LIST), nullptr);
  p.player->addFiles({paths[2]}, -1);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }, 5000));
  EXPECT_EQ(p.entries(), measuredEntries({"tone-523.flac"}));
  EXPECT_TRUE(watcher.boxTexts.empty());
}

TEST(PlaylistLengthCalc, TheListShowsResultsInBatchesNotEntryByEntry) {
  const std::vector<std::string> names(30, "tone-587.mp3");
  std::vector<std::string> paths;
  for (int i = 0; i < 30; ++i) paths.push_back(copyFixtures({names[i]})[0]);
  storeInLibrary(paths, names);
  PlayerWithDialog p;
  p.player->addFiles(paths, -1);
  int shown = 0;
  int changes = 0;
  ASSERT_TRUE(runUntil([&] {
    int measured = 0;
    for (int i = 0; i < p.model->count(); ++i) measured += p.model->entry(i).needsInfo ? 0 : 1;
    changes += measured != shown ? 1 : 0;
    shown = measured;
    return p.calcDone();
  }));
  EXPECT_EQ(shown, 30);
  EXPECT_LT(changes, 10);
}

TEST(PlaylistLengthCalc, TheLastTrackOfADiscImageIsMeasuredFromItsRangeWithoutTheLibrary) {
  // The sheet beside its WAV image, and a FLAC image holding the sheet: only
  // the tracks that run to the image's end (1.93 s) are left to measure, and
  // keep the sheet's title, which the image's tags do not hold.
  PlayerWithDialog p;
  const std::vector<std::string> paths = copyFixtures({"cue-image.cue", "cue-image.wav", "cue-image.flac"});
  p.player->addFiles({paths[0], paths[2]}, -1);
  ASSERT_TRUE(runUntil([&] { return p.calcDone(); }));

  const std::vector<std::string> disc = {"Fixture Band - One|2", "Fixture Band - Two|2", "Guest - Three|2",
                                         "Fixture Band - Four|1", "Fixture Band - Five|1"};
  std::vector<std::string> expected = disc;
  expected.insert(expected.end(), disc.begin(), disc.end());
  EXPECT_EQ(p.entries(), expected);
  EXPECT_TRUE(p.player->updates.empty()) << "the library keeps no cue tracks";
}
