// The remote-command queue: transport and view commands posted by threads that may not carry them
// out themselves (the MIDI input thread, the play routine on the timer thread, the idle loop) and
// executed later on the user-interface thread by CheckRemoteCommands (playback/HouseCleaning.h).
//
// Posting and taking exclude each other through one small lock held only for the few steps of one
// post or one take; no command is ever carried out while it is held.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kMaxRemoteCommands = 32;  // queue length; a 33rd entry pushes out the oldest

// Command numbers. 0-27 are also the rows of the Remote Controls preferences; 28-31 come from the
// sync input only.
enum RemoteCommand : int32_t {
  kRemoteRewind = 0,
  kRemoteStop = 1,
  kRemotePlayAndFollow = 2,
  kRemoteFastForward = 3,
  kRemotePlayFile = 4,
  kRemotePerformancePlayback = 5,
  kRemotePreview = 6,
  kRemoteJumpAhead = 7,
  kRemoteJumpBack = 8,
  kRemoteJumpAgain = 9,
  kRemoteAllNotesOff = 10,
  kRemoteCountOff = 11,
  kRemoteMuteAccompaniment = 12,
  kRemoteRestoreAndWait = 13,
  kRemoteLoopMode = 14,
  kRemoteMetronome = 15,
  kRemoteLeftHand = 16,
  kRemoteBothHands = 17,
  kRemoteRightHand = 18,
  kRemoteLearnMode = 19,
  kRemoteJamMode = 20,
  kRemotePerformMode = 21,
  kRemoteNotationView = 22,
  kRemotePianoRollView = 23,
  kRemoteMixerKeyboard = 24,
  kRemoteSpecialSignal = 25,
  kRemotePreviousPage = 26,
  kRemoteNextPage = 27,
  kRemoteSyncStart = 28,
  kRemoteSyncContinue = 29,
  kRemoteSyncStop = 30,
  kRemoteSyncSongPosition = 31,
};

// Whether each command may run now. Written by the menu and button manager on the UI thread (and by
// All Notes Off while it runs); read by PostRemoteCommand on any thread, so each entry is atomic.
extern std::atomic<bool> gRemoteCommandAvailable[kMaxRemoteCommands];

// Any thread. `argument` counts only for command 31 (the song position, low 27 bits kept).
void PostRemoteCommand(int32_t command, int32_t argument);
// UI thread. The oldest entry's command number (argument in *argument), or -1 when empty.
int32_t GetRemoteCommand(int32_t* argument);
// Entries waiting now (for tests and diagnostics).
int RemoteCommandCount();

// Tests: empty queue, every command available.
void ResetRemoteCommandState();
