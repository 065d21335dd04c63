// The follower's host side for live input: the soloist's MIDI input routine (the switchboard for
// everything the soloist's keyboard does) and the sync input routine.
//
// Threads. MidiInputRoutine and SyncInputRoutine run on the program's MIDI input thread (or, with a
// simulated clock, on the thread that delivers the message). They never allocate, wait for the user
// interface or write a file; what the user interface must do is handed over through the gUpdate...
// flags, the count-off start time, gDoAutoStart and the remote-command queue. The release-time
// table and the pedal flags belong to the input thread alone.
//
// The piece. The input path reads the open piece (the beat grid for a count-off, the music time)
// only through the pointer given to SetInputPiece; whoever opens or closes a piece sets it (the new
// piece after the follower took it, null before a piece is disposed of), and SetInputPiece waits for
// a running input routine to let go of the old one, so a piece is never read while it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "piece/Piece.h"

// ---- Globals shared with the user-interface thread ---------------------------------------------
// The follower's automatic start or jump (callback code 1): written inside the engine, read by Play
// and Follow on the UI thread. gDoAutoStart is set last and cleared by Play and Follow.
extern std::atomic<int32_t> gAutoStartMusicTime;
extern std::atomic<int32_t> gAutoStartRealTime;
extern std::atomic<int32_t> gAutoStartTempo;
extern std::atomic<bool> gDoAutoStart;
// The latest chord the follower matched (callback code 4); read by automatic stop.
extern std::atomic<int32_t> gLastMatchMusicTime;
// The last value of the volume controller received (initially 64). Input thread writes.
extern std::atomic<int16_t> gLatestVolumeController;

// Count-off by taps. The input thread counts taps; gCountoffTempo (16.16, 0 = none) and
// gCountOffStartPlayingRealTime (wall-clock ms, kNoCountOffStart = none) hand the result to the idle
// loop and Play and Follow. gCountOffBeatsReceived lives with the transport (playback/PlayGlobals.h).
constexpr int32_t kNoCountOffStart = INT32_MAX;
extern std::atomic<int16_t> gCountOffBeatsRequired;
extern std::atomic<int32_t> gCountOffStartTime;
extern std::atomic<int32_t> gCountOffLastTime;
extern std::atomic<int32_t> gCountoffTempo;
extern std::atomic<int32_t> gCountOffStartPlayingRealTime;

// A dialog that learns a key: while gAllowMidiInputForDialog is set, the next note-on or controller
// press (status with its channel, data1, data2 packed little-endian) is stored in gDialogMidiInput
// and the installed procedure is called (on the input thread: it must only post to the UI).
extern std::atomic<bool> gAllowMidiInputForDialog;
extern std::atomic<uint32_t> gDialogMidiInput;
void SetDialogMidiInputProc(void (*proc)());

// ---- The routines ------------------------------------------------------------------------------
// One short message (status, data 1, data 2, spare) from the soloist's input port.
void MidiInputRoutine(const uint8_t* message, int32_t timeStamp);
// One system message from the sync input port.
void SyncInputRoutine(const uint8_t* message, int32_t timeStamp);
// Installs both routines, MIDI thru and the process-first setting with the device layer.
void InstallFollowerInputHooks();

// The first step of leaving the program (and of any orderly shutdown of the live input): closes both
// input slots, waits until every message already received has been through the routines, and lets go
// of the input piece. After it no input routine runs, so the piece can be disposed of and the follower
// signed out; the outputs stay open for the concluding MIDI. UI thread.
void StopLiveInput();

// UI thread: the piece the input routines may read (null: none).
void SetInputPiece(Piece* piece);
Piece* InputPiece();

// The count-off's beats in one bar at music time `time`: the beat number of the click before the
// first bar start after the current click (or before the last bar start when none follows). At least
// 2, so that a one-beat bar still measures one beat between two taps. 4 when the grid is unusable.
int16_t CountOffBeatsInBar(const Piece& piece, int32_t time);
// The count-off's part of a tap (the routine calls it for the Count-off key). Exposed for tests.
void CountOffTap(const Piece& piece, int32_t timeStamp);

// The soloist's volume factor (8.8, 256 = unity, within 0..512) for a deviation from unity in 256ths
// scaled by the volume sensitivity; half is added and the sum truncated toward zero. The input
// routine's volume tracking, the follower's own estimate and Play and Follow's starting volume all
// scale this way.
int16_t ScaledVolume(int32_t deviation, float sensitivity);

// Where step 11 hands the cleaned message (kvMidiInput; tests observe it). Null restores kvMidiInput.
using FollowerInputProc = uint8_t (*)(const uint8_t message[3], int32_t timeStamp, int32_t hostMusicTime);
void SetFollowerInputProc(FollowerInputProc proc);
// Messages the follower could not take because its input queue was full, since the last
// ResetInputState. Any thread.
uint64_t FollowerInputDropped();
// Writes a log line when FollowerInputDropped has grown since the last one, at most every 250 ms of
// clock time (the idle pass calls it; UI thread).
void LogFollowerInputDropped();

// Tests: the input thread's tables and every global here back to start-up values.
void ResetInputState();
