// The Controls menu: its items, the dispatch that runs one, resuming an action that a change of
// position interrupted, and the jumps (which interrupt and resume). The menu sits above every
// command it runs: the transport (playback/TransportCommands.h), Play and Follow and Play Back
// Performance. User-interface thread.
#pragma once

#include <cstdint>

// Controls menu items (the command id is 1024 + item).
constexpr int kControlsRewind = 1;
constexpr int kControlsStop = 2;
constexpr int kControlsPlayAndFollow = 3;
constexpr int kControlsFastForward = 4;
constexpr int kControlsPlayFile = 6;
constexpr int kControlsPreview = 8;
constexpr int kControlsJumpTo = 10;
constexpr int kControlsJumpBack = 11;
constexpr int kControlsJumpAhead = 12;
constexpr int kControlsJumpAgain = 13;
constexpr int kControlsAllNotesOff = 15;
constexpr int kControlsMidiReset = 16;
constexpr int kControlsPlayRecentPerformance = 21;

// Clears the keyboard display's key and controller state (at start-up).
void InitializeControlsMenu();
// Runs one Controls menu item. Jump To opens the user interface's dialog (nothing headless).
void DoControlsMenu(int item);
// The Controls menu item that starts an action (0 for Resting and Previewing).
int gControlsMenuItem(int action);

// After StopIfNecessary and a change of position: restarts the action that was interrupted.
void ResumeIfNecessary();

// Jump Ahead, Jump Back and Jump Again: move the play position to the next or previous rehearsal
// point, or back through the most recent start positions (playback/Jumps.h), restarting whatever
// was playing there.
void ControlsJumpAhead();
void ControlsJumpBack();
void ControlsJumpAgain();
