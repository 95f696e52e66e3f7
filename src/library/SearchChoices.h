#pragma once
// How a library listing is asked for: the column a search looks in, the order
// of the rows and how many are listed. Values, not texts, so that nothing a
// caller holds becomes part of a statement text; the database turns each
// choice into its own fixed text (see DBHandler::SelectAll and DoSearch).
// Plain values: any thread.

/// The column whose words a search matches.
enum class SearchField { All, Title, Artist, Genre, Album };

/// The order of a listing: by title (ascending), by modification time, by
/// number of plays, by last play (the last three newest or most first). The
/// two play orders list only entries played at least once.
enum class SearchOrder { Title, Changed, NumPlayed, LastPlayed };

/// The most rows a listing holds: `rows` 0 lists all of them. The database
/// accepts 0 and the counts the library window offers (50, 100, 250, 500,
/// 1000).
struct ResultLimit {
  int rows = 0;
};
