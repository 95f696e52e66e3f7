#pragma once
// The toolkit application of a test process. The toolkit allows one per
// process; every harness uses this one and never deletes it.

namespace FX {
class FXApp;
}  // namespace FX

namespace testing_support {

/// The process's application, made at the first call. In a GUI test
/// executable it is opened on the test's display and created; in any other
/// it is neither, which is enough for widgets that are never created.
FX::FXApp& testApp();

/// Creates the top-level windows not yet created, in the order they were
/// made, as the application's own create() does at start-up for the windows
/// made before it (GUI test executables only).
void createNewWindows(FX::FXApp& app);

}  // namespace testing_support
