#pragma once
// The player's services for tests that build windows in their own process:
// the real engine writing its mix to a WAV file, the library database and
// the tag reader, all in the sandbox's data folder.

#include "app/Services.h"
#include "library/DBHandler.h"

#include <string>

namespace testing_support {

/// Where the engine of testServices() writes its mix.
std::string testMixPath();

/// Points the engine's output at testMixPath().
void useTestAudioOutput();

/// The process's services, started at the first call (with the WAV output
/// and "MusicLibrary.db" in the sandbox's data folder) and kept until the
/// process ends. A failed start fails the calling test.
Services& testServices();

/// A connection of the test's own to the library database of testServices()
/// (starting them), for putting entries in place: the services' connection
/// for the GUI thread only queries.
DBHandler& testLibraryWriter();

}  // namespace testing_support
