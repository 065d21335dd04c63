// Snapping music times to the notation grid, and the working point lists derived from the lists
// as read. The grid in force for a track at a time comes from the meter (its beat note) and the
// Quantization marker covering the time; without one it is thirty-second duplets.
// User-interface thread (and the loader).
#pragma once

#include <cstdint>
#include <vector>

#include "piece/Piece.h"

// Grid step in beat ticks for `track` (-1: the first display track) at `time`.
int GetSmallestTime(const Piece& piece, int32_t track, int32_t time);

// The time snapped to the grid of `track`, searching the grid from `startIndex`.
int32_t QuantizeTimeQuick(const Piece& piece, int32_t track, int32_t time, int32_t startIndex);

// The same for any time; a time below 0 or at or after the piece's endTime gives the time of the
// last click (the end of the piece).
int32_t QuantizeTime(const Piece& piece, int32_t track, int32_t time);

// Rebuilds `working` from `unquantized`: every point quantized with the first display track's grid,
// sorted, each time once; with onlyAtNotes a point stays only where a solo staff note starts.
// Quantizing with region grids can move a later point before an earlier one, so the times are
// sorted (stably) before repeats are dropped: the look-ups stop at the first point after a time.
void QuantizeSpecialMarker(const Piece& piece, const std::vector<int32_t>& unquantized,
                           std::vector<int32_t>& working, bool onlyAtNotes);

// Rebuilds the piece's four working point lists from the lists as read: wait-for points only at
// solo note onsets (of the staff note arrays), rehearsal, special-signal and restore-tempo points
// wherever they fall.
void QuantizeAllSpecialMarkers(Piece& piece);

// Quantizes one list in place, then drops every entry smaller than the one kept before it (equal
// neighbours stay).
void CheckSpecialMarkersSingle(const Piece& piece, std::vector<int32_t>& list);

// Whether a note of one of the two solo staff note arrays starts exactly at `time`.
bool CheckForQuantizedNote(const Piece& piece, int32_t time);
