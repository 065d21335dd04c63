// The transport commands: the Controls menu commands that start, stop and wind playing, All Notes
// Off and MIDI Reset, and the steps they share. The menu's dispatch is playback/ControlsMenu.h; the
// MIDI sent when playing starts and stops is playback/ChaseAndRelease.h.
//
// Every command runs on the user-interface thread (menus, buttons, remote commands through
// CheckRemoteCommands); only these commands change gAction.
#pragma once

#include <cstdint>

// Starts whatever gAction says: builds the schedule, re-sounds the state at the position (chase),
// anchors the clock and schedules the first wake-up. False (back to Resting) when nothing is left.
bool StartMovingForward();

void ControlsPlayFile();
void ControlsFastForward();
void ControlsRewind();
void ControlsPreview();
void ControlsStop();
void ControlsAllNotesOff();
void ControlsMidiReset();

// The starting commands' shared steps: with the loop on (and a loop set), move to the loop start
// and cancel a pending loop restart; tell a device on the sync output to start (at the top) or
// continue.
void GoToLoopStartIfLooping();
void SendSyncStart();

// Interrupting playing around a change of position: stop quietly (ResumeIfNecessary in
// playback/ControlsMenu.h later restarts the same action, which InterruptedAction tells).
bool StopIfNecessary();
int16_t InterruptedAction();

// The transport rows of the menu and button manager: which remote commands may run now (from the
// state, the open piece and the output slots). The desktop program's manager covers the rest.
void ManageTransportAvailability();

// Positions from an external song position pointer (in sixteenths), through the beat grid.
void SyncSetPos(int32_t sixteenths);

void ResetControlsState();
