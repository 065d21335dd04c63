// The play routine and its scheduling: converts the next packet's music time into a wall-clock time,
// runs exactly then (no periodic tick), sends everything due through the output mapping, volume
// scaling and transposition, and arms the next wake-up. Also MIDI thru and the SysEx send.
//
// Threads. PlayRoutine runs on the timer thread, or on whichever thread found the next item already
// due. One play guard (an atomic flag) admits one runner at a time; a runner that finds the guard
// taken leaves a request instead, and the holder runs once more before it lets go, so no wake-up is
// lost and the routine never nests. A late runner plays every due instant in a loop. Inside the
// guard nothing allocates, touches a file or waits for a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "piece/Piece.h"
#include "playback/PlayPackets.h"

// StartMovingForward's part (playback/TransportCommands.h): forgets the tempos last given to the
// follower and installs the play routine with the device layer.
void PreparePlayRoutine();

// (Re)schedules the play routine for the first packet; also how a tempo change reaches playing.
void SetWakeup();

// A tempo change while playing: the linear clock keeps the music time reached so far (rebased at
// the old tempo), then the piece tempo becomes `tempo` and the wake-up is recomputed.
void SetPlayingTempo(int32_t tempo);

// Plays what is due. Installed as the device layer's play-timer procedure.
void PlayRoutine();

// Stop's safe form, step one: makes pending wake-ups harmless and waits until a running play routine
// has left (gStopInProgress must be set, so that none starts its work afterwards); then cancels once
// more. After it returns no play routine touches the schedule.
void QuiesceOutput();

// Runs `work` on this (user-interface) thread while holding the play guard, so that it may touch
// the schedule's tracks while playing: waits for a running play routine to leave (a few
// microseconds), and afterwards lets a wake-up that arrived meanwhile run.
void RunWithPlayGuard(void (*work)(void* context), void* context);

// True while a play routine runs (for tests and Stop).
bool PlayRoutineRunning();

// MIDI thru for one incoming short message (4 bytes), on the MIDI input thread.
void SendMidiEchoEvent(const uint8_t* bytes);

// Sends a SysEx packet's bytes to a port (-1 = A and B).
void SendSysExMessage(const SysExPacket& packet, int32_t port);

// The key a track's note is sent with: unchanged on a channel exempt from transposition, else moved
// by the accompaniment transposition (or, for the tracks of the performance being played back, by
// the piece's keyboard transposition less the one the performance was recorded with). -1 when the
// result leaves 0..127.
int MapOutputKey(const Piece& piece, const TrackData& track, int key);

// Observes the metronome: called on the playing thread for each click just before its note goes
// out, with the click's index in the piece's click track and its music time (the capture labels
// each click with the beat it sounds). It must neither block nor send. The playing thread only
// try-locks the observer and skips it while it is being replaced. Null removes it.
using MetronomeClickObserver = void (*)(void* context, int32_t clickIndex, int32_t musicTime);
void SetMetronomeClickObserver(MetronomeClickObserver observer, void* context);

// The performance being played back when `track` is one of its own two tracks, else null.
const struct Performance* OwningPerformance(const TrackData* track);

// The metronome audition of the Loop and Metronome preferences: while set, MIDI thru sends the
// soloist's notes to gEchoMetronomeChannel (output x 16 + channel). Written by that dialog.
extern std::atomic<bool> gEchoMetronome;
extern std::atomic<int32_t> gEchoMetronomeChannel;

// The play routine's private state back to start-up (tests; never while playing).
void ResetOutputState();
