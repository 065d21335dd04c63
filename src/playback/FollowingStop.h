// Stop's following part and what it needs to know of the Play and Follow that ran: the follower
// stopped, the chase state rebuilt and the recording finished, Jam mode's temporary wait point
// removed. Below the transport, which calls it from Stop; Play and Follow (playback/PlayAndFollow.h)
// starts what this finishes. UI thread.
#pragma once

#include <cstdint>

// Jam mode's temporary wait point: its time (-1 = none) and whether Stop must remove it. UI thread.
extern int32_t gWaitForStartTime;
extern bool gWaitingToStartJamming;

// Stop's following part, in two halves around the release of the sounding notes. Begin, first
// thing in Stop: late follower callbacks become harmless and the follower stops (waiting for an
// entry point already inside it), before the piece tempo is restored; returns the stop position
// (one more when the follower holds exactly one millisecond ahead). End, after gAction is Resting:
// the chase state is rebuilt at the stop and the recording finished; Jam mode's temporary wait
// point goes.
int32_t FollowingStopBegins(int32_t stop);
void FollowingStopEnds(int16_t previousAction, int32_t stop);
// Finishes a Play and Follow that came to rest without Stop (its accompaniment could not start, or
// the transport state was reset), at the position the transport rests at. Stop calls both halves
// itself; the idle loop and the starting commands call this so that no follower is left running.
void FinishFollowingIfStopped();

// Play and Follow has started the follower and the recording (both wait for FollowingStopEnds).
void NoteFollowingStarted();

// Tests: the globals above and the following flag back to start-up values.
void ResetFollowingStopState();
