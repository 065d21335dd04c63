// The playback subsystem's reset: every global of playback/PlayGlobals.h and every playback
// module's private state back to start-up. It sits above the modules it resets, so that none of
// them needs to know the others.
#include <climits>

#include "playback/ControlsMenu.h"
#include "playback/PlayClock.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/PlayRoutine.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "shared/RemoteCommands.h"

void ResetPlaybackState() {
  UnlockPlayHandles();
  gAction = Resting;
  gPiecePtr = nullptr;
  gStopInProgress = false;
  gMusicTime = 0;
  gSelectionEnd = 0;
  gRealTime = 0;
  gPlaybackTempo = 0x10000;
  gSaveTempo = 0x10000;
  gRecentVolume = 256;
  gUpdateLocation = gUpdateTempo = gUpdateKeyboard = false;
  InitializeControlsMenu();
  gGotToLoopEnd = gGotToPerformanceEnd = false;
  gLoopRestartTime = INT32_MAX;
  gWasLoopingAction = Resting;
  gSetLoopBeginningTime = -1;
  for (auto& t : gJumpAgainTimes) t = -1;
  gLastRewindTicks = 0;
  gPlayPacketsReady = true;
  gUpdateKeyboardTime = INT32_MAX;
  gCountOffBeatsReceived = 0;
  gReadyToQuit = false;
  ResetOutputState();
  ResetPositionState();
  ResetPlayClockState();
  ResetControlsState();
  ResetRemoteCommandState();
  SetUserInterfaceHooks(nullptr);
}
