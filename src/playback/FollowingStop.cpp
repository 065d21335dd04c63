#include "playback/FollowingStop.h"

#include "follower/Callback.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/PieceGlobals.h"
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"
#include "shared/PointLists.h"

int32_t gWaitForStartTime = -1;
bool gWaitingToStartJamming = false;

namespace {
// A Play and Follow whose follower and recording are still to be finished after a stop.
bool sgFollowing = false;
}  // namespace

void NoteFollowingStarted() { sgFollowing = true; }

int32_t FollowingStopBegins(int32_t stop) {
  gFollowerMayMoveClock = false;
  gPlayPacketsReady = false;
  if (gAction.load() == PlayingSmart && kvGetDontGetToTime() == stop + 1) ++stop;
  // The follower stops here, before Stop restores the piece tempo: kvStopTracking waits for an
  // entry point already running, so a match that was calling back finishes first and none follows.
  if (sgFollowing) kvStopTracking();
  return stop;
}

void FollowingStopEnds(int16_t previousAction, int32_t stop) {
  if (previousAction != PlayingSmart || !sgFollowing) return;
  sgFollowing = false;
  gFollowerMayMoveClock = false;
  kvStopTracking();
  Piece* piece = gPiece.get();
  if (piece) SetIndexes(*piece);
  FinishPerformanceRecording(piece, stop);
  if (gWaitingToStartJamming && piece) {
    const PointEditOutcome outcome = DeleteSpecialMarker(*piece, gWaitForStartTime, kWaitForPoints);
    if (outcome.resubmitWaitForPoints) SubmitWaitForPoints(*piece);
  }
  gWaitingToStartJamming = false;
  gWaitForStartTime = -1;
}

void FinishFollowingIfStopped() {
  if (!sgFollowing || gAction.load() == PlayingSmart) return;
  FollowingStopEnds(PlayingSmart, gMusicTime.load());
}

void ResetFollowingStopState() {
  gWaitForStartTime = -1;
  gWaitingToStartJamming = false;
  sgFollowing = false;
}
