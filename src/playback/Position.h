// The play position and the tempo: where the next play starts and where the views show the play
// point (gMusicTime, gSelectionEnd in playback/PlayGlobals.h), how it moves while playing, how a
// tempo change takes effect, and how the position is told to a device on the Send Sync output.
//
// GetMusicTime may be called on any thread; everything else here runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "piece/Piece.h"
#include "playback/SyncLists.h"

// The last full-frame time-code position sent; the time-code list aligns to it. UI thread.
extern SmpteTime gLastSMPTE;

// The current music time. piece may be null (then the piece being played, or the open piece).
// Never beyond the piece's endTime; 0 with no piece.
int32_t GetMusicTime(const Piece* piece = nullptr);

// Sets the position and collapses the selection (clamped to 0..endTime; endTime - 1 counts as the
// end), repositions every stream. With redraw, updates the location display and the views.
void SetMusicTime(int32_t time, bool redraw);
// Extends the selection to time (a time before the selection start moves the start instead).
void ExtendSelection(int32_t time);

// The idle update of the moving position: rewinding, end of piece (posts Stop), restore-tempo points
// during Play and Follow, the staff cursors, the location display and the view.
void KeepThingsMoving();

// The tempo factor (16.16) from the tempo slider, or set by the program (follower callback). While
// a linear clock runs, the music time reached so far is kept and only what follows plays faster or
// slower.
void SetTempoFromSlider(int32_t tempo);
void SetTempoFromMusic(int32_t tempo);

// Tells the sync output where playing is: song position pointer (beat clock) or a full-frame time
// code message. mode: -1 a fraction of a sixteenth or frame never counts as one more; 0 from 0.5;
// 2 from 0.2 (time code only); any other positive value any fraction above 0.
void SendManualPositionChangeMessage(int32_t mode);

// Sends the open piece's set-up SysEx (packets before firstMusicalSysEx) to outputs A and B.
void SendSetUpSysEx();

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

void ResetPositionState();
