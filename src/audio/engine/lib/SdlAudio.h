#pragma once
// SDL2 audio: the subsystem (reference-counted by SDL) and one open device.

#include <SDL.h>

#include <utility>

namespace engine {

class SdlAudioSubsystem {
 public:
  // SDL would otherwise catch SIGINT and SIGTERM for an event queue nobody
  // reads, and the program would no longer end on them.
  SdlAudioSubsystem() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ok_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  ~SdlAudioSubsystem() noexcept {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
  SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class SdlAudioDevice {
 public:
  SdlAudioDevice() = default;
  /// Opens the default device; check ok(). `obtained` is what SDL gave.
  SdlAudioDevice(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained, int allowedChanges)
      : id_(SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowedChanges)) {}
  ~SdlAudioDevice() noexcept {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  bool ok() const { return id_ != 0; }
  SDL_AudioDeviceID id() const { return id_; }

 private:
  SDL_AudioDeviceID id_ = 0;
};

}  // namespace engine
