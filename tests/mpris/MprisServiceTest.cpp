// The player's media controls over a private session bus, with the real
// player window and engine in this process: the root interface's values,
// each transport command against the player's own state, the properties a
// peer sets, seeking, opening a URI, and the signals a peer receives when
// the state changes through the player's own buttons, the end of a track or
// a seek on the slider. Without a session bus the player runs on and says
// so once.

#include "GuiDriving.h"
#include "SessionBus.h"
#include "TestApp.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "mpris/MprisService.h"
#include "mpris/MprisState.h"
#include "platform/DataPaths.h"
#include "player/PlayerWindow.h"
#include "widgets/MySlider.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace FX;
using namespace testing_support;
using mpris_test::Peer;

namespace {

// Short alias for the player interface, which most property reads use.
const char* const kPlayer = Peer::kPlayer;

// Three tagged tones of 3 s each.
std::vector<std::string> tones() {
  return {fixturePath("tone-440.wav"), fixturePath("tone-523.flac"), fixturePath("tone-587.mp3")};
}

/// The control of the window that sends `message`.
FXWindow* controlSending(FXWindow* window, FXSelector message) {
  // Depth-first in child order: a child matches only when it sends this selector and also has a
  // target, and the first such child wins.
  for (FXWindow* child = window->getFirst(); child; child = child->getNext()) {
    if (child->getSelector() == message && child->getTarget()) return child;
    if (FXWindow* found = controlSending(child, message)) return found;
  }
  return nullptr;
}

// The bus lives for the whole suite. Each test gets a new player window, a service on that
// window's playback, and a peer that has seen the player's name appear.
class MediaControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bus = new mpris_test::PrivateSessionBus(); }
  static void TearDownTestSuite() {
    delete bus;
    bus = nullptr;
  }

  void SetUp() override {
    // Removing the saved settings and the last list keeps one test's state from loading into the
    // next window.
    std::remove(userDataPath("player.ini").c_str());
    std::remove(userDataPath("last.m3u").c_str());
    window = new PlayerWindow(&testApp(), testServices(), "");
    window->create();
    settle(testApp());
    // The first callable brings the window to the front for Raise; the second does nothing here.
    service = std::make_unique<MprisService>(testApp(), window->playback(), testServices().tagReader(),
                                             MprisWindow{[this] { window->comeToFront(); }, [] {}});
    ASSERT_TRUE(service->start());
    peer = std::make_unique<Peer>(testApp());
    ASSERT_TRUE(peer->waitForPlayer());
  }

  // Torn down in reverse order: the peer, then the service, which refers to the window's playback,
  // then the window; settle() handles the destruction events.
  void TearDown() override {
    peer.reset();
    service.reset();
    delete window;
    settle(testApp());
  }

  /// The three tones in the list, the first one loaded and stopped.
  void loadTones() {
    window->playback().addPaths(tones(), 0);
    ASSERT_TRUE(window->playback().hasLoadedTrack());
  }
  std::string status() { return peer->get(kPlayer, "PlaybackStatus"); }
  // The object path is built from the entry's id, not its position in the list.
  std::string trackOf(int index) { return trackObjectPath(window->playback().playlist().entry(index).id); }
  // Moves the real pointer to the control's centre in screen coordinates and clicks button 1 with
  // xdotool, so the change goes through the window's own handling.
  void click(FXSelector message) {
    FXWindow* control = controlSending(window, message);
    ASSERT_NE(control, nullptr);
    std::vector<std::string> args{"mousemove"};
    for (const std::string& p : screenPoint(control, control->getWidth() / 2, control->getHeight() / 2)) {
      args.push_back(p);
    }
    args.insert(args.end(), {"click", "1"});
    xdotool(testApp(), args);
  }

  static mpris_test::PrivateSessionBus* bus;
  PlayerWindow* window = nullptr;
  std::unique_ptr<MprisService> service;
  std::unique_ptr<Peer> peer;
};

mpris_test::PrivateSessionBus* MediaControls::bus = nullptr;

}  // namespace

TEST_F(MediaControls, TheRootInterfaceNamesThePlayerAndWhatItOpens) {
  EXPECT_EQ(peer->get(Peer::kRoot, "Identity"), "Tarnwick Audio Player");
  EXPECT_EQ(peer->get(Peer::kRoot, "DesktopEntry"), "tarnwick");
  EXPECT_EQ(peer->get(Peer::kRoot, "CanQuit"), "true");
  EXPECT_EQ(peer->get(Peer::kRoot, "CanRaise"), "true");
  EXPECT_EQ(peer->get(Peer::kRoot, "HasTrackList"), "false");
  EXPECT_EQ(peer->get(Peer::kRoot, "SupportedUriSchemes"), "file");
  EXPECT_EQ(peer->get(Peer::kRoot, "SupportedMimeTypes"),
            "audio/mpeg|audio/x-mp3|audio/flac|audio/x-flac|audio/ogg|audio/x-vorbis+ogg|audio/vorbis|"
            "audio/x-wav|audio/wav|audio/x-ms-wma|audio/midi|audio/x-midi|audio/x-mod|audio/x-xm|audio/x-it|"
            "audio/x-s3m|audio/x-mpegurl|audio/mpegurl|audio/x-opus+ogg|audio/opus|audio/mp4|audio/x-m4a|audio/aac|"
            "audio/x-ape|audio/x-wavpack|audio/x-aiff|audio/aiff|audio/x-flac+ogg|application/x-cue");
  // An empty player: nothing to play, pause or seek; it always takes commands.
  EXPECT_EQ(status(), "Stopped");
  EXPECT_TRUE(peer->metadata().empty());
  for (const char* name : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"}) {
    EXPECT_EQ(peer->get(kPlayer, name), "false") << name;
  }
  EXPECT_EQ(peer->get(kPlayer, "CanControl"), "true");
  EXPECT_EQ(peer->get(kPlayer, "Rate"), "1");
  EXPECT_EQ(peer->get(kPlayer, "MinimumRate"), "1");
  EXPECT_EQ(peer->get(kPlayer, "MaximumRate"), "1");

  // Raise shows a hidden window.
  window->hide();
  ASSERT_TRUE(peer->call(Peer::kRoot, "Raise"));
  EXPECT_TRUE(window->shown());
}

// PlayPause is first sent by a separate busctl process. The event loop runs until the playback is
// playing, and only then is busctl's exit checked.
TEST_F(MediaControls, TransportCommandsDriveThePlayerAndAreAnnounced) {
  loadTones();
  EXPECT_EQ(status(), "Stopped");
  EXPECT_EQ(peer->get(kPlayer, "CanGoPrevious"), "false");
  EXPECT_EQ(peer->get(kPlayer, "CanGoNext"), "true");

  // busctl, as a script or a desktop's command would use it.
  BackgroundProcess busctl =
      startProcess({"busctl", "--user", "call", MprisService::kBusName, MprisService::kObjectPath, kPlayer, "PlayPause"});
  ASSERT_TRUE(runUntil(testApp(), [&] { return window->playback().heardState() == PlayState::Playing; }));
  EXPECT_EQ(waitProcess(busctl, 10), 0);
  ASSERT_TRUE(peer->waitForChange("PlaybackStatus"));
  EXPECT_EQ(peer->changes("PlaybackStatus").back(), "Playing");

  const mpris_test::Metadata first = peer->metadata();
  EXPECT_EQ(first.at("mpris:trackid"), trackOf(0));
  EXPECT_EQ(first.at("xesam:url"), "file://" + tones()[0]);
  // mpris:length is in microseconds, so the 3 s tone reads 3000000.
  EXPECT_EQ(first.at("mpris:length"), "3000000");

  struct Step {
    const char* method;
    const char* status;
    int entry;  // the playing entry afterwards
  };
  // Each row gives a command, the status after it and the playing entry. Repeated Pause or Play
  // leaves the status unchanged; Next while paused moves on but stays paused; Stop keeps entry 1,
  // so the following Play plays it.
  const Step steps[] = {{"Next", "Playing", 1}, {"Pause", "Paused", 1},   {"Pause", "Paused", 1},
                        {"Play", "Playing", 1}, {"Play", "Playing", 1},   {"PlayPause", "Paused", 1},
                        {"Next", "Paused", 2},  {"PlayPause", "Playing", 2}, {"Previous", "Playing", 1},
                        {"Stop", "Stopped", 1}, {"Play", "Playing", 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.method);
    ASSERT_TRUE(peer->call(kPlayer, step.method));
    EXPECT_EQ(status(), step.status);
    EXPECT_EQ(window->playback().playlist().playingIndex(), step.entry);
    EXPECT_EQ(peer->metadata()["mpris:trackid"], trackOf(step.entry));
  }
  // Every change was announced, in order; repeated commands announced nothing.
  EXPECT_EQ(peer->changes("PlaybackStatus"),
            (std::vector<std::string>{"Playing", "Paused", "Playing", "Paused", "Playing", "Stopped", "Playing"}));
  EXPECT_EQ(peer->changes("Metadata"), (std::vector<std::string>{trackOf(0), trackOf(1), trackOf(2), trackOf(1)}));

  // The tags of the FLAC tone.
  const mpris_test::Metadata second = peer->metadata();
  EXPECT_EQ(second.at("xesam:title"), "Tone 523 Hz");
  EXPECT_EQ(second.at("xesam:artist"), "Fixture Artist");
  EXPECT_EQ(second.at("xesam:album"), "Fixture Album");
  EXPECT_EQ(second.at("xesam:genre"), "Electronic");
}

// Each click goes through the window's real controls, and the peer must receive every property
// change that results.
TEST_F(MediaControls, ChangesMadeInTheWindowAreAnnounced) {
  loadTones();
  click(PlayerWindow::ID_PLAYPAUSE);
  EXPECT_TRUE(peer->waitForValue("PlaybackStatus", "Playing"));
  click(PlayerWindow::ID_NEXT);
  EXPECT_TRUE(peer->waitForValue("Metadata", trackOf(1)));
  click(PlayerWindow::ID_REPEAT);
  EXPECT_TRUE(peer->waitForValue("LoopStatus", "Playlist"));
  click(PlayerWindow::ID_SHUFFLE);
  EXPECT_TRUE(peer->waitForValue("Shuffle", "true"));
  click(PlayerWindow::ID_SHUFFLE);
  EXPECT_TRUE(peer->waitForValue("Shuffle", "false"));

  // A seek (as the position slider's release makes) is a jump.
  window->playback().seek(2000);
  ASSERT_TRUE(peer->waitForSeeks(1));
  // Seeked is in microseconds: the 2000 passed to seek reads about 2000000, allowing 300000 either
  // way.
  EXPECT_NEAR(static_cast<double>(peer->seeks().back()), 2000000.0, 300000.0);

  // The end of the track moves to the next one.
  EXPECT_TRUE(peer->waitForValue("Metadata", trackOf(2)));
  EXPECT_EQ(status(), "Playing");
}

// SetPosition with the current track's id moves within that track. A different entry's id, a
// position past the 3 s length, a negative position or an unknown id are all accepted as calls,
// but nothing moves.
TEST_F(MediaControls, SeekingMovesWithinTheTrackAndPastItsEndToTheNext) {
  loadTones();
  ASSERT_TRUE(peer->call(kPlayer, "Play"));
  ASSERT_TRUE(peer->setPosition(trackOf(0), 1500000));
  ASSERT_TRUE(peer->waitForSeeks(1));
  EXPECT_NEAR(static_cast<double>(peer->seeks()[0]), 1500000.0, 100000.0);
  const auto position = [&] { return std::stoll(peer->get(kPlayer, "Position")); };
  EXPECT_GE(position(), 1400000);

  // Another entry's track id, or a position outside the track: nothing moves.
  ASSERT_TRUE(peer->setPosition(trackOf(1), 200000));
  ASSERT_TRUE(peer->setPosition(trackOf(0), 4000000));
  ASSERT_TRUE(peer->setPosition(trackOf(0), -1));
  ASSERT_TRUE(peer->setPosition("/org/tarnwick/Player/Track/999", 0));
  // drain handles the peer's incoming messages for 400 ms, so a stray Seeked would have arrived
  // before the count is taken.
  peer->drain(400);
  EXPECT_EQ(peer->seeks().size(), 1u);
  EXPECT_GE(position(), 1400000);
  EXPECT_EQ(window->playback().playlist().playingIndex(), 0);

  // Relative: back before the start goes to the start; past the end to the next track.
  ASSERT_TRUE(peer->callWithInt64("Seek", -60000000));
  ASSERT_TRUE(peer->waitForSeeks(2));
  // A seek of -60 s stops at the start, so the reported position is under 0.2 s.
  EXPECT_LT(peer->seeks()[1], 200000);
  ASSERT_TRUE(peer->callWithInt64("Seek", 1000000));
  ASSERT_TRUE(peer->waitForSeeks(3));
  EXPECT_NEAR(static_cast<double>(peer->seeks()[2]), 1000000.0, 250000.0);
  // INT64_MAX goes past the end, which moves to the next entry instead of seeking.
  ASSERT_TRUE(peer->callWithInt64("Seek", INT64_MAX));
  EXPECT_EQ(window->playback().playlist().playingIndex(), 1);
  EXPECT_EQ(peer->metadata()["mpris:trackid"], trackOf(1));
}

// Volume 0..1 maps to slider 0..100: 0.5 gives 50, -3 stops at 0, 7 at 100, and 0.254 gives 25 and
// reads back 0.25. Each of the four sets is announced.
TEST_F(MediaControls, PeersSetVolumeModesAndRateWithinTheirRanges) {
  loadTones();
  struct VolumeCase {
    double set;
    int slider;
    const char* read;
  };
  for (const VolumeCase& c : {VolumeCase{0.5, 50, "0.5"}, VolumeCase{-3, 0, "0"}, VolumeCase{7, 100, "1"},
                              VolumeCase{0.254, 25, "0.25"}}) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(peer->set("Volume", "d", &c.set));
    EXPECT_EQ(window->getVolumeSlider()->getValue(), c.slider);
    EXPECT_EQ(peer->get(kPlayer, "Volume"), c.read);
  }
  EXPECT_EQ(peer->changes("Volume").size(), 4u);

  struct LoopCase {
    const char* set;
    bool accepted;
    bool repeat;
    const char* read;
  };
  // "Track" is accepted but turns on the single repeat mode, which reads back as Playlist. The
  // names are case-sensitive, so "track" and the empty text are refused and leave repeat on.
  for (const LoopCase& c : {LoopCase{"Playlist", true, true, "Playlist"}, LoopCase{"None", true, false, "None"},
                            LoopCase{"Track", true, true, "Playlist"}, LoopCase{"track", false, true, "Playlist"},
                            LoopCase{"", false, true, "Playlist"}}) {
    SCOPED_TRACE(c.set);
    std::string error;
    EXPECT_EQ(peer->set("LoopStatus", "s", c.set, &error), c.accepted) << error;
    if (!c.accepted) {
      EXPECT_EQ(error, "org.freedesktop.DBus.Error.InvalidArgs");
    }
    EXPECT_EQ(window->playback().repeat(), c.repeat);
    auto* check = dynamic_cast<FXCheckButton*>(controlSending(window, PlayerWindow::ID_REPEAT));
    EXPECT_EQ(check->getCheck() == TRUE, c.repeat) << "the check box shows the mode";
    EXPECT_EQ(peer->get(kPlayer, "LoopStatus"), c.read);
  }

  // An int carries the value for type b.
  for (int on : {1, 0}) {
    ASSERT_TRUE(peer->set("Shuffle", "b", &on));
    EXPECT_EQ(window->playback().shuffle(), on == 1);
    auto* check = dynamic_cast<FXCheckButton*>(controlSending(window, PlayerWindow::ID_SHUFFLE));
    EXPECT_EQ(check->getCheck() == TRUE, on == 1);
  }

  // A value of the wrong type, a read-only property, a rate the player has not.
  std::string error;
  EXPECT_FALSE(peer->set("Volume", "s", "loud", &error));
  EXPECT_EQ(error, "org.freedesktop.DBus.Error.InvalidArgs");
  int yes = 1;
  EXPECT_FALSE(peer->set("CanPlay", "b", &yes, &error));
  const double fast = 2.0;
  EXPECT_FALSE(peer->set("Rate", "d", &fast, &error));
  // None of the refused sets changed the volume, which is still at 25.
  EXPECT_EQ(window->getVolumeSlider()->getValue(), 25);

  // Rate 0 pauses, by the interface's rules.
  ASSERT_TRUE(peer->call(kPlayer, "Play"));
  const double zero = 0.0;
  ASSERT_TRUE(peer->set("Rate", "d", &zero));
  EXPECT_EQ(status(), "Paused");
}

// The folder and file names hold a space, a non-ASCII letter, # and %, so the path has to be
// escaped in the URI. The five refused URIs are another scheme, a missing file, a non-local host,
// a relative path and a bad escape, and none of them adds an entry.
TEST_F(MediaControls, OpenUriAddsALocalFileAndPlaysIt) {
  loadTones();
  const std::string folder = makeTempFolder("open") + "/Café au lait #1";
  // makeTempFolder makes only the parent, so the named subfolder is made with mkdir -p.
  ASSERT_EQ(runProcess({"mkdir", "-p", folder}).exitCode, 0);
  const std::string path = folder + "/tone 100%.flac";
  ASSERT_TRUE(writeFile(path, readFile(fixturePath("tone-523.flac"))));

  std::string error;
  for (const std::string& uri : {std::string("http://example.org/a.mp3"), std::string("file:///nonexistent/a.mp3"),
                                 std::string("file://otherhost") + path, std::string("relative.mp3"),
                                 std::string("file:///bad%zzescape.mp3")}) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(peer->callWithString("OpenUri", uri, &error));
    EXPECT_EQ(error, "org.freedesktop.DBus.Error.InvalidArgs");
  }
  EXPECT_EQ(window->playback().playlist().count(), 3);

  const std::string uri = pathToFileUri(path);
  EXPECT_EQ(uri.find(' '), std::string::npos);
  ASSERT_TRUE(peer->callWithString("OpenUri", uri, &error)) << error;
  // The opened file is appended as entry 3 and played at once.
  EXPECT_EQ(window->playback().playlist().count(), 4);
  EXPECT_EQ(window->playback().playlist().playingIndex(), 3);
  EXPECT_EQ(status(), "Playing");
  const mpris_test::Metadata now = peer->metadata();
  EXPECT_EQ(now.at("xesam:url"), uri);
  EXPECT_EQ(now.at("mpris:trackid"), trackOf(3));
}

// Two Next calls from the first cue track reach the third, whose title and performer come from its
// own entry.
TEST_F(MediaControls, ACueTrackShowsItsOwnTitleAndPerformer) {
  window->playback().playPaths({fixturePath("cue-image.cue")});
  ASSERT_TRUE(peer->waitForValue("PlaybackStatus", "Playing"));
  ASSERT_TRUE(peer->call(kPlayer, "Next"));
  ASSERT_TRUE(peer->call(kPlayer, "Next"));
  const mpris_test::Metadata now = peer->metadata();
  EXPECT_EQ(now.at("xesam:title"), "Three");
  EXPECT_EQ(now.at("xesam:artist"), "Guest");
  EXPECT_EQ(now.at("xesam:album"), "Fixture Disc");
}

// The bus address points at a path that does not exist, so start() fails. Playback must still
// work, and the log must hold the notice exactly once, even after 600 ms of the event loop.
TEST(MediaControlsWithoutBus, ThePlayerRunsAndTheLogSaysSoOnce) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  const std::string logBefore = readFile("log.txt");
  PlayerWindow* window = new PlayerWindow(&testApp(), testServices(), "");
  window->create();
  {
    MprisService service(testApp(), window->playback(), testServices().tagReader(), MprisWindow{});
    EXPECT_FALSE(service.start());
    window->playback().addPaths(tones(), 0);
    window->playback().togglePause();
    EXPECT_TRUE(window->playback().heardState() == PlayState::Playing);
    runUntil(testApp(), [] { return false; }, 600);  // announcements would run here
  }
  // Only the text written since the test began is searched; find equal to rfind means a single
  // occurrence.
  const std::string added = readFile("log.txt").substr(logBefore.size());
  const std::string line = "Media controls are off: no session bus";
  ASSERT_NE(added.find(line), std::string::npos) << added;
  EXPECT_EQ(added.find(line), added.rfind(line)) << "said once";

  // The player may close before the service goes, as in the program: the
  // service then touches nothing of it (the sanitizer build checks).
  auto outliving = std::make_unique<MprisService>(testApp(), window->playback(), testServices().tagReader(),
                                                  MprisWindow{});
  EXPECT_FALSE(outliving->start());
  delete window;
  outliving.reset();
  // The variable is removed so later tests in the process see no bus address.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
