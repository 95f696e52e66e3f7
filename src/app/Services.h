#pragma once
// The process's services, made once at start-up by the entry point and
// handed by reference to the windows that use them: the audio system, the
// media library (its database connections, scanner, write-back and writer
// thread: LibraryService) and the tag reader. The library's scans and the
// playlist window use the audio system and the tag reader, so all of them
// outlive every window.
//
// Threads: start() and the destructor run on the GUI thread. The services
// themselves say which threads may use them.

#include "audio/engine/Engine.h"
#include "library/LibraryService.h"

#include <fx.h>

#include <ctime>
#include <memory>
#include <string>

class TagReader;

class Services {
 public:
  Services();
  /// Ends the library service (a running scan is stopped, the queued plays
  /// and lengths are written), destroys the tag reader, releases the audio
  /// system. Every sound must have been released before.
  ~Services();

  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  /// Starts the audio system with 8 channels, opens the library database at
  /// `databasePath`, creates the tag reader and starts the library's writer
  /// thread. On failure `errorText` says why, and what was made so far is
  /// kept for the destructor; a database failure leaves the tag reader unmade.
  bool start(const std::string& databasePath, FX::FXString& errorText);

  /// Valid after a successful start().
  engine::System& soundSystem() { return *soundSystem_; }
  LibraryService& library() { return *library_; }
  /// The GUI thread's connection to the library (queries only): what the
  /// playlist window looks lengths up in.
  LibraryReader& database();
  TagReader& tagReader() { return *tagReader_; }

  /// When the database file was last changed before start() opened it (0
  /// when it did not exist): opening creates a missing file, so its age
  /// afterwards tells nothing.
  std::time_t libraryModifiedBeforeOpen() const;

 private:
  std::unique_ptr<engine::System> soundSystem_;
  std::unique_ptr<LibraryService> library_;
  std::unique_ptr<TagReader> tagReader_;
};
