#pragma once
// The library window's decisions that need no window: what the option boxes
// mean to the database, the status texts, when the library must be rebuilt
// at start-up, and which rows a table selection stands for. Pure functions.

#include <fx.h>

#include <ctime>
#include <string>
#include <vector>

namespace librarychoices {

/// Seconds after which a library database counts as stale at start-up.
constexpr long kMaxLibraryAgeSeconds = 14400;

/// The "Search In" choice as DoSearch expects it: "" for "All Fields" (item
/// 0), otherwise the shown text ("Title", "Artist", "Genre", "Album").
std::string searchField(FX::FXint item, const FX::FXString& shown);

/// The "Order By" item index as an order text: 0 "title ASC", 1 "changed
/// DESC", 2 "num_played DESC", 3 "last_played DESC"; any other index orders
/// by title.
const char* orderText(FX::FXint item);

/// The "Result Limit" choice: "" for "All" (item 0), otherwise the shown number.
std::string limitText(FX::FXint item, const FX::FXString& shown);

/// "Found one track." for one row, otherwise "Found %d tracks.".
FX::FXString foundText(FX::FXint rows);

/// True when the library must be rebuilt at start-up: no library folders,
/// or a database older than kMaxLibraryAgeSeconds. The age is the unsigned
/// 32-bit difference `now - modified`, so a missing file (modified 0) and a
/// modification time in the future both count as stale.
bool needsRescan(bool haveFolders, std::time_t now, std::time_t modified);

/// The rows a selection from `firstRow` to `lastRow` covers: none when
/// firstRow is -1, every row from first to last, and the first row alone
/// when the range is not ascending. Rows outside 0 .. rowCount-1 are left out.
std::vector<FX::FXint> selectedRows(FX::FXint firstRow, FX::FXint lastRow, FX::FXint rowCount);

}  // namespace librarychoices
