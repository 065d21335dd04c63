// Play and Follow: the accompaniment follows the soloist. Starting it (ControlsPlay) and Restore and
// Wait. The follower's part of Stop is in playback/FollowingStop.h, the idle duties that belong to
// following in playback/FollowingDuties.h.
//
// Everything here runs on the user-interface thread. The follower engine reports through
// ZozaredCallback (follower/Callback.h) on the thread inside it.
#pragma once

#include <atomic>
#include <cstdint>

#include "piece/Piece.h"
#include "playback/FollowingStop.h"

// gP0: where the latest Play and Follow started; gP1: the position recorded by an automatic stop
// (-1 = unset). UI thread.
extern int32_t gP0;
extern int32_t gP1;
// The music time Restore and Wait waits at (INT32_MAX = none). UI thread.
extern int32_t gWaitForNextSoloTime;

// The message shown when the solo part has nothing the follower can take.
extern const char* const kNothingToFollowMessage;

// Play and Follow from the current position (or from where an automatic start found the soloist).
void ControlsPlay();
// Remote command 13, in Perform mode while following: back to the tempo following started with, and
// hold the accompaniment until the soloist's next note.
void ControlsRestoreAndWait();

// The fatal memory error (message 6014 and the program's orderly stop, through the seam's
// fatalMemoryError hook); `what` goes to the log.
void DisplayFatalMemoryError(const char* what);

// Tests: every global here back to its start-up value.
void ResetAccompanimentState();
