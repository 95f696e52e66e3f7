// Entry point: a first launch becomes the player and adds every file it is
// given; a later launch hands its files to the running player through
// "toadd.m3u" (in handOffFolder()), or without files asks it to come to the
// front, and exits.

#include "app/Services.h"
#include "base/Log.h"
#include "library/LibraryService.h"
#include "mpris/MprisService.h"
#include "platform/DataPaths.h"
#include "platform/HandOff.h"
#include "platform/InstanceLock.h"
#include "player/PlayerWindow.h"

#include <fx.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  // A file-size limit fails the write, which is then reported and leaves the
  // old file, instead of killing the player halfway through its exit save.
  std::signal(SIGXFSZ, SIG_IGN);
  // A relative path names a file relative to where the user launched us,
  // so make it absolute before anything changes the current directory.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(absolutePath(argv[i], currentFolder()));

  static InstanceLock instanceLock;  // held until the process ends
  const InstanceLock::State lock = instanceLock.acquire();
  if (lock == InstanceLock::State::HeldByOther) {
    const std::string folder = handOffFolder();
    if (arguments.empty()) {
      requestRaise(folder);
    } else if (!appendHandOff(folder, arguments)) {
      logMessage("Cannot hand the files over to the running player.\n");
    }
    return 0;
  }
  if (lock == InstanceLock::State::Failed) logMessage("Unable to create unique mutex for the player.\n");

  std::srand(static_cast<unsigned>(std::time(nullptr)));
  Services services;  // outlives the application and so every window
  FX::FXApp app("BriselPlayer", "FOX-TOOLKIT");
  app.init(argc, argv, TRUE);
  new FX::FXToolTip(&app);
  // The diagnostic files are addressed by their bare names.
  if (chdir(programFolder().c_str()) != 0) logMessage("Cannot enter the program folder.\n");

  app.create();
  FX::FXString errorText;
  if (!services.start(userDataPath("MusicLibrary.db"), errorText)) {
    // Nothing was loaded, so nothing is saved: the user's files stay as they were.
    FX::FXMessageBox::error(&app, FX::MBOX_OK | FX::DECOR_TITLE | FX::DECOR_BORDER, "Init Error",
                            "Bad news. Init failed.\n%s", errorText.text());
    return 1;
  }

  PlayerWindow* window = new PlayerWindow(&app, services, arguments);
  // Media keys, the desktop's sound menu and remote controls reach the
  // player through the session bus; without one it runs as before.
  MprisWindow controlsWindow{[window] { window->comeToFront(); }, [window] { window->closePlayer(); }};
  MprisService mediaControls(app, window->playback(), services.tagReader(), controlsWindow);
  mediaControls.start();
  window->create();
  // A library file that could not be used was moved aside at start-up: say where it is.
  const std::string& notice = services.library().startNotice();
  if (!notice.empty()) FX::FXMessageBox::information(window, FX::MBOX_OK, "Media Library", "%s", notice.c_str());
  return app.run();
}
