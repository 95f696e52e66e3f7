#pragma once
// One add of paths to a playlist, done in steps: the folders it walks and the
// playlist files it reads are kept on a stack between steps, so a big folder
// can be added a slice at a time while the window goes on answering.
//
// A cue sheet (a ".cue" file, or an image holding one) adds one entry per
// track (playlist/CueEntries.h); an image that a sheet in the same folder
// names is left out of that folder's walk, so that a disc is listed once,
// by its tracks, where its sheet comes in the folder.
//
// Within one add, each playlist file and each cue sheet is read and each
// real folder entered at most once (a playlist that includes itself or
// another one again, a folder reached again through a symbolic link, add
// nothing more), the kernel's pseudo file systems (/proc, /sys, /dev) are
// never entered, an empty entry line adds nothing, and the add stops at
// kMaxAddedEntries entries (each track of a sheet counts), so adding always
// ends.
//
// Entries come in the order a walk in one go would give: depth first, a
// folder's entries in the order the file system lists them, a playlist's
// lines in file order.
//
// Thread contract: GUI thread only (it appends to the model); one adder is
// used by one caller at a time.

#include "playlist/CueEntries.h"

#include <fx.h>

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class PlaylistModel;

/// The order in which a folder's names are added, the way a user reads a
/// folder: letters without regard to case, runs of digits by their value
/// ("2" before "10"), names equal that way by their bytes.
bool readsBefore(const std::string& a, const std::string& b);

/// The most entries one add brings in; the rest is left out.
constexpr FX::FXint kMaxAddedEntries = 200000;

class PathAdder {
public:
  explicit PathAdder(PlaylistModel& list);
  ~PathAdder();
  PathAdder(const PathAdder&) = delete;
  PathAdder& operator=(const PathAdder&) = delete;

  /// Queues what `path` names: a folder's contents, an M3U playlist's
  /// entries, a cue sheet's tracks (also for an image holding a sheet, and
  /// one track for a track's location), or one audio file (with `title` and
  /// `length`, see PlaylistModel::append). "." and "..", missing paths and
  /// other kinds of file add nothing. Paths queued one after the other are added in order.
  void queuePath(const FX::FXString& path, const FX::FXString& title = FX::FXString(), FX::FXint length = -1);
  /// Queues a folder's entries (a path that is no folder adds nothing).
  void queueFolder(const FX::FXString& folder);
  /// Queues an M3U playlist's entries (any extension; nothing when it cannot
  /// be opened).
  void queuePlaylist(const FX::FXString& path);

  /// Works on the queue until it is done or `budget` has passed (checked
  /// between entries, so a step may run a little over). True when done.
  bool step(std::chrono::steady_clock::duration budget);
  /// Works until done.
  void finish();
  /// Drops what is still queued; done afterwards.
  void cancel();

  bool done() const { return work_.empty() && queued_.empty(); }
  /// Entries appended so far.
  FX::FXint added() const { return added_; }
  /// True when kMaxAddedEntries were appended and the rest was left out.
  bool limitReached() const { return added_ >= kMaxAddedEntries; }

private:
  struct Work;

  /// Does one piece of the work on top of the stack.
  void advance();
  void walkPath(const Work& work);
  void enterFolder(const FX::FXString& folder);
  void openPlaylist(const FX::FXString& path);
  void nextFolderEntry(Work& work);
  void nextPlaylistLine(Work& work);
  /// True when `path` holds a sheet, whose tracks were then appended.
  bool appendCueTracks(const FX::FXString& path);
  void appendCueLocation(const Work& work);
  void appendCueEntry(const CueEntry& entry);
  /// The index of the new entry; -1 when the limit left it out.
  int appendEntry(const FX::FXString& title, FX::FXint length, const FX::FXString& path);
  /// The sheet at `sheetOrImagePath`, read at its first use in this add;
  /// null when there is none.
  const CueEntries* cueEntries(const FX::FXString& sheetOrImagePath);

  PlaylistModel& list_;
  std::vector<std::unique_ptr<Work>> work_;  // a stack: the top is worked on
  std::deque<std::unique_ptr<Work>> queued_; // queued work not yet begun, in order
  std::set<std::string> readPlaylists_;      // real paths
  std::set<std::pair<dev_t, ino_t>> enteredFolders_;
  std::map<std::string, std::unique_ptr<const CueEntries>> sheets_;  // by path; null: no sheet there
  FX::FXint added_ = 0;
};
