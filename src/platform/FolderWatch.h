#pragma once
// A watch on one folder (inotify): its descriptor turns readable when a file
// in the folder was written and closed, or moved in. The
// player watches the hand-off folder with it, so that a second launch's files
// and raise requests are noticed when they arrive instead of on a timer.
//
// Thread contract: one thread at a time (the GUI thread's event loop).

#include <string>

class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  /// Starts watching `folder` (which must exist). False, with nothing
  /// watched, when the system refuses (no inotify, the watch limit reached).
  bool watch(const std::string& folder);
  /// The descriptor to wait on; -1 when nothing is watched.
  int descriptor() const { return fd_; }
  /// Reads every waiting notice without blocking; true when there was one.
  bool drain();

 private:
  int fd_ = -1;
};
