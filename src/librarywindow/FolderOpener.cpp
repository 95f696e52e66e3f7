/*
 * Starts xdg-open on a folder through posix_spawnp and keeps each child's process id until reap()
 * collects its exit status without blocking; open() reaps before starting another, and the
 * destructor reaps once more.
 */
#include "FolderOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

FolderOpener::~FolderOpener() { reap(); }

bool FolderOpener::open(const std::string& folder) {
  reap();
  std::string program = "xdg-open";
  std::string argument = folder;
  // posix_spawnp takes non-const char pointers, hence the writable copies of the program name and
  // the folder.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = -1;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  children.push_back(child);
  return true;
}

std::size_t FolderOpener::reap() {
  children.erase(std::remove_if(children.begin(), children.end(),
                                [](int child) {
                                  int status = 0;
                                  const pid_t done = waitpid(child, &status, WNOHANG);
                                  // With WNOHANG, waitpid returns 0 while the child still runs, so
                                  // it stays in the list.
                                  return done == child || done < 0;  // ended, or no longer ours
                                }),
                 children.end());
  return children.size();
}
