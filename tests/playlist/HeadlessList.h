#pragma once
// A PlayList that lives in an unrealised window: enough for everything but
// painting and input, so these tests need no X server.

#include "playlist/PlayList.h"

#include <fx.h>

#include <ostream>
#include <string>
#include <vector>

inline FX::FXApp& headlessApp() {
  static FX::FXApp* application = new FX::FXApp("BriselPlayerTest", "FOX-TOOLKIT");
  return *application;
}

struct HeadlessList {
  HeadlessList()
      : shell(new FX::FXMainWindow(&headlessApp(), "playlist")), list(new PlayList(shell)) {}
  ~HeadlessList() { delete shell; }
  HeadlessList(const HeadlessList&) = delete;
  HeadlessList& operator=(const HeadlessList&) = delete;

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

inline std::vector<EntryView> entriesOf(const PlayList& list) {
  std::vector<EntryView> entries;
  for (FX::FXint i = 0; i < list.getNumItems(); ++i) {
    const PlayListItem* item = list.getTrack(i);
    entries.push_back({item->getText().text(), item->getLength(), item->getPath().text(),
                       item->getNeedsInfo()});
  }
  return entries;
}

inline std::ostream& operator<<(std::ostream& out, const EntryView& entry) {
  return out << "{" << entry.label << ", " << entry.length << ", " << entry.path << ", "
             << entry.needsInfo << "}";
}
