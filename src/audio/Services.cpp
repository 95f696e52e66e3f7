/*
 * startServices creates the audio system, the database and the tag reader in that order and stops
 * at the first failure. stopServices frees them and resets each pointer to null.
 */
#include "Services.h"

#include "audio/SoundSystem.h"
#include "library/DBHandler.h"
#include "library/TagReader.h"
#include "platform/DataPaths.h"

DBHandler* theDatabase = nullptr;
TagReader* theTagReader = nullptr;

bool startServices(FX::FXString& errorText) {
  if (!initSoundSystem(8)) {
    errorText = "Could not initialize FMOD system.";
    return false;
  }
  theDatabase = new DBHandler(userDataPath("MusicLibrary.db"));
  // A failed open shows only as a non-empty lastError, and the object stays in theDatabase for
  // stopServices.
  const std::string error = theDatabase->lastError();
  if (!error.empty()) {
    errorText = error.c_str();
    return false;
  }
  theTagReader = new TagReader();
  return true;
}

bool stopServices() {
  delete theTagReader;
  theTagReader = nullptr;
  if (theSoundSystem) checkAudioResult(theSoundSystem->release());
  theSoundSystem.reset();
  delete theDatabase;
  theDatabase = nullptr;
  return true;
}
