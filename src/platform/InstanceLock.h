#pragma once
// The single-instance rule: the first player holds an advisory lock on a file
// in the user's runtime folder for as long as it lives (the kernel drops it
// when the process ends, even after a crash). A launch that cannot take the
// lock is a second launch and hands its file over (see HandOff.h).

#include <string>

class InstanceLock {
 public:
  enum class State { Acquired, HeldByOther, Failed };

  /// Path of the lock file: $XDG_RUNTIME_DIR/BriselMP3PlayerMutexa.lock, or
  /// /tmp/BriselMP3PlayerMutexa-<uid>.lock without a usable runtime folder
  /// (runtimeFolder in DataPaths.h, which also places the hand-off file).
  static std::string lockPath();

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /// Tries once, without waiting. Failed means the lock file could not be
  /// opened at all; the caller runs on without the guard.
  State acquire();

 private:
  int fd = -1;  // open while the lock is held
};
