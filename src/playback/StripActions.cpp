/*
 * Turns a control-strip button number into its effect. Transport buttons are handed on to the
 * controls commands, toggles flip a global setting in place, and window actions go through hooks
 * that are tested for null first. The hand and mode buttons act only while gAction is Resting, and
 * both end in Resubmit, which gives the follower the score again and rebuilds the view. The held
 * preview is a start and stop pair joined only by gAction: the stop half acts on Previewing and
 * ignores any other state.
 */
#include "playback/StripActions.h"

#include "app/Logging.h"
#include "app/Settings.h"
#include "follower/ScoreSubmission.h"
#include "piece/PieceGlobals.h"
#include "playback/ChaseAndRelease.h"
#include "playback/ControlsMenu.h"
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/PlayRoutine.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"

namespace {

void RebuildView() {
  if (UiHooks().rebuildView) UiHooks().rebuildView();
}

// A new choice of followed tracks or mode: the follower gets the score again with its points.
void Resubmit() {
  if (!gPiece) return;
  if (!SubmitPieceToFollower()) LOG("Strip: the follower refused the resubmitted score");
  RebuildView();
}

}  // namespace

void HandleMuteAccompChange() {
  Piece* piece = gPiece.get();
  if (!piece) return;
  const int n = piece->numberOfTracks;
  if (gGlobalSettings.muteAccompaniment) {
    gSavePlaySettings.assign(n, 0);
    for (int t = 0; t < n; ++t) {
      // Saved before the switch below, so that the flag records the state from before muting. A
      // track that was already off is saved as 0 and stays off when the accompaniment returns.
      gSavePlaySettings[t] = piece->trackDataHandle[t].play ? 1 : 0;
      if (!isSoloTrack(t, *piece)) SwitchTrackPlaying(t, false);
    }
  } else {
    // With saved flags {1, 0, 1} and track 0 solo, only track 2 is switched on again. Tracks
    // beyond the saved list are left alone, so clearing the setting with nothing saved switches
    // nothing.
    for (int t = 0; t < n && t < static_cast<int>(gSavePlaySettings.size()); ++t)
      if (!isSoloTrack(t, *piece) && gSavePlaySettings[t]) SwitchTrackPlaying(t, true);
    gSavePlaySettings.clear();
  }
  if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
}

bool ChooseFollowedTracks(Piece& piece, FollowHands hands) {
  SetRightLeftHands(&piece);
  if (hands == kFollowBoth) {
    piece.followTrack = piece.displayTrack;
    return true;
  }
  const int32_t hand = hands == kFollowUpper ? gRightHandTrack : gLeftHandTrack;
  if (hand < 0) return false;
  // With display tracks {0, 1} and hand 1, the display becomes {1, 0} and the followed tracks {1,
  // -1}; the -1 marks the second slot as empty.
  const int32_t other = hand == piece.displayTrack[0] ? piece.displayTrack[1] : piece.displayTrack[0];
  piece.displayTrack = {hand, other};
  piece.followTrack = {hand, -1};
  return true;
}

void SetFollowingMode(int mode) {
  if (mode < 0 || mode > 2) return;
  gGlobalSettings.followingMode = mode;
  Resubmit();
}

void StartHeldPreview() {
  if (!gPiece || gAction.load() != Resting) return;
  LOG("Preview");
  // Set before the start because StartMovingForward reads it: a preview must not record a
  // beginning for a new loop.
  gAction = Previewing;
  if (!StartMovingForward()) gAction = Resting;
}

void StopHeldPreview() {
  if (gAction.load() != Previewing) return;
  // Read before the stop. ControlsStop does not set the position after a preview, so it is set
  // from this value at the end.
  const int32_t reached = GetMusicTime();
  ControlsStop();
  UnlockPlayHandles();
  gAction = Resting;
  SetMusicTime(reached, false);
}

void ButtonSuccessfullyPressed(int button, bool option) {
  const UserInterfaceHooks& ui = UiHooks();
  switch (button) {
    case 0:
      DoControlsMenu(kControlsRewind);
      break;
    case 1:
      DoControlsMenu(kControlsStop);
      break;
    case 2:
      DoControlsMenu(kControlsPlayAndFollow);
      break;
    case 3:
      DoControlsMenu(kControlsFastForward);
      break;
    case 4:
      DoControlsMenu(kControlsPlayFile);
      break;
    case 5:
      gOldStylePlayback = option;
      ControlsPlayPerformance(1);
      break;
    case 6:
      DoControlsMenu(kControlsPreview);
      break;
    case 7:
      gGlobalSettings.loopOn = !gGlobalSettings.loopOn;
      // INT32_MAX means that no loop restart is pending, so either direction of the toggle cancels
      // one.
      gLoopRestartTime = INT32_MAX;
      RebuildView();
      break;
    case 8:
      gGlobalSettings.metronomeOn = !gGlobalSettings.metronomeOn;
      break;
    case 9:
      gGlobalSettings.muteAccompaniment = !gGlobalSettings.muteAccompaniment;
      HandleMuteAccompChange();
      break;
    case 10:
    case 11:
    case 12: {
      // Buttons 10 to 12 are the values of FollowHands, which is what makes the cast below valid;
      // renumbering one means renumbering the other.
      if (!gPiece || gAction.load() != Resting) break;
      if (!ChooseFollowedTracks(*gPiece, static_cast<FollowHands>(button))) {
        LOG("Strip: that hand has no track to follow");
        break;
      }
      gPiece->settingsChanged = true;
      Resubmit();
      break;
    }
    case 13:
    case 14:
    case 15:
      // Buttons 13, 14 and 15 become modes 0, 1 and 2. SetFollowingMode checks the range but not
      // the state, so the Resting test has to be made here.
      if (gAction.load() == Resting) SetFollowingMode(button - 13);
      break;
    case 16:
    case 17:
      if (ui.doViewsMenu) ui.doViewsMenu(button == 16 ? 4 : 5);
      break;
    case 19:
      if (UiHooks().openPreferences) UiHooks().openPreferences(gGlobalSettings.viewType == 0 ? 2 : 4);
      break;
    case 20:
      if (ui.pageBack) ui.pageBack(option);
      break;
    case 21:
      if (ui.pageForward) ui.pageForward(option);
      break;
    default:
      break;  // button 18 has no action
  }
  if (ui.manageMenusAndButtons) ui.manageMenusAndButtons();
}
