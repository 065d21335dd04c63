// Play and Follow: the accompaniment follows the soloist. Starting it (ControlsPlay), the follower's
// part of Stop, Restore and Wait, and the idle duties that belong to following (automatic stop and
// start, the count-off start, the recording buffers).
//
// Everything here runs on the user-interface thread. The follower engine reports through
// ZozaredCallback (follower/Callback.h) on the thread inside it.
#pragma once

#include <atomic>
#include <cstdint>

#include "piece/Piece.h"

// gP0: where the latest Play and Follow started; gP1: the position recorded by an automatic stop
// (-1 = unset). UI thread.
extern int32_t gP0;
extern int32_t gP1;
// The music time Restore and Wait waits at (INT32_MAX = none). UI thread.
extern int32_t gWaitForNextSoloTime;
// Jam mode's temporary wait point: its time (-1 = none) and whether Stop must remove it. UI thread.
extern int32_t gWaitForStartTime;
extern bool gWaitingToStartJamming;

// The message shown when the solo part has nothing the follower can take.
extern const char* const kNothingToFollowMessage;

// Play and Follow from the current position (or from where an automatic start found the soloist).
void ControlsPlay();
// Remote command 13, in Perform mode while following: back to the tempo following started with, and
// hold the accompaniment until the soloist's next note.
void ControlsRestoreAndWait();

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

// The idle loop's following duties (HouseCleaning, before the loop restart and the remote commands).
void FollowingDuties();
// The availability of Play Back Performance and Restore and Wait, which the transport's own manager
// does not know.
void ManageAccompanimentAvailability();

// What Play and Follow needs of the program around it. Null hooks: messages go to the log and the
// standard error stream; the fatal memory error stops the program (std::abort) unless replaced.
struct AccompanimentHooks {
  void (*showMessage)(const char* text) = nullptr;
  void (*fatalMemoryError)() = nullptr;
};
void SetAccompanimentHooks(const AccompanimentHooks* hooks);
// The fatal memory error (message 6014 and the program's orderly stop, through the hook); `what`
// goes to the log.
void DisplayFatalMemoryError(const char* what);

// Installs Play and Follow, the jumps, Play Back Performance, Restore and Wait and the following
// duties into the transport and the idle loop, the follower's clock into the play routine, and the
// input routines into the device layer. Start-up, after kvSignIn(ZozaredCallback, ...).
void InstallAccompaniment();

// Tests: every global here back to its start-up value.
void ResetAccompanimentState();
