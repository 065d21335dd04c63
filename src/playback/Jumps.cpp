#include "playback/Jumps.h"

#include <algorithm>

#include "piece/PieceGlobals.h"
#include "playback/ControlsMenu.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"

namespace {

void JumpTo(int32_t target) {
  const bool wasPlaying = StopIfNecessary();
  FinishFollowingIfStopped();
  SetMusicTime(target, !wasPlaying);
  SendManualPositionChangeMessage(-1);
  // The availability was computed while the action ran ("not already playing it"): bring it up to
  // date, or the restart of the same action would be refused.
  ManageTransportAvailability();
  ManageAccompanimentAvailability();
  ResumeIfNecessary();
}

}  // namespace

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
  for (int i = 0; i < 3; ++i)
    if (gJumpAgainTimes[i] == t) return gJumpAgainTimes[i + 1];
  return gJumpAgainTimes[0];
}

void ControlsJumpAhead() {
  const Piece* piece = gPiece.get();
  if (!piece) return;
  JumpTo(JumpAheadTarget(*piece, GetMusicTime(piece)));
}

void ControlsJumpBack() {
  const Piece* piece = gPiece.get();
  if (!piece) return;
  JumpTo(JumpBackTarget(*piece, GetMusicTime(piece)));
}

void ControlsJumpAgain() {
  const Piece* piece = gPiece.get();
  if (!piece) return;
  if (gJumpAgainTimes[0] < 0) return;
  // An empty entry further back (-1) goes to the start.
  JumpTo(std::max(JumpAgainTarget(GetMusicTime(piece)), 0));
}
