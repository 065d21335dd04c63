// The play clock: the music time as it moves while playing (a linear clock anchored at the last
// rebase, or the follower's clock during Play and Follow), the piece tempo as the threads share it,
// and the waits and tick counts of the user-interface thread on the program's clock.
//
// GetMusicTime, ReadMusicClock, PieceTempo and LinearClockTempo may be called on any thread;
// RebaseMusicClock on the user-interface thread and by the play routine; the rest on the
// user-interface thread.
#pragma once

#include <cstdint>

#include "piece/Piece.h"

// The current music time. piece may be null (then the piece being played, or the open piece).
// Never beyond the piece's endTime; 0 with no piece.
int32_t GetMusicTime(const Piece* piece = nullptr);

// The piece's tempo factor, read and written atomically (the slider writes it on the UI thread
// while the play routine reads it).
int32_t PieceTempo(const Piece& piece);
void StorePieceTempo(Piece& piece, int32_t tempo);
// The linear clock's tempo at music time `at`: piece tempo times the tempo marker factor there.
int32_t LinearClockTempo(const Piece& piece, int32_t at);

// Moves the linear clock's anchor: gSelectionEnd = gMusicTime = musicTime, then gRealTime = realTime,
// published so that GetMusicTime never pairs a new music time with an old real time.
void RebaseMusicClock(int32_t musicTime, int32_t realTime);
// gMusicTime and gRealTime as one consistent pair.
void ReadMusicClock(int32_t& musicTime, int32_t& realTime);

// The tempo-marker factor at a music time (the Tempo regions of the marker model, MarkerTempo in
// shared/Markers.h). Tests may install another look-up; null restores the marker model's.
using MarkerTempoProc = float (*)(const Piece& piece, int32_t time);
void SetMarkerTempoProc(MarkerTempoProc proc);
float CurrentMarkerTempo(const Piece& piece, int32_t time);

// Play and Follow's clock lives in the follower; its host side installs these (null = not following).
struct FollowerPlayHooks {
  int32_t (*getMusicTime)() = nullptr;                       // kvGetMusicTime
  int32_t (*timeToNextOutput)(int32_t musicTime) = nullptr;  // kvGetTimeToNextOutput
  void (*setMarkerTempoFactor)(float factor) = nullptr;      // kvSetMarkerTempoFactor
  void (*manuallyChangeTempo)(int32_t tempo) = nullptr;      // kvManuallyChangeTempo
};
void SetFollowerPlayHooks(const FollowerPlayHooks* hooks);
const FollowerPlayHooks& FollowerHooks();

// The tick count (1/60 s) on the program's clock, so that rewinding runs on simulated time too.
uint32_t PlaybackTickCount();

// Waits on the user-interface thread (the chase pause, the preview, All Notes Off's pauses). With a
// simulated clock the clock is advanced instead, so due timers fire in order.
void PlaybackWait(int32_t milliseconds);

// The marker look-up and the follower's clock back to their start-up values (tests; never while
// playing).
void ResetPlayClockState();
