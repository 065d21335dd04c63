// The transport: the Controls menu commands that start, stop and wind playing, the MIDI sent when
// playing starts and stops (chase and release), All Notes Off and MIDI Reset.
//
// Every command runs on the user-interface thread (menus, buttons, remote commands through
// CheckRemoteCommands); only these commands change gAction.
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
// Runs one Controls menu item. Items whose commands arrive with later parts of the program (Play and
// Follow, the jumps, performances) do nothing until those parts install them.
void DoControlsMenu(int item);
// The Controls menu item that starts an action (0 for Resting and Previewing).
int gControlsMenuItem(int action);

void ControlsPlayFile();
void ControlsFastForward();
void ControlsRewind();
void ControlsPreview();
void ControlsStop();
void ControlsAllNotesOff();
void ControlsMidiReset();

// Chase when playing starts (which < 0: every track that has a packet; else that piece track):
// controllers, program and pitch bend, then re-attack of sounding notes.
void SendStartupMidiData(int which);
// Release when playing stops: all-sound-off and all-notes-off, a note-off for every sounding note,
// pitch bend centre.
void SendConcludingMidiData(int which);

// Switches piece track `track` on or off (the mixer's and the control strip's play buttons): off
// releases what it sounds, on chases its controllers and program. Safe while playing: the track
// changes only while the play routine is held off.
void SwitchTrackPlaying(int track, bool play);

// The starting commands' shared steps: with the loop on (and a loop set), move to the loop start
// and cancel a pending loop restart; tell a device on the sync output to start (at the top) or
// continue.
void GoToLoopStartIfLooping();
void SendSyncStart();

// Interrupting playing around a change of position: stop quietly, later restart the same action.
bool StopIfNecessary();
void ResumeIfNecessary();

// The transport rows of the menu and button manager: which remote commands may run now (from the
// state, the open piece and the output slots). The desktop program's manager covers the rest.
void ManageTransportAvailability();

// Waits on the user-interface thread (the chase pause, the preview, All Notes Off's pauses). With a
// simulated clock the clock is advanced instead, so due timers fire in order.
void PlaybackWait(int32_t milliseconds);

// Play and Follow and Play Back Performance come with the follower and recording parts: they
// install their Controls menu commands here (null: the item does nothing).
struct ControlsMenuHooks {
  void (*playAndFollow)() = nullptr;
  void (*playRecentPerformance)() = nullptr;
  void (*jumpTo)() = nullptr;
  void (*jumpBack)() = nullptr;
  void (*jumpAhead)() = nullptr;
  void (*jumpAgain)() = nullptr;
  // Snaps a music time to the nearest event time (the notation's look-up); null keeps the time.
  int32_t (*closestEventTime)(int32_t time) = nullptr;
};

// Positions from an external song position pointer (in sixteenths), through the beat grid.
void SyncSetPos(int32_t sixteenths);
void SetControlsMenuHooks(const ControlsMenuHooks* hooks);

void ResetControlsState();
