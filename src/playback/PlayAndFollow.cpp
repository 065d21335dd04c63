#include "playback/PlayAndFollow.h"

#include <cstdio>
#include <cstdlib>

#include "app/Logging.h"
#include "app/Settings.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/PieceGlobals.h"
#include "platform/midi/MidiClock.h"
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/PlayRoutine.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"
#include "shared/PointLists.h"
#include "shared/RemoteCommands.h"

int32_t gP0 = 0;
int32_t gP1 = -1;
int32_t gWaitForNextSoloTime = INT32_MAX;

const char* const kNothingToFollowMessage =
    "The solo part of this piece has no notes that Sonaverde can follow: they all lie outside the "
    "keyboard's range or inside ignore-soloist regions. Choose other tracks to follow, or change the "
    "keyboard range or the markers.";

namespace {

const char* ModeName(int32_t mode) {
  static const char* const names[] = {"Learn", "Jam", "Perform"};
  return mode >= 0 && mode <= 2 ? names[mode] : "Unknown";
}

void ShowMessage(const char* text) {
  LOGf("%s", text);
  if (UiHooks().showMessage) {
    UiHooks().showMessage(text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

}  // namespace

void DisplayFatalMemoryError(const char* what) {
  LOGf("Out of memory: %s", what);
  if (UiHooks().fatalMemoryError) {
    UiHooks().fatalMemoryError();
    return;
  }
  std::fprintf(
      stderr,
      "Sonaverde has run out of memory, or is having trouble allocating memory, and will have to quit.\n");
  std::abort();
}

namespace {

int16_t ControllerStartVolume(const GlobalSettings& s) {
  if (!s.trackVolumeByController || s.volumeSensitivity == 0.0f) return 256;
  return ScaledVolume(4 * gLatestVolumeController.load() - 256, s.volumeSensitivity);
}

// Whether the follower has any note of the solo part to follow (none: every note lies outside the
// keyboard range or inside an ignore-soloist region, or the followed tracks are empty).
bool FollowerHasSoloNotes() { return kvIsTrackingSoloist(0) != 0; }

}  // namespace

void ControlsPlay() {
  const GlobalSettings& settings = gGlobalSettings;
  LOGf("Play&Follow/%s: musictime = %d", ModeName(settings.followingMode), gMusicTime.load());
  gP0 = gMusicTime.load();
  if (!gRemoteCommandAvailable[kRemotePlayAndFollow].load()) return;
  Piece* piece = gPiece.get();
  if (!piece) return;
  FinishFollowingIfStopped();
  // Checked before anything changes: a solo part the follower cannot take leaves the transport,
  // the position and the recordings as they are.
  if (!FollowerHasSoloNotes()) {
    gDoAutoStart = false;
    ShowMessage(kNothingToFollowMessage);
    return;
  }

  // Whatever plays stops first (a Play and Follow with both halves of its stop).
  StopIfNecessary();

  // The soloist's volume at the start.
  gRecentVolume = ControllerStartVolume(settings);
  gStartPerformanceVolume = gRecentVolume.load();

  // Where following starts.
  gWaitForNextSoloTime = INT32_MAX;
  const bool autoStart = gDoAutoStart.load();
  if (autoStart) {
    const int32_t elapsed = winGetMilliseconds() - gAutoStartRealTime.load();
    const int32_t position = gAutoStartMusicTime.load() + winFixMul(elapsed, gAutoStartTempo.load());
    SetMusicTime(position, true);
    const int32_t at = gMusicTime.load();
    if (at < piece->loopStartPoint || at >= piece->loopEndPoint) {
      gGlobalSettings.loopOn = false;
      gLoopRestartTime = INT32_MAX;
    }
  } else {
    GoToLoopStartIfLooping();
  }

  // Late reference points must not move the clock while the schedule is being built.
  gLastMatchMusicTime = gMusicTime.load();
  gPlayPacketsReady = false;
  gFollowerMayMoveClock = false;
  PreparePerformanceRecording(*piece, gRightHandTrack);

  // Waiting for the soloist's first note.
  gWaitForStartTime = -1;
  gWaitingToStartJamming = false;
  const int32_t mode = settings.followingMode;
  if ((mode == 1 && settings.jamWaitForFirstNote) || (mode == 2 && settings.performWaitForFirstNote)) {
    const int32_t t = FindNextNoteTime(*piece, gMusicTime.load());
    if (t >= 0) {
      if (mode == 2) {
        gWaitForStartTime = t;
      } else if (!IsSpecialPoint(t, piece->waitForPointsHandle) &&
                 !IsSpecialPoint(t, piece->specialSignalPointsHandle)) {
        // A special-signal point already there stays: the temporary wait point would replace it.
        gWaitForStartTime = t;
        gWaitingToStartJamming = true;
        const PointEditOutcome outcome = SetNewSpecialMarkerOrLoop(
            *piece, t, kWaitForPoints, settings.remoteControls[kSpecialSignalRemoteControl] >= 0);
        if (!outcome.done) {
          // No temporary point was inserted, so Stop has none to remove.
          gWaitForStartTime = -1;
          gWaitingToStartJamming = false;
          if (outcome.outOfMemory) {
            DisplayFatalMemoryError("the temporary wait point could not be added");
            return;
          }
        } else if (outcome.resubmitWaitForPoints && !SubmitWaitForPoints(*piece)) {
          return;  // the fatal memory error was shown
        }
      }
    }
  }

  // The follower.
  gSaveTempo = PieceTempo(*piece);
  const bool loopInForce = gGlobalSettings.loopOn && piece->loopStartPoint < piece->loopEndPoint;
  const int32_t loopEnd = loopInForce ? piece->loopEndPoint : -1;
  uint8_t started = 0;
  if (autoStart) {
    Fixed tempo = gAutoStartTempo.load();
    kvNormalizeRelativeTempo(&tempo);
    StorePieceTempo(*piece, tempo);
    started = kvAutoStart(tempo, loopEnd);
    gDoAutoStart = false;
  } else {
    const int32_t counted = gCountoffTempo.exchange(0);
    if (counted != 0) StorePieceTempo(*piece, counted);
    Fixed tempo = PieceTempo(*piece);
    kvNormalizeRelativeTempo(&tempo);
    StorePieceTempo(*piece, tempo);
    started = kvStartTracking(gMusicTime.load(), loopEnd, tempo);
  }
  if (!started) {
    // The solo part was checked above, so this is a real allocation failure inside the follower.
    gOKToRecordTracks = 0;
    DisplayFatalMemoryError("the follower could not start");
    return;
  }

  // Following; the recording starts with the release of what the solo part holds here.
  gAction = PlayingSmart;
  NoteFollowingStarted();
  RecordOpeningReleases(*piece);

  SendSyncStart();

  // The accompaniment.
  if (!StartMovingForward()) {
    // Nothing left to play: back to rest without leaving the follower running.
    FinishFollowingIfStopped();
    return;
  }
  gPlayPacketsReady = true;
  gFollowerMayMoveClock = true;
  gUpdateTempo = true;

  if (UiHooks().invalidateView) UiHooks().invalidateView();
}

void ControlsRestoreAndWait() {
  Piece* piece = gPiece.get();
  if (!piece || gAction.load() != PlayingSmart || gGlobalSettings.followingMode != 2) return;
  StorePieceTempo(*piece, gSaveTempo.load());
  gUpdateTempo = true;
  kvManuallyChangeTempo(gSaveTempo.load());
  gWaitForNextSoloTime = kvWaitForNextSoloNote(gMusicTime.load());
}

void ResetAccompanimentState() {
  gP0 = 0;
  gP1 = -1;
  gWaitForNextSoloTime = INT32_MAX;
  gFollowerMayMoveClock = false;
  ResetFollowingStopState();
}
