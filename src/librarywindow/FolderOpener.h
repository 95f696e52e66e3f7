#pragma once
// Opens folders in the desktop's file manager with `xdg-open FOLDER`,
// started through posix_spawnp with an argument vector (no shell, so no
// character of a folder name can change the command). The opener does not
// wait for xdg-open; it reaps finished children whenever reap() runs and
// once more, without blocking, when it is destroyed. GUI thread only.

#include <string>
#include <vector>

class FolderOpener {
 public:
  FolderOpener() = default;
  ~FolderOpener();
  FolderOpener(const FolderOpener&) = delete;
  FolderOpener& operator=(const FolderOpener&) = delete;

  /// Starts xdg-open on `folder`; false when it could not be started.
  bool open(const std::string& folder);

  /// Collects the exit status of every started xdg-open that has ended,
  /// without blocking. Returns how many are still running.
  std::size_t reap();

 private:
  std::vector<int> children;  // started and not yet reaped
};
