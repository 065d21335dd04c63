/*
 * Connects the layout calculations to the open piece, the settings and the transport. Clicks and
 * paging change only the music time; the roll itself moves later, when MonitorPianoRoll sees that
 * the music time has left baseTime and scrolls after it. SetupPianoRoll aligns the two directly.
 * All of them share gPianoRollState.
 */
#include "pianoroll/PianoRoll.h"

#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "playback/ControlsMenu.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "time/Quantization.h"

PianoRollState gPianoRollState;

namespace {

int CurrentMsPerPixel() { return ScaleMsPerPixel(gGlobalSettings.pianoRollScale); }

// Stops what plays, moves the music time, tells a device on the sync output and resumes.
void MoveMusicTime(int32_t time) {
  // The time is set between stopping and resuming, and the position message goes out after the new
  // time is in place, before anything resumes.
  bool stopped = StopIfNecessary();
  SetMusicTime(time, !stopped);
  SendManualPositionChangeMessage(0);
  ResumeIfNecessary();
}

}  // namespace

PianoRollOptions CurrentPianoRollOptions() {
  const GlobalSettings& s = gGlobalSettings;
  PianoRollOptions o;
  o.scale = s.pianoRollScale;
  o.showPerformanceMarkers = s.pianoRollShowPerformanceMarkers;
  o.showLoopPoints = s.pianoRollShowLoopPoints;
  o.lowestNote = s.keyboardLowestNote;
  o.highestNote = s.keyboardHighestNote;
  o.playAndFollow = gAction.load() == PlayingSmart;
  o.followingMode = s.followingMode;
  o.performObserveMarkers = s.performObserveMarkers;
  o.jamObserveMarkers = s.jamObserveMarkers;
  o.specialSignalDefined = s.remoteControls[25] >= 0;
  o.loopOn = s.loopOn;
  return o;
}

void SetupPianoRoll() {
  // Without a piece the earlier state stays as it is.
  if (!gPiece) return;
  gPianoRollState.baseTime = GetMusicTime(gPiece.get());
  gPianoRollState.clickIndex = 0;
}

PianoRollMonitorResult MonitorPianoRoll(bool updatePending) {
  PianoRollMonitorResult result;
  const Piece* piece = gPiece.get();
  if (!piece) return result;
  // Read once, so that the scroll and keyboard decisions of one pass use the same transport state.
  const int16_t action = gAction.load();
  const int32_t t = GetMusicTime(piece);
  if (action != Previewing && !updatePending) {
    const int ms = CurrentMsPerPixel();
    int32_t steps = PianoRollScrollSteps(t, gPianoRollState.baseTime, ms);
    if (steps != 0) {
      // Advances by whole pixels instead of jumping to t, so the remainder counts towards the next
      // pass. At 30 ms per pixel, base 1000 and time 1100 give 3 steps and base 1090, with 10 ms
      // left over. A pass skipped for a pending update loses nothing either, as the difference
      // just grows.
      gPianoRollState.baseTime += steps * ms;
      result.scrollPixels = steps;
    }
  }
  const bool waiting = FollowerWaitsAt(FollowerHoldTime(action), t);
  result.refreshKeyboard =
      KeyboardNeedsRefresh(action, t, gUpdateKeyboardTime.load(), waiting, gPianoRollState.keyboard);
  return result;
}

bool PianoRollLocate(const PianoRollGeometry& geometry, int x, int y) {
  const Piece* piece = gPiece.get();
  if (!piece || !gGlobalSettings.pianoRollClickChangesLocation) return false;
  int32_t t =
      FindTimeFromPianoRollClick(piece, geometry, gPianoRollState.baseTime, CurrentMsPerPixel(), x, y);
  // A negative time means the point lies outside the roll, so playback is not interrupted for it.
  if (t < 0) return false;
  MoveMusicTime(QuantizeTime(*piece, -1, t));
  return true;
}

bool PianoRollPageAhead(const PianoRollGeometry& geometry) {
  const Piece* piece = gPiece.get();
  if (!piece) return false;
  int32_t t = PianoRollPageAheadTime(*piece, geometry, gPianoRollState.baseTime, CurrentMsPerPixel());
  // -1 means the page would end where the roll already is; returning here avoids a needless stop
  // and resume.
  if (t < 0) return false;
  MoveMusicTime(t);
  return true;
}

bool PianoRollPageBack(const PianoRollGeometry& geometry) {
  if (!gPiece) return false;
  int32_t t = PianoRollPageBackTime(geometry, gPianoRollState.baseTime, CurrentMsPerPixel());
  if (t < 0) return false;
  MoveMusicTime(t);
  return true;
}

void ResetPianoRollState() { gPianoRollState = {}; }
