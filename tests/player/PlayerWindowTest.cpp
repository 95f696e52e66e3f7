// The player window in this process, under Xvfb: its widget tree, skin,
// texts, and a screenshot compared with a reference image.

#include "player/PlayerWindow.h"
#include "widgets/MySlider.h"
#include "GuiDriving.h"
#include "TestApp.h"
#include "TestServices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fx.h>

#include <unistd.h>

using namespace FX;
using namespace testing_support;

namespace {

class PlayerWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app = &testApp();
    new FXToolTip(app);
    window = new PlayerWindow(app, testServices(), FXString());
    createNewWindows(*app);
    settle();
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  void TearDown() override {
    window->playback().clear(true);
    settle();
  }
  // Lets the X server deliver its exposures and the window paint them.
  static void settle() {
    for (int i = 0; i < 20; ++i) {
      app->flush(TRUE);
      usleep(20000);
      app->runWhileEvents();
      app->repaint();
    }
  }
  static PlaylistModel& playlist() { return window->playback().playlist(); }

  static FXApp* app;
  static PlayerWindow* window;
};

FXApp* PlayerWindowTest::app = nullptr;
PlayerWindow* PlayerWindowTest::window = nullptr;

}  // namespace

TEST_F(PlayerWindowTest, StartsWithTheDefaultSkin) {
  FXLabel* title = window->getTitleLabel();
  FXLabel* info = window->getInfoLabel();
  EXPECT_STREQ(title->getText().text(), "No File Loaded");
  EXPECT_EQ(title->getWidth(), 280);
  EXPECT_EQ(info->getWidth(), 260);
  EXPECT_EQ(title->getFont()->getWeight(), FXuint(FXFont::Bold));
  EXPECT_EQ(title->getFont()->getSlant(), FXuint(FXFont::Italic));
  EXPECT_EQ(title->getTextColor(), FXRGB(0, 238, 0));
  EXPECT_EQ(title->getBackColor(), FXRGB(0, 0, 0));
  EXPECT_EQ(info->getFont()->getSize(), 110u);
  EXPECT_EQ(window->getVolumeSlider()->getValue(), 100);
  EXPECT_FALSE(window->getPositionSlider()->isEnabled());
  const Skin& skin = window->getSkin();
  EXPECT_EQ(skin.colorGrad1, FXRGB(0, 64, 64));
  EXPECT_EQ(skin.colorGrad2, FXRGB(0, 255, 255));
  EXPECT_EQ(skin.gradient->getWidth(), 100);
  EXPECT_EQ(skin.gradient->getHeight(), 40);
  EXPECT_FALSE(window->playback().repeat());
  EXPECT_FALSE(window->playback().shuffle());
  EXPECT_EQ(window->playback().crossFadeMs(), 0);
}

TEST_F(PlayerWindowTest, TitleIsCutToFortyFiveCharactersAndTheWidth) {
  const struct {
    std::string label;
    std::string shown;
  } cases[] = {
      {std::string(60, 'i'), std::string(42, 'i') + "..."},
      {std::string(45, 'i'), std::string(45, 'i')},
      {"Rock & Roll", "Rock & Roll"},  // written "&&": shown as one ampersand, no hot key
  };
  for (const auto& c : cases) {
    playlist().append(c.label.c_str(), 10, "/music/x.mp3");
    playlist().setPlaying(playlist().count() - 1);
    window->updateTitle();
    EXPECT_EQ(std::string(window->getTitleLabel()->getText().text()), c.shown);
  }
  // Wide letters: cut further so the text fits 280 pixels.
  playlist().append(std::string(60, 'W').c_str(), 10, "/music/w.mp3");
  playlist().setPlaying(playlist().count() - 1);
  window->updateTitle();
  const FXString shown = window->getTitleLabel()->getText();
  EXPECT_LT(shown.length(), 45);
  EXPECT_EQ(shown.right(3), FXString("..."));
  EXPECT_LE(window->getTitleLabel()->getFont()->getTextWidth(shown.left(shown.length() - 3) + "WWW"), 280);
}

TEST_F(PlayerWindowTest, StatusLineShowsPositionLengthBitrateAndStatus) {
  // A 30 s MP3 loaded by an add: stopped at its beginning, its bitrate
  // estimated from the file's size.
  window->playback().addPaths({fixturePath("engine-30s.mp3")}, 0);
  const LoadedTrack& track = window->playback().loadedTrack();
  ASSERT_TRUE(track.loaded);
  const std::string expected = "0:00/0:30 | " + std::to_string(track.bitrateKbps) + "Kbps Stopped";
  EXPECT_GT(track.bitrateKbps, 0);
  EXPECT_EQ(std::string(window->getInfoLabel()->getText().text()), expected);
  window->getPositionSlider()->setValue(23500);
  window->updateStatusLine();
  EXPECT_EQ(std::string(window->getInfoLabel()->getText().text()).substr(0, 9), "0:23/0:30");
}

TEST_F(PlayerWindowTest, LooksLikeTheReference) {
  window->playback().clear(true);
  settle();
  const std::string shot = makeTempFolder("shot") + "/main.png";
  const std::string id = std::to_string(window->id());
  ASSERT_EQ(runProcess({"import", "-window", id, shot}).exitCode, 0);
  const std::string reference = std::string(TARNWICK_SOURCE_DIR) + "/tests/player/reference/main-window.png";
  // Pixels differing by more than 10 % of full scale; a broken layout moves thousands.
  ASSERT_TRUE(fileExists(reference));
  const ProcessResult diff = runProcess({"compare", "-metric", "AE", "-fuzz", "10%", shot, reference, "null:"});
  ASSERT_NE(diff.exitCode, 2) << diff.output;  // 2: the images could not be compared
  const long differing = std::atol(diff.output.c_str());
  EXPECT_LT(differing, 300) << "screenshot " << shot << " differs from " << reference << ": " << diff.output;
  if (getenv("KEEPSHOT")) runProcess({"cp", shot, getenv("KEEPSHOT")});
}

// The wheel changes the volume over the whole window, the seek bar included,
// whether a track is loaded (the bar enabled) or not (the bar disabled).
TEST_F(PlayerWindowTest, TheWheelOverTheSeekBarChangesTheVolume) {
  MySlider* seekBar = window->getPositionSlider();
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "a track loaded" : "nothing loaded");
    if (loaded) {
      window->playback().playPaths({fixturePath("tone-587.mp3")});
      ASSERT_TRUE(runUntil(*app, [&] { return seekBar->isEnabled(); }));
    }
    ASSERT_EQ(seekBar->isEnabled(), loaded);
    window->playback().setVolume(80);
    settle();
    std::vector<std::string> move{"mousemove"};
    for (const std::string& coordinate : screenPoint(seekBar, 40, seekBar->getHeight() / 2)) move.push_back(coordinate);
    xdotool(*app, move);
    xdotool(*app, {"click", "5"});
    EXPECT_LT(window->playback().volume(), 80);
    if (!loaded) {
      // Still disabled for clicks.
      xdotool(*app, {"click", "1"});
      EXPECT_EQ(seekBar->getValue(), 0);
      EXPECT_FALSE(seekBar->isEnabled());
    }
  }
}
