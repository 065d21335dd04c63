// The playback subsystem's globals: transport state, the play position and clock, the requests the
// real-time code leaves for the idle loop, and the loop and jump bookkeeping.
//
// Threads: the user-interface thread runs the transport and is the only writer of gAction; the play
// routine runs on the timer thread (or on the thread that found it already due); MIDI thru and the
// follower's input side run on the MIDI input thread. Every value that crosses threads is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "piece/Piece.h"

// Transport states (gAction).
enum Action : int16_t {
  Resting = 0,
  Previewing = 1,
  PlayingSmart = 2,  // Play and Follow
  PlayingDumb = 3,   // Play File
  PlayingBack = 4,   // Play Back Performance
  FastForwarding = 5,
  Rewinding = 6,
};

// "Resting", "Previewing", ... for the log; "Unknown (%d)" otherwise.
const char* ActionName(int32_t action);

// The transport state. Written by the UI thread only; read everywhere.
extern std::atomic<int16_t> gAction;

// The piece being played, set by StartMovingForward and cleared by UnlockPlayHandles (UI thread);
// read by the play routine and GetMusicTime on any thread.
extern std::atomic<Piece*> gPiecePtr;

// Set by Stop for its duration (UI thread); the play routine does nothing while it is set.
extern std::atomic<bool> gStopInProgress;

// Position and clock. gMusicTime: the play position and selection start; while a linear clock runs,
// the music time at the last rebase, taken at wall-clock time gRealTime. gSelectionEnd: the
// selection end. Written by the UI thread and (rebases) by the play routine; read by all.
extern std::atomic<int32_t> gMusicTime;
extern std::atomic<int32_t> gSelectionEnd;
extern std::atomic<int32_t> gRealTime;

// 16.16 tempo of the performance clock, and the piece tempo when following or playback started.
extern std::atomic<int32_t> gPlaybackTempo;
extern std::atomic<int32_t> gSaveTempo;

// Soloist volume factor applied to the accompaniment during Play and Follow (8.8, 256 = unity).
// Written by the follower's host side (MIDI thread) and Play and Follow; read by the play routine.
extern std::atomic<int16_t> gRecentVolume;

// Redraw requests from real-time code to the idle loop (which clears them).
extern std::atomic<bool> gUpdateLocation;
extern std::atomic<bool> gUpdateTempo;
extern std::atomic<bool> gUpdateKeyboard;

// What the keyboard display shows (255 = no value received for a controller).
extern std::atomic<uint8_t> gIncomingKeyPressed[128];
extern std::atomic<uint8_t> gIncomingKeyVelocity[128];
extern std::atomic<uint8_t> gIncomingControllerValue[128];

// Loop handling. The play routine sets gGotToLoopEnd, gLoopRestartTime (wall-clock ms, INT32_MAX =
// none) and gWasLoopingAction when it reaches the loop end; Stop and the idle loop read and reset them.
extern std::atomic<bool> gGotToLoopEnd;
extern std::atomic<bool> gGotToPerformanceEnd;
extern std::atomic<int32_t> gLoopRestartTime;
extern std::atomic<int16_t> gWasLoopingAction;

// UI thread only: where a "set loop while playing" run began (-1 = not in use), the most recent
// start positions (-1 = empty), the tick count of the last rewind step, whether Play and Follow's
// schedule is ready.
extern int32_t gSetLoopBeginningTime;
extern int32_t gJumpAgainTimes[4];
extern uint32_t gLastRewindTicks;
extern bool gPlayPacketsReady;

// The earliest music time at which the keyboard display's solo-part highlights change next
// (INT32_MAX = none). Repositioning sets it from the staff cursors; the keyboard display (UI
// thread) updates it as it draws.
extern std::atomic<int32_t> gUpdateKeyboardTime;

// Count-off taps so far; the MIDI thread counts them, any new position clears them.
extern std::atomic<int16_t> gCountOffBeatsReceived;
// The program is shutting down; the idle update then does nothing. UI thread.
extern bool gReadyToQuit;

// Everything above back to its start-up value, and the play routine's and position module's
// private state too (tests; never while playing).
void ResetPlaybackState();
