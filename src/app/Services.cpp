/*
 * Builds the process's services in start(): the audio system, then the library database, then the
 * tag reader, then the library start that takes both. Each step stops at the first failure and
 * puts its message in errorText, and the destructor tears down whatever exists, library first.
 */
#include "app/Services.h"

#include "audio/SoundSystem.h"
#include "audio/tags/TagReader.h"
#include "library/LibraryService.h"

Services::Services() = default;

Services::~Services() {
  library_.reset();  // its scan uses the tag reader and the audio system
  tagReader_.reset();
  if (soundSystem_) checkAudioResult(soundSystem_->release());
  soundSystem_.reset();
}

bool Services::start(const std::string& databasePath, FX::FXString& errorText) {
  soundSystem_ = initSoundSystem(8);
  if (!soundSystem_) {
    errorText = "Could not initialize FMOD system.";
    return false;
  }
  library_ = std::make_unique<LibraryService>();
  std::string error;
  if (!library_->open(databasePath, error)) {
    errorText = error.c_str();
    return false;
  }
  tagReader_ = std::make_unique<TagReader>();
  if (!library_->start(*tagReader_, *soundSystem_, error)) {
    errorText = error.c_str();
    return false;
  }
  return true;
}

LibraryReader& Services::database() { return library_->reader(); }

// 0 also when start() failed before the library was made.
std::time_t Services::libraryModifiedBeforeOpen() const { return library_ ? library_->modifiedBeforeOpen() : 0; }
