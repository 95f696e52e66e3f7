#pragma once
// A playlist model and the PlayList widget showing it, in an unrealised
// window: enough for everything but painting and input, so these tests need
// no X server.

#include "TestApp.h"
#include "playlistwindow/PlayList.h"

#include <fx.h>

#include <ostream>
#include <string>
#include <vector>

struct HeadlessList {
  HeadlessList()
      : shell(new FX::FXMainWindow(&testing_support::testApp(), "playlist")), list(new PlayList(shell, model)) {}
  ~HeadlessList() { delete shell; }
  HeadlessList(const HeadlessList&) = delete;
  HeadlessList& operator=(const HeadlessList&) = delete;

  PlaylistModel model;
  FX::FXMainWindow* shell;
  PlayList* list;
};

/// One entry as the tests compare it.
struct EntryView {
  std::string label;
  int length;
  std::string path;
  int needsInfo;
  bool operator==(const EntryView& other) const {
    return label == other.label && length == other.length && path == other.path &&
           needsInfo == other.needsInfo;
  }
};

inline std::vector<EntryView> entriesOf(const PlaylistModel& list) {
  std::vector<EntryView> entries;
  for (int i = 0; i < list.count(); ++i) {
    const PlaylistEntry& entry = list.entry(i);
    entries.push_back({entry.label.text(), entry.length, entry.path.text(), entry.needsInfo ? 1 : 0});
  }
  return entries;
}

inline std::ostream& operator<<(std::ostream& out, const EntryView& entry) {
  return out << "{" << entry.label << ", " << entry.length << ", " << entry.path << ", "
             << entry.needsInfo << "}";
}
