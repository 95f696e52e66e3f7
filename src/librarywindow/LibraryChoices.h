#pragma once
// The library window's decisions that need no window: what the option boxes
// mean to the database, the status texts, when the library must be rebuilt
// at start-up, and which rows a table selection stands for. Pure functions.

#include "library/SearchChoices.h"

#include <fx.h>

#include <ctime>
#include <vector>

namespace librarychoices {

/// Seconds after which a library database counts as stale at start-up.
constexpr long kMaxLibraryAgeSeconds = 14400;

/// The "Search In" item index as a field: 0 "All Fields", 1 "Title", 2
/// "Artist", 3 "Genre", 4 "Album"; any other index searches all fields.
SearchField searchField(FX::FXint item);

/// The "Order By" item index as an order: 0 "Title", 1 "Date", 2 "Most
/// Played", 3 "Recently Played"; any other index orders by title.
SearchOrder searchOrder(FX::FXint item);

/// The "Result Limit" choice: every row for "All" (item 0), otherwise the
/// shown number.
ResultLimit resultLimit(FX::FXint item, const FX::FXString& shown);

/// "Found one track." for one row, otherwise "Found %d tracks.".
FX::FXString foundText(FX::FXint rows);

/// What the status line adds after a scan that could not list some folders
/// (their tracks were kept): empty when there are none, else a blank and
/// the folders, at most three of them by name.
FX::FXString skippedText(const std::vector<FX::FXString>& folders);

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
