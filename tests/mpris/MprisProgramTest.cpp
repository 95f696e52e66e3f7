// The real program on a private session bus: it takes the bus name at
// start-up, a second launch's hand-off is announced to peers, and Quit
// closes it as Alt+F4 does (the settings are saved, the process ends well).

#include "GuiDriving.h"
#include "SessionBus.h"
#include "TestApp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;
using mpris_test::Peer;

namespace {

// Puts "busctl --user" before the arguments and runs it through runProcess with 20 as its limit.
ProcessResult busctl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"busctl", "--user"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProcess(argv, {}, 20);
}

// busctl prints the type letter and then the value, for example s "Playing" and a line end, and
// the test compares that text whole.
std::string playerProperty(const std::string& name) {
  return busctl({"get-property", "org.mpris.MediaPlayer2.tarnwick", "/org/mpris/MediaPlayer2",
                 "org.mpris.MediaPlayer2.Player", name})
      .output;
}

}  // namespace

// The first launch plays a tone, with its data folder in the sandbox. The second launch, given
// another file, must exit 0 after handing the file over, and the peer sees this as CanGoNext
// turning true. Quit over the bus must end the first process with status 0 and leave a saved list
// naming the handed-over file.
TEST(MediaControlsOfTheProgram, HandOffIsAnnouncedAndQuitClosesThePlayer) {
  mpris_test::PrivateSessionBus bus;
  const std::string bin = makeTempFolder("bin");
  const std::string dataHome = makeTempFolder("data");
  const std::vector<std::string> env{"XDG_DATA_HOME=" + dataHome, "DBUS_SESSION_BUS_ADDRESS=" + bus.address()};
  BackgroundProcess player = startProcess({buildFolder() + "/tarnwick", fixturePath("tone-440.wav")}, env, {},
                                          bin + "/output.txt");
  ASSERT_TRUE(waitUntil([] { return playerProperty("PlaybackStatus") == "s \"Playing\"\n"; }, 40))
      << readFile(bin + "/output.txt");
  EXPECT_EQ(playerProperty("CanGoNext"), "b false\n");

  Peer peer(testApp());
  ASSERT_TRUE(peer.waitForPlayer());
  ASSERT_EQ(runProcess({buildFolder() + "/tarnwick", fixturePath("tone-523.flac")}, env, 30).exitCode, 0);
  EXPECT_TRUE(peer.waitForValue("CanGoNext", "true")) << "the handed-over file follows the playing one";

  ASSERT_EQ(busctl({"call", "org.mpris.MediaPlayer2.tarnwick", "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2",
                    "Quit"})
                .exitCode,
            0);
  EXPECT_EQ(waitProcess(player, 20), 0) << readFile(bin + "/output.txt");
  const std::string list = readFile(dataHome + "/TarnwickAudioPlayer/last.m3u");
  EXPECT_NE(list.find("tone-523.flac"), std::string::npos) << "saved at the close: " << list;
}
