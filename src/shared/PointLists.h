// Adding and removing point markers (wait-for-soloist, rehearsal, special-signal, restore-tempo)
// and the loop ends. Edits go to the lists as entered (original...PointsHandle); the working lists
// are re-derived after every change. User-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "piece/Piece.h"

// Point-list type codes of the editing commands.
enum PointListType : int {
  kRehearsalPoints = 0,
  kWaitForPoints = 1,
  kSpecialSignalPoints = 2,
  kRestoreTempoPoints = 3,
  kLoopBegin = 7,
  kLoopEnd = 8,
};

// What the caller still has to do after an edit: show these messages (string-table ids, in order)
// and hand the changed wait-for or special-signal list to the follower again.
struct PointEditOutcome {
  bool done = false;         // false for an unknown type, and when the point could not be stored
  bool outOfMemory = false;  // the list had no room for the point (it is unchanged)
  std::vector<int> messages;
  bool resubmitWaitForPoints = false;
  bool resubmitSpecialSignalPoints = false;
};

// Adds a point of the type at `time` (once), or sets a loop end (swapping the two when the end
// comes first). A wait-for and a special-signal point cannot share a time: adding one removes the
// other (messages 6019 and 6018); a special-signal point while the special signal is undefined
// also shows 6021.
PointEditOutcome SetNewSpecialMarkerOrLoop(Piece& piece, int32_t time, int type, bool specialSignalDefined);

// Removes the point of the type (0-3) that quantizes to `time`, if there is one.
PointEditOutcome DeleteSpecialMarker(Piece& piece, int32_t time, int type);

// Whether `time` is in the sorted list; *parity receives the index of the first entry at or after
// the time, modulo 2.
bool IsSpecialPoint(int32_t time, const std::vector<int32_t>& list, int* parity = nullptr);

// The list as entered of a type 0-3 (null for other types).
std::vector<int32_t>* UnquantizedPointList(Piece& piece, int type);
