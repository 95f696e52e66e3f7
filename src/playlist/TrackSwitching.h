#pragma once
// The rule that picks the entry to play after or before the playing one.
// Pure functions of the playlist's size, the playing index, the modes and
// the play order; the player and its tests call them directly.
//
// Thread contract: GUI thread only, like the play order they advance.

class PlayOrder;

/// What moving forward (`direction` 1) or back (any other value) from
/// `playing` leads to in a playlist of `count` entries. Without shuffle the
/// neighbour in list order; with shuffle the neighbour in `order`, which this
/// call advances. Past either end, repeat wraps around (the first, or the
/// last, entry); without repeat the answer is -1 and nothing changes. With
/// no entries the answer is -1. `playing` -1 (none) moves forward to entry 0.
int switchTrack(PlayOrder& order, int count, int playing, int direction, bool repeat, bool shuffle);

/// What switchTrack would answer, without advancing `order`: the entry a
/// move would lead to, asked before (or instead of) making it.
int peekTrack(const PlayOrder& order, int count, int playing, int direction, bool repeat, bool shuffle);

/// True when no entry would follow `playing` at the end of a track: never
/// with repeat; with shuffle when the order is at its end; otherwise when
/// `playing` is the last entry.
bool isLastEntry(const PlayOrder& order, int count, int playing, bool repeat, bool shuffle);
