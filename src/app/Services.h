#pragma once
// The process's services, made once at start-up by the entry point and
// handed by reference to the windows that use them: the audio system, the
// library database and the tag reader. The scanner thread and the playlist
// window use all three, so they outlive every window.
//
// Threads: start() and the destructor run on the GUI thread. The services
// themselves say which threads may use them.

#include "audio/engine/Engine.h"

#include <fx.h>

#include <ctime>
#include <memory>
#include <string>

class DBHandler;
class TagReader;

class Services {
 public:
  Services();
  /// Destroys the tag reader, releases the audio system, closes the database.
  /// Every sound must have been released before.
  ~Services();

  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  /// Starts the audio system with 8 channels, opens the database at
  /// `databasePath` and creates the tag reader. On failure `errorText` says
  /// why, and what was made so far is kept for the destructor; a database
  /// failure leaves the tag reader unmade.
  bool start(const std::string& databasePath, FX::FXString& errorText);

  /// Valid after a successful start().
  engine::System& soundSystem() { return *soundSystem_; }
  DBHandler& database() { return *database_; }
  TagReader& tagReader() { return *tagReader_; }

  /// When the database file was last changed before start() opened it (0
  /// when it did not exist): opening creates a missing file, so its age
  /// afterwards tells nothing.
  std::time_t libraryModifiedBeforeOpen() const { return libraryModifiedBeforeOpen_; }

 private:
  std::unique_ptr<engine::System> soundSystem_;
  std::unique_ptr<DBHandler> database_;
  std::unique_ptr<TagReader> tagReader_;
  std::time_t libraryModifiedBeforeOpen_ = 0;
};
