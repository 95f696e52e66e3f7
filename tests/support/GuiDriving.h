#pragma once
// Driving windows from a GUI test (GUI test executables only): the test's
// own toolkit windows through its event loop and real X input, and the
// windows of a program the test started, found and typed into with xdotool.
//
// The helpers take the application to drive: the process's one, testApp()
// of TestApp.h.

#include <functional>
#include <string>
#include <vector>

namespace FX {
class FXApp;
class FXMessageBox;
class FXWindow;
}  // namespace FX

namespace testing_support {

// --- The test's own windows ------------------------------------------------

/// Lets `app` handle every pending event and repaint, until the X server has
/// had nothing more for it for a few rounds in a row.
void settle(FX::FXApp& app);

/// Runs the event loop of `app` until `done` holds or `timeoutMs` passed;
/// the result of `done` at the end.
bool runUntil(FX::FXApp& app, const std::function<bool()>& done, int timeoutMs = 20000);

/// Runs xdotool with `arguments` (no shell) against the test's display,
/// expects it to succeed, then settles `app` so the input has arrived.
void xdotool(FX::FXApp& app, const std::vector<std::string>& arguments);

/// Screen position (as "x" and "y" texts for xdotool) of a point given in
/// the window's own coordinates.
std::vector<std::string> screenPoint(const FX::FXWindow* window, int x, int y);

/// A message box as "caption|text": its title, then the texts of all its
/// labels but the buttons.
std::string messageBoxText(FX::FXMessageBox* box);

// --- Windows of a started program ------------------------------------------

/// The id of the first visible window whose name matches the pattern, or "".
std::string findWindow(const std::string& name);

/// Like findWindow, but keeps looking for up to `timeoutSeconds`.
std::string waitForWindow(const std::string& name, double timeoutSeconds);

/// Gives the window the keyboard and presses `keys` (an xdotool key list,
/// such as "alt+F4") with no modifier held.
void pressKeys(const std::string& window, const std::string& keys);

}  // namespace testing_support
