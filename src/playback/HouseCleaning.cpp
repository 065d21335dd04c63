/*
 * Runs one idle pass and turns queued remote commands into menu items, button presses and view
 * changes. The automatic stop and start, the count-off and the loop restart post commands instead
 * of acting directly, and the queue is emptied later in the same pass, so they meet the same
 * availability check as other commands. Display updates come last and therefore show the state the
 * commands left behind.
 */
#include "playback/HouseCleaning.h"

#include <climits>

#include "app/Settings.h"
#include "follower/Input.h"
#include "platform/Multimedia.h"
#include "platform/midi/MidiPorts.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingDuties.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "shared/RemoteCommands.h"

namespace {
void Press(int button) {
  if (UiHooks().pressButton) UiHooks().pressButton(button);
}
void ViewsMenu(int item) {
  if (UiHooks().doViewsMenu) UiHooks().doViewsMenu(item);
}
}  // namespace

void CarryOutRemoteCommand(int32_t command, int32_t argument) {
  const GlobalSettings& settings = gGlobalSettings;
  bool resting = gAction.load() == Resting;
  switch (command) {
    case kRemoteRewind:
      DoControlsMenu(kControlsRewind);
      break;
    case kRemoteStop:
      DoControlsMenu(kControlsStop);
      break;
    case kRemotePlayAndFollow:
      DoControlsMenu(kControlsPlayAndFollow);
      break;
    case kRemoteFastForward:
      DoControlsMenu(kControlsFastForward);
      break;
    case kRemotePlayFile:
      DoControlsMenu(kControlsPlayFile);
      break;
    case kRemotePerformancePlayback:
      DoControlsMenu(kControlsPlayRecentPerformance);
      break;
    case kRemotePreview:
      DoControlsMenu(kControlsPreview);
      break;
    case kRemoteJumpAhead:
      DoControlsMenu(kControlsJumpAhead);
      break;
    case kRemoteJumpBack:
      DoControlsMenu(kControlsJumpBack);
      break;
    case kRemoteJumpAgain:
      DoControlsMenu(kControlsJumpAgain);
      break;
    case kRemoteAllNotesOff:
      DoControlsMenu(kControlsAllNotesOff);
      break;
    case kRemoteCountOff:
      break;  // counted by the MIDI input routine
    case kRemoteMuteAccompaniment:
      Press(9);
      break;
    case kRemoteRestoreAndWait:
      ControlsRestoreAndWait();  // acts only while following in Perform mode
      break;
    case kRemoteLoopMode:
      Press(7);
      break;
    case kRemoteMetronome:
      Press(8);
      break;
    case kRemoteLeftHand:
    case kRemoteBothHands:
    case kRemoteRightHand:
      // The offset from the first hand command picks the button from 10 up, so the three constants
      // must stay consecutive and in the order of the buttons.
      if (resting) Press(10 + (command - kRemoteLeftHand));
      break;
    case kRemoteLearnMode:
    case kRemoteJamMode:
    case kRemotePerformMode:
      // Same scheme from button 13, but allowed while playing too.
      Press(13 + (command - kRemoteLearnMode));
      break;
    case kRemoteNotationView:
      ViewsMenu(1);
      break;
    case kRemotePianoRollView:
      ViewsMenu(2);
      break;
    case kRemoteMixerKeyboard:
      // One command serves two menu items: 4 when the mixer or the keyboard is showing, 5 when
      // neither is. Other view types ignore it.
      if (settings.viewType == 0) ViewsMenu(settings.showMixer || settings.showKeyboard ? 4 : 5);
      break;
    case kRemoteSpecialSignal:
      break;  // the follower reads it itself
    case kRemotePreviousPage:
      if (UiHooks().pageBack) UiHooks().pageBack(settings.previousPagePartialTurn);
      break;
    case kRemoteNextPage:
      if (UiHooks().pageForward) UiHooks().pageForward(settings.nextPagePartialTurn);
      break;
    case kRemoteSyncStart:
      if (!resting) break;
      // A MIDI Start means play from the beginning, so the position goes to 0 first; Continue,
      // below, plays from where the position stands.
      SetMusicTime(0, true);
      DoControlsMenu(kControlsPlayAndFollow);
      break;
    case kRemoteSyncContinue:
      if (resting) DoControlsMenu(kControlsPlayAndFollow);
      break;
    case kRemoteSyncStop:
      DoControlsMenu(kControlsStop);
      break;
    case kRemoteSyncSongPosition:
      // Ignored while playing, so an incoming song position cannot move a running piece.
      if (resting) SyncSetPos(argument);
      break;
    default:
      break;
  }
}

void CheckRemoteCommands() {
  int32_t argument = 0;
  // Empties the queue in one go; -1 means nothing is left.
  for (int32_t command; (command = GetRemoteCommand(&argument)) != -1;) {
    // Keeps the number within the availability array that the next line indexes.
    if (command < 0 || command >= kMaxRemoteCommands) continue;
    // The command has already left the queue, so an unavailable one is discarded, not kept for
    // later. The flag is read just before each command, so what an earlier one in the same batch
    // changed counts.
    if (!gRemoteCommandAvailable[command].load()) continue;
    CarryOutRemoteCommand(command, argument);
  }
}

void HouseCleaning() {
  CheckForLostMidiPorts();
  LogFollowerInputDropped();
  FollowingDuties();
  int32_t restart = gLoopRestartTime.load();
  // INT32_MAX stands for no restart pending.
  if (restart != INT32_MAX && winGetMilliseconds() >= restart) {
    // If looping was switched off while the restart was pending, nothing is posted and the request
    // simply lapses.
    if (gGlobalSettings.loopOn) {
      int16_t was = gWasLoopingAction.load();
      // Any action other than the two tested restarts as performance playback.
      PostRemoteCommand(was == PlayingSmart  ? kRemotePlayAndFollow
                        : was == PlayingDumb ? kRemotePlayFile
                                             : kRemotePerformancePlayback,
                        0);
    }
    // Cleared whether or not a command was posted, so that later passes do not repeat the restart.
    gLoopRestartTime = INT32_MAX;
  }
  CheckRemoteCommands();
  KeepThingsMoving();
  const UserInterfaceHooks& ui = UiHooks();
  // The exchange reads and clears the request in one step, so one raised just afterwards waits for
  // the next pass instead of being lost. It stands first in the condition, so the request is
  // cleared even when no hook is installed.
  if (gUpdateTempo.exchange(false) && ui.updateTempo) ui.updateTempo();
  if (gUpdateLocation.exchange(false) && ui.updateLocation) ui.updateLocation();
  if (gUpdateKeyboard.exchange(false) && ui.updateKeyboard) ui.updateKeyboard();
}
