// Entry point: a first launch becomes the player and adds every file it is
// given; a later launch hands its files to the running player through
// "toadd.m3u" (in handOffFolder()), or without files asks it to come to the
// front, and exits.

#include "app/Services.h"
#include "base/Log.h"
#include "base/Version.h"
#include "library/LibraryService.h"
#include "mpris/MprisService.h"
#include "platform/CommandLine.h"
#include "platform/DataPaths.h"
#include "platform/HandOff.h"
#include "platform/InstanceLock.h"
#include "player/PlayerWindow.h"

#include <fx.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  // A file-size limit fails the write, which is then reported and leaves the
  // old file, instead of killing the player halfway through its exit save.
  std::signal(SIGXFSZ, SIG_IGN);
  // --help and --version answer without a display, a lock or a hand-off.
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(versionText(kProgramVersion).c_str(), stdout);
      return 0;
    case CommandLine::Action::Refuse:
      std::fprintf(stderr, "%s\n", line.error.c_str());
      return 2;
    case CommandLine::Action::Play:
      break;
  }
  // A relative path names a file relative to where the user launched us,
  // so make it absolute before anything changes the current directory.
  std::vector<std::string> arguments;
  for (const std::string& file : line.files) arguments.push_back(absolutePath(file, currentFolder()));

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
  // The toolkit sees the program's name only: it would take a file named
  // like one of its own options (-display, -sync, ...) for that option.
  static int toolkitArgc = 1;
  static char* toolkitArgv[] = {argv[0], nullptr};
  app.init(toolkitArgc, toolkitArgv, TRUE);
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
