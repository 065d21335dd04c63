// The play position and the tempo: where the next play starts and where the views show the play
// point (gMusicTime, gSelectionEnd in playback/PlayGlobals.h), how it moves while playing, how a
// tempo change takes effect, and how the position is told to a device on the Send Sync output.
//
// Everything here runs on the user-interface thread; the clock that moves the position while playing
// (GetMusicTime, for any thread) is playback/PlayClock.h.
#pragma once

#include <cstdint>

#include "piece/Piece.h"
#include "playback/PlayClock.h"
#include "playback/SyncLists.h"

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

void ResetPositionState();
