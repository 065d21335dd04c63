/*
 * Turns menu items into transport commands and brings the menus up to date afterwards. A jump
 * stops what is running, moves the position, recomputes the availability flags and then sends the
 * interrupted action through the same dispatch, so it restarts as if chosen from the menu. That
 * order matters because the flags depend on the action at the moment they are computed. Calls to
 * the user interface go through optional hooks, tested before use, so the commands also run
 * without a window.
 */
#include "playback/ControlsMenu.h"

#include <algorithm>

#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "playback/FollowingDuties.h"
#include "playback/Jumps.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayClock.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"

namespace {

void RefreshMenus() {
  ManageTransportAvailability();
  if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
}

void PlayRecentPerformance() {
  gOldStylePlayback = false;
  ManageAccompanimentAvailability();
  ControlsPlayPerformance(1);
}

void JumpTo(int32_t target) {
  const bool wasPlaying = StopIfNecessary();
  // Must come before the position moves: a follower and recording left open are finished at the
  // current music time, which has to be where play stopped, not the jump's target.
  FinishFollowingIfStopped();
  SetMusicTime(target, !wasPlaying);
  SendManualPositionChangeMessage(-1);
  // The availability was computed while the action ran ("not already playing it"): bring it up to
  // date, or the restart of the same action would be refused.
  ManageTransportAvailability();
  ManageAccompanimentAvailability();
  ResumeIfNecessary();
}

}  // namespace

void InitializeControlsMenu() {
  for (int i = 0; i < 128; ++i) {
    gIncomingKeyPressed[i] = 0;
    gIncomingKeyVelocity[i] = 0;
    // 255 means no value received; 0 could not serve, as it is a valid controller value.
    gIncomingControllerValue[i] = 255;
  }
}

// Returned items are nonzero, so ResumeIfNecessary can take 0 as nothing to restart.
int gControlsMenuItem(int action) {
  switch (action) {
    case PlayingSmart:
      return kControlsPlayAndFollow;
    case PlayingDumb:
      return kControlsPlayFile;
    case PlayingBack:
      return kControlsPlayRecentPerformance;
    case FastForwarding:
      return kControlsFastForward;
    case Rewinding:
      return kControlsRewind;
    default:
      return 0;
  }
}

void DoControlsMenu(int item) {
  // Choosing an item, even one that does nothing, starts the count-off again from zero.
  gCountOffBeatsReceived = 0;
  switch (item) {
    case kControlsRewind:
      ControlsRewind();
      break;
    case kControlsStop:
      ControlsStop();
      break;
    case kControlsPlayAndFollow:
      ManageAccompanimentAvailability();
      ControlsPlay();
      break;
    case kControlsFastForward:
      ControlsFastForward();
      break;
    case kControlsPlayFile:
      ControlsPlayFile();
      break;
    case kControlsPreview:
      ControlsPreview();
      break;
    case kControlsJumpTo:
      if (UiHooks().jumpTo) UiHooks().jumpTo();
      break;
    case kControlsJumpBack:
      ControlsJumpBack();
      break;
    case kControlsJumpAhead:
      ControlsJumpAhead();
      break;
    case kControlsJumpAgain:
      ControlsJumpAgain();
      break;
    case kControlsAllNotesOff:
      ControlsAllNotesOff();
      break;
    case kControlsMidiReset:
      ControlsMidiReset();
      break;
    case kControlsPlayRecentPerformance:
      PlayRecentPerformance();
      break;
    default:
      break;
  }
  // Runs after the command so that the menus reflect the action it left behind.
  RefreshMenus();
}

void ResumeIfNecessary() {
  if (InterruptedAction() == Resting) {
    if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
    return;
  }
  if (InterruptedAction() == PlayingSmart && gGlobalSettings.followingMode == 0) {
    KeepThingsMoving();
    if (UiHooks().repaint) UiHooks().repaint();
  }
  if (int item = gControlsMenuItem(InterruptedAction())) DoControlsMenu(item);
  if (UiHooks().repaint) UiHooks().repaint();
  // Still at rest means the restart did not take hold, so the new position is shown from here.
  if (gAction.load() == Resting) {
    if (UiHooks().updateLocation) UiHooks().updateLocation();
    KeepThingsMoving();
  }
}

void ControlsJumpAhead() {
  const Piece* piece = gPiece.get();
  if (!piece) return;
  // The target is worked out before JumpTo stops the transport, so it is measured from the
  // position at the moment of the command.
  JumpTo(JumpAheadTarget(*piece, GetMusicTime(piece)));
}

void ControlsJumpBack() {
  const Piece* piece = gPiece.get();
  if (!piece) return;
  JumpTo(JumpBackTarget(*piece, GetMusicTime(piece)));
}

void ControlsJumpAgain() {
  const Piece* piece = gPiece.get();
  if (!piece) return;
  // A negative first entry means there is no start position to return to. Without this test the -1
  // would be raised to 0 and the command would jump to the start.
  if (gJumpAgainTimes[0] < 0) return;
  // An empty entry further back (-1) goes to the start.
  JumpTo(std::max(JumpAgainTarget(GetMusicTime(piece)), 0));
}
