#include "app/Services.h"

#include "audio/SoundSystem.h"
#include "library/DBHandler.h"
#include "audio/tags/TagReader.h"

Services::Services() = default;

Services::~Services() {
  tagReader_.reset();
  if (soundSystem_) checkAudioResult(soundSystem_->release());
  soundSystem_.reset();
  database_.reset();
}

bool Services::start(const std::string& databasePath, FX::FXString& errorText) {
  soundSystem_ = initSoundSystem(8);
  if (!soundSystem_) {
    errorText = "Could not initialize FMOD system.";
    return false;
  }
  libraryModifiedBeforeOpen_ = static_cast<std::time_t>(FX::FXStat::modified(databasePath.c_str()));
  database_ = std::make_unique<DBHandler>(databasePath);
  const std::string& error = database_->openError();
  if (!error.empty()) {
    errorText = error.c_str();
    return false;
  }
  tagReader_ = std::make_unique<TagReader>();
  return true;
}
