// The piano roll's program-wide state and the operations that move it: setting it up for a piece,
// following the music time (scroll steps and keyboard refreshes), click-to-locate and paging. The
// view in src/gui/views calls these from its paint, click, key and monitor handlers and does the
// drawing; everything here runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "pianoroll/KeyStates.h"
#include "pianoroll/PianoRollLayout.h"

struct PianoRollState {
  int32_t baseTime = 0;      // the music time at the roll's bottom edge
  int32_t clickIndex = 0;    // cached beat index for the beat lines
  KeyboardRefresh keyboard;  // when the keyboard was last refreshed while playing
};
extern PianoRollState gPianoRollState;

// The options of the frame from the settings and the transport state.
PianoRollOptions CurrentPianoRollOptions();

// With a piece: the base time becomes the current music time and the cached beat index is
// cleared. The view disposes of its picture and repaints.
void SetupPianoRoll();

struct PianoRollMonitorResult {
  int32_t scrollPixels = 0;  // the roll moved down by this many pixels (negative: up)
  bool refreshKeyboard = false;
};
// One monitor pass: unless previewing, and only when the window has no update pending, the base
// time follows the music time in whole pixels; the keyboard is refreshed when its highlights change.
PianoRollMonitorResult MonitorPianoRoll(bool updatePending);

// A left press in the roll with Left Click to Change Location on: the time under the point,
// quantized to the first solo track's grid, becomes the music time (stopping and resuming what
// plays). False when the point is outside the roll, the setting is off or no piece is open.
bool PianoRollLocate(const PianoRollGeometry& geometry, int x, int y);

// Page Up and Page Down: one roll height ahead or back. False when nothing moved.
bool PianoRollPageAhead(const PianoRollGeometry& geometry);
bool PianoRollPageBack(const PianoRollGeometry& geometry);

// Tests: the state back to its start-up value.
void ResetPianoRollState();
