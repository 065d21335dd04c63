/*
 * Chooses where a jump lands by scanning short lists. The rehearsal points must be in ascending
 * order, because both scans stop at the first point that passes the position.
 */
#include "playback/Jumps.h"

#include "playback/PlayGlobals.h"

int32_t JumpAheadTarget(const Piece& piece, int32_t t) {
  for (int32_t point : piece.rehearsalPointsHandle)
    if (point > t) return point;
  return piece.endTime;
}

int32_t JumpBackTarget(const Piece& piece, int32_t t) {
  int32_t target = 0;
  for (int32_t point : piece.rehearsalPointsHandle) {
    if (point >= t) break;
    target = point;
  }
  return target;
}

int32_t JumpAgainTarget(int32_t t) {
  if (gJumpAgainTimes[0] < 0) return -1;
  // Stops at 2 because the entry after the match is returned. With 900, 600, 300, -1, position 600
  // gives 300, and a position not listed gives 900.
  for (int i = 0; i < 3; ++i)
    if (gJumpAgainTimes[i] == t) return gJumpAgainTimes[i + 1];
  return gJumpAgainTimes[0];
}
