/*
 * Turns the library window's option indices and table selections into database choices and row
 * lists, and builds its status texts; every function depends only on its arguments.
 */
#include "LibraryChoices.h"

#include <cstdint>

namespace librarychoices {

SearchField searchField(FX::FXint item) {
  switch (item) {
    case 1: return SearchField::Title;
    case 2: return SearchField::Artist;
    case 3: return SearchField::Genre;
    case 4: return SearchField::Album;
    default: return SearchField::All;
  }
}

SearchOrder searchOrder(FX::FXint item) {
  switch (item) {
    case 1: return SearchOrder::Changed;
    case 2: return SearchOrder::NumPlayed;
    case 3: return SearchOrder::LastPlayed;
    default: return SearchOrder::Title;
  }
}

ResultLimit resultLimit(FX::FXint item, const FX::FXString& shown) {
  if (item <= 0) return {};
  // Item 2 showing "100" gives a limit of 100 rows; item 0 gives rows 0, which lists every row.
  return ResultLimit{FX::FXIntVal(shown)};
}

FX::FXString foundText(FX::FXint rows) {
  if (rows == 1) return "Found one track.";
  return FX::FXStringFormat("Found %d tracks.", rows);
}

FX::FXString skippedText(const std::vector<FX::FXString>& folders) {
  if (folders.empty()) return FX::FXString::null;
  FX::FXString text = folders.size() == 1
                          ? FX::FXString(" Folder not available, its tracks were kept: ")
                          : FX::FXStringFormat(" %d folders not available, their tracks were kept: ",
                                               static_cast<int>(folders.size()));
  constexpr std::size_t kNamed = 3;
  // With five folders the text names the first three, comma-separated, and then ends in ", ...".
  for (std::size_t i = 0; i < folders.size() && i < kNamed; ++i) text += (i > 0 ? ", " : "") + folders[i];
  if (folders.size() > kNamed) text += ", ...";
  return text;
}

bool needsRescan(bool haveFolders, std::time_t now, std::time_t modified) {
  if (!haveFolders) return true;
  // Unsigned wrap-around: modified 0 gives now's low 32 bits as the age, far above 14400, and
  // modified 10 seconds ahead of now gives 4294967286, so both count as stale.
  const std::uint32_t age = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(modified);
  return age > static_cast<std::uint32_t>(kMaxLibraryAgeSeconds);
}

std::vector<FX::FXint> selectedRows(FX::FXint firstRow, FX::FXint lastRow, FX::FXint rowCount) {
  std::vector<FX::FXint> rows;
  if (firstRow < 0) return rows;
  if (lastRow < firstRow) lastRow = firstRow;
  // Stops at rowCount as well as lastRow: first 2, last 5 and rowCount 4 give rows 2 and 3.
  for (FX::FXint r = firstRow; r <= lastRow && r < rowCount; ++r) rows.push_back(r);
  return rows;
}

}  // namespace librarychoices
