/*
 * Moves playing between Resting and the running states in gAction. Play File and Fast Forward
 * first stop whatever runs, then set gAction and call StartMovingForward, which reads that state,
 * builds the schedule, sends the opening MIDI and starts the clock. Rewind sets only its state and
 * has no schedule. ControlsStop ends all of them: it halts output, sends the closing MIDI, returns
 * to Resting and then settles position, loop and handles. StopIfNecessary wraps it for
 * interruptions and remembers what was running. The remaining functions reset the MIDI devices,
 * convert song positions and publish which commands may run.
 */
#include "playback/TransportCommands.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/MidiVocabulary.h"
#include "platform/midi/SimulatedClock.h"
#include "playback/ChaseAndRelease.h"
#include "playback/FollowingStop.h"
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/PlayRoutine.h"
#include "playback/Position.h"
#include "playback/UiSeam.h"
#include "shared/MarkerGlobals.h"
#include "shared/RemoteCommands.h"

namespace {
const uint8_t sgMidiReset[1] = {kSystemReset};
// General MIDI System On (universal non-real-time SysEx, all devices).
const uint8_t sgGMOn[6] = {kSysExStart, 0x7E, 0x7F, 0x09, 0x01, kSysExEnd};

// What StopIfNecessary last found in gAction, Resting included.
int16_t sgInterruptedAction = Resting;
// True only during the ControlsStop call inside StopIfNecessary. It changes how the final position
// is set and leaves out the closing repaint.
bool sgQuietStop = false;

// Short messages go out as four bytes with a length of 0; the reset and SysEx arrays above are
// sent with their real size instead.
void Send3(uint8_t status, uint8_t data1, uint8_t data2, int32_t port) {
  uint8_t message[4] = {status, data1, data2, 0};
  SendMidiEvent(message, 0, port);
}

// The SysEx packets the cursor stands on at the start instant. They go out before the chased
// controllers and programs: a set-up reset (GM System On and the like) sent after them would undo
// the instruments and levels just restored.
void SendSysExAtStart(Piece& piece) {
  const auto& sysex = piece.sysExTrackHandle;
  // The concluding packets are kept out of the start, and the bound also holds if
  // firstConcludingSysEx lies beyond the list.
  int32_t concluding = std::min<int32_t>(piece.firstConcludingSysEx, static_cast<int32_t>(sysex.size()));
  int32_t at = gMusicTime.load();
  // With packets at 0, 0 and 480 ms and a start at 0, two are sent and the cursor stops at the
  // third. It moves with each packet, so it no longer points at one already sent.
  while (piece.sysExIndex >= 0 && piece.sysExIndex < concluding && sysex[piece.sysExIndex].time <= at) {
    SendSysExMessage(sysex[piece.sysExIndex], -1);
    ++piece.sysExIndex;
  }
}

}  // namespace

void SendSyncStart() {
  if (!MidiOK(true, kSyncOutput)) return;
  // The position goes out before Start or Continue, since a receiver acts on those at once.
  SendManualPositionChangeMessage(2);
  // Start and Continue belong to beat clock; time code carries the position in its own messages.
  if (gGlobalSettings.syncType == -1) {
    uint8_t message[4] = {gMusicTime.load() == 0 ? kStart : kContinue, 0, 0, 0};
    SendMidiEvent(message, 0, kSyncOutput);
  }
}

void GoToLoopStartIfLooping() {
  const Piece* piece = gPiece.get();
  if (!piece || !gGlobalSettings.loopOn) return;
  // Equal or reversed points mean that no loop is set and leave the position alone, but a pending
  // restart is still cancelled below.
  if (piece->loopStartPoint < piece->loopEndPoint) SetMusicTime(piece->loopStartPoint, true);
  gLoopRestartTime = INT32_MAX;
}

// The caller sets gAction first. Each failure puts it back to Resting, so a caller may ignore the
// result unless it has something of its own to undo.
bool StartMovingForward() {
  PreparePlayRoutine();
  Piece* piece = gPiece.get();
  if (!piece || !LockPlayHandles(*piece)) {
    gAction = Resting;
    return false;
  }
  const GlobalSettings& settings = gGlobalSettings;
  bool loopInForce = settings.loopOn && piece->loopStartPoint < piece->loopEndPoint;
  // A value of 0 or more asks ControlsStop to make a loop from this start to the stopping point;
  // -1 asks for none. A preview or a loop already in force gives -1.
  gSetLoopBeginningTime =
      settings.setLoopWhilePlaying && gAction.load() != Previewing && !loopInForce ? gMusicTime.load() : -1;
  SendSysExAtStart(*piece);
  if (!SetUpPlayPackets(*piece)) {
    gAction = Resting;
    // The handles were locked above and ControlsStop will not run for a start that failed, so they
    // are released here.
    UnlockPlayHandles();
    return false;
  }
  SendStartupMidiData(-1);
  // The clock is read after the opening MIDI has gone out, so the time spent sending is not
  // counted as music. The wake-up is asked for last, once schedule and clock are both ready.
  RebaseMusicClock(gMusicTime.load(), winGetMilliseconds());
  SetWakeup();
  if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
  // The most recent start positions, for Jump Again.
  int32_t start = gMusicTime.load();
  // Keeps four distinct times, newest first. From {10, 20, 30, 40}, a start at 20 gives {20, 10,
  // 30, 40} and one at 50 gives {50, 10, 20, 30}. The last slot need not be searched, because a
  // match there and no match at all both overwrite it.
  int found = 3;
  for (int i = 0; i < 3; ++i) {
    if (gJumpAgainTimes[i] == start) {
      found = i;
      break;
    }
  }
  for (int i = found; i > 0; --i) gJumpAgainTimes[i] = gJumpAgainTimes[i - 1];
  gJumpAgainTimes[0] = start;
  if (UiHooks().invalidateView) UiHooks().invalidateView();
  return true;
}

void ControlsPlayFile() {
  if (!gRemoteCommandAvailable[kRemotePlayFile].load()) return;
  StopIfNecessary();
  // The loop start is taken before SendSyncStart, so that the sync device is told the position
  // from which playing really begins.
  GoToLoopStartIfLooping();
  LOGf("Play File: musictime = %d", gMusicTime.load());
  SendSyncStart();
  gAction = PlayingDumb;
  StartMovingForward();
}

void ControlsFastForward() {
  // Unlike Play File, winding ignores the loop start and sends no sync start.
  if (!gRemoteCommandAvailable[kRemoteFastForward].load()) return;
  LOG("Fast Forward");
  StopIfNecessary();
  gAction = FastForwarding;
  StartMovingForward();
}

void ControlsRewind() {
  LOG("Rewind");
  StopIfNecessary();
  // At position 0 the command only stops what was running.
  if (gMusicTime.load() != 0 && gPiece) {
    gAction = Rewinding;
    gLastRewindTicks = PlaybackTickCount();
    if (UiHooks().resyncPlayPoint) UiHooks().resyncPlayPoint();
  }
}

void ControlsPreview() {
  if (gAction.load() != Resting || !gPiece) return;
  LOG("Preview");
  // Both ends of the selection are kept, because the preview moves the position and the user
  // should find it unchanged.
  int32_t start = gMusicTime.load();
  int32_t end = gSelectionEnd.load();
  gAction = Previewing;
  const UserInterfaceHooks& ui = UiHooks();
  if (ui.setButtonCondition) ui.setButtonCondition(6, 2);
  if (ui.repaint) ui.repaint();
  if (!StartMovingForward()) {
    if (ui.setButtonCondition) ui.setButtonCondition(6, 0);
    return;
  }
  PlaybackWait(4000);
  ControlsStop();
  UnlockPlayHandles();
  gAction = Resting;
  if (ui.setButtonCondition) ui.setButtonCondition(6, 0);
  // ControlsStop sets no position after a preview, so the old one is restored here, and after it
  // the selection if it had any length.
  SetMusicTime(start, false);
  if (end != start) ExtendSelection(end);
}

void ControlsStop() {
  int16_t action = gAction.load();
  if (action == Resting) {
    gLoopRestartTime = INT32_MAX;  // a pending loop restart is cancelled
    return;
  }
  gStopInProgress = true;
  LOGf("Stop: action was %s", ActionName(action));
  Piece* piece = gPiece.get();
  // Taken while the action still runs, before output is halted. For PlayingSmart,
  // FollowingStopBegins may replace it with another time.
  int32_t stop = GetMusicTime(piece);
  if (action == PlayingSmart) stop = FollowingStopBegins(stop);
  // Rewinding never went through StartMovingForward, so it has no scheduled output to halt and no
  // notes to release.
  if (action != Rewinding) {
    // No play routine may run from here on, so no note-on can follow the releases below.
    QuiesceOutput();
    SendConcludingMidiData(-1);
    if ((action == PlayingSmart || action == PlayingBack) && piece)
      StorePieceTempo(*piece, gSaveTempo.load());
  }
  int16_t previous = action;
  // From here on the state reads Resting; the steps below that depend on what was playing must use
  // `previous`.
  gAction = Resting;
  if (previous == PlayingSmart) FollowingStopEnds(previous, stop);
  const Performance* performance = gPlayingPerformance.load();
  if (previous == PlayingBack) {
    for (auto& key : gIncomingKeyPressed) key = 0;
    gOldStylePlayback = false;
  }
  for (int i = 0; i < 128; ++i) {
    gIncomingKeyVelocity[i] = 0;
    // 255 lies outside the 0 to 127 range of MIDI data, so it cannot be mistaken for a received
    // controller value.
    gIncomingControllerValue[i] = 255;
  }
  if (previous != Previewing) {
    int32_t position = stop;
    // The loop end comes before the performance end, and both before the time read above. With a
    // loop end at 10000 ms and a stop noticed at 10012, the position becomes exactly 10000. Both
    // flags must be read before they are cleared below.
    if (gGotToLoopEnd.load() && piece) {
      position = piece->loopEndPoint;
    } else if (gGotToPerformanceEnd.load() && performance) {
      position = performance->endMusicTime;
    }
    SetMusicTime(position, !sgQuietStop);
    if (MidiOK(true, kSyncOutput) && gGlobalSettings.syncType == -1 &&
        (previous == PlayingSmart || previous == PlayingDumb || previous == PlayingBack)) {
      uint8_t message[4] = {kStop, 0, 0, 0};
      SendMidiEvent(message, 0, kSyncOutput);
    }
    SendManualPositionChangeMessage(-1);
  }
  gGotToLoopEnd = false;
  gGotToPerformanceEnd = false;
  if (previous != Rewinding) {
    // The new loop is widened to whole clicks: with clicks at 0, 500, 1000 and 1500 ms, playing
    // from 620 to 1210 gives a loop from 500 to 1500. A start before the first click or a stop
    // after the last falls back to that click.
    if (gSetLoopBeginningTime >= 0 && previous != Previewing && piece && !piece->clickTrackHandle.empty()) {
      const auto& clicks = piece->clickTrackHandle;
      int32_t begin = clicks.front().time;
      for (const ClickEntry& c : clicks) {
        if (c.time <= gSetLoopBeginningTime) begin = c.time;
      }
      int32_t end = clicks.back().time;
      for (const ClickEntry& c : clicks) {
        if (c.time >= stop) {
          end = c.time;
          break;
        }
      }
      piece->loopStartPoint = begin;
      piece->loopEndPoint = end;
    }
    UnlockPlayHandles();
    if (UiHooks().invalidateView) UiHooks().invalidateView();
  }
  if (!sgQuietStop) {
    if (UiHooks().invalidateView) UiHooks().invalidateView();
    KeepThingsMoving();
    if (UiHooks().repaint) UiHooks().repaint();
  }
  gStopInProgress = false;
}

void ControlsAllNotesOff() {
  // Shown as unavailable until the whole sweep is over, since it waits between channels.
  gRemoteCommandAvailable[kRemoteAllNotesOff] = false;
  if (UiHooks().setWaitCursor) UiHooks().setWaitCursor(true);
  for (uint8_t channel = 0; channel < 16; ++channel) {
    Send3(kControlChange | channel, kAllSoundOff, 0, -1);
    Send3(kControlChange | channel, kAllNotesOff, 0, -1);
  }
  for (uint8_t channel = 0; channel < 16; ++channel) {
    // A note-on with velocity 0 counts as a note-off. It also reaches devices that ignore the two
    // controllers above, and the wait after each channel spreads out the 2048 messages.
    for (uint8_t key = 0; key < 128; ++key) Send3(kNoteOn | channel, key, 0, -1);
    PlaybackWait(16);
  }
  if (UiHooks().setWaitCursor) UiHooks().setWaitCursor(false);
  gRemoteCommandAvailable[kRemoteAllNotesOff] = true;
}

void ControlsMidiReset() {
  const UserInterfaceHooks& ui = UiHooks();
  if (ui.askYesNo && !ui.askYesNo("Are you sure that you want to reset your MIDI system?")) return;
  // The order matters: a reset sent later would undo what the GM message and the set-up SysEx
  // establish.
  SendMidiEvent(sgMidiReset, sizeof sgMidiReset, 0, -1);
  SendMidiEvent(sgGMOn, sizeof sgGMOn, 0, -1);
  SendSetUpSysEx();
}

void SyncSetPos(int32_t pos) {
  const Piece* piece = gPiece.get();
  if (!piece || piece->clickTrackHandle.empty()) return;
  const auto& clicks = piece->clickTrackHandle;
  auto c =
      std::find_if(clicks.begin(), clicks.end(), [pos](const ClickEntry& e) { return e.sixteenths >= pos; });
  int32_t time;
  if (c == clicks.end()) {
    time = clicks.back().time;
  } else if (c->sixteenths == pos) {
    time = c->time;
  } else if (c == clicks.begin()) {
    time = 0;
  } else {
    // The click before `c` exists and lies below `pos`, while `c` lies above it, so the divisor is
    // positive. Between sixteenth 4 at 500 ms and sixteenth 8 at 1000 ms, position 5 gives 625 ms.
    const ClickEntry& p = *(c - 1);
    time = p.time +
           static_cast<int32_t>(
               double(c->time - p.time) * (pos - p.sixteenths) / double(c->sixteenths - p.sixteenths) + 0.5);
  }
  if (UiHooks().closestEventTime) time = UiHooks().closestEventTime(time);
  SetMusicTime(time, true);
}

int16_t InterruptedAction() { return sgInterruptedAction; }

bool StopIfNecessary() {
  int16_t action = gAction.load();
  // Stored even when nothing was running, so that InterruptedAction cannot report an older
  // interruption.
  sgInterruptedAction = action;
  if (action == Resting) return false;
  // Every interruption is quiet except that of following in mode 0.
  sgQuietStop = !(action == PlayingSmart && gGlobalSettings.followingMode == 0);
  ControlsStop();
  sgQuietStop = false;
  if (gGlobalSettings.viewType == 0 && UiHooks().monitorView) UiHooks().monitorView();
  return true;
}

void ManageTransportAvailability() {
  auto set = [](int command, bool on) { gRemoteCommandAvailable[command] = on; };
  const Piece* piece = gPiece.get();
  const bool running = gAction.load() != Resting;
  // Rows that hold with or without a piece.
  set(kRemoteMuteAccompaniment, true);
  set(kRemoteMetronome, true);
  set(kRemoteNotationView, piece != nullptr);
  set(kRemotePianoRollView, piece != nullptr);
  set(kRemoteMixerKeyboard, piece != nullptr);
  // Paging asks the view; without a view (headless) nothing pages.
  set(kRemotePreviousPage, piece && !running && UiHooks().canPageBack && UiHooks().canPageBack());
  set(kRemoteNextPage, piece && !running && UiHooks().canPageForward && UiHooks().canPageForward());
  // The following-mode buttons: with a piece only while stopped.
  for (int mode : {kRemoteLearnMode, kRemoteJamMode, kRemotePerformMode}) set(mode, !piece || !running);
  // The follow buttons need a second display track.
  const bool twoDisplayed = piece && piece->displayTrack[1] >= 0;
  // An empty second slot means one followed track. A hand button is then offered only if it would
  // change that track, and the button for both hands only while one is followed.
  const bool oneFollowed = piece && piece->followTrack[1] < 0;
  const int32_t followed = piece ? piece->followTrack[0] : -1;
  set(kRemoteLeftHand, twoDisplayed && !running && !(oneFollowed && followed == gLeftHandTrack));
  set(kRemoteBothHands, twoDisplayed && !running && oneFollowed);
  set(kRemoteRightHand, twoDisplayed && !running && !(oneFollowed && followed == gRightHandTrack));
  if (!piece) {
    // Relies on the commands from kRemoteRewind to kRemotePreview having consecutive numbers.
    for (int c = kRemoteRewind; c <= kRemotePreview; ++c) set(c, false);
    set(kRemoteJumpAhead, false);
    set(kRemoteJumpBack, false);
    set(kRemoteJumpAgain, false);
    set(kRemoteAllNotesOff, true);
    set(kRemoteSyncStart, false);
    set(kRemoteSyncContinue, false);
    set(kRemoteSyncStop, false);
    set(kRemoteSyncSongPosition, false);
    set(kRemoteLoopMode, false);
    return;
  }
  int16_t action = gAction.load();
  bool input = MidiOK(false, kSoloistInput);
  bool output = MidiOK(true, kOutputA) || MidiOK(true, kOutputB);
  int32_t t = GetMusicTime(piece);
  bool atStart = t == 0;
  bool atEnd = t == piece->endTime;
  // With a loop set, playing may start even at the end of the piece, because the start moves to
  // the loop start first. Fast Forward makes no such move and is not offered there.
  bool loopable = gGlobalSettings.loopOn && piece->loopStartPoint < piece->loopEndPoint;
  set(kRemoteRewind, action != Rewinding && (running || !atStart));
  set(kRemoteStop, running || gLoopRestartTime.load() != INT32_MAX);
  set(kRemotePlayAndFollow, input && output && action != PlayingSmart && (running || !atEnd || loopable));
  set(kRemoteFastForward, output && action != FastForwarding && (running || !atEnd));
  set(kRemotePlayFile, output && action != PlayingDumb && (running || !atEnd || loopable));
  // Play Back Performance needs a recorded performance: the recording part decides it
  // (ManageAccompanimentAvailability), after this.
  set(kRemotePerformancePlayback, false);
  set(kRemotePreview, !running && output && !atEnd);
  set(kRemoteJumpAhead, running || !atEnd);
  set(kRemoteJumpBack, running || !atStart);
  set(kRemoteJumpAgain, true);
  set(kRemoteAllNotesOff, !running);
  set(kRemoteSyncStart, gRemoteCommandAvailable[kRemotePlayAndFollow].load());
  set(kRemoteSyncContinue, gRemoteCommandAvailable[kRemotePlayAndFollow].load());
  set(kRemoteSyncStop, gRemoteCommandAvailable[kRemoteStop].load());
  set(kRemoteSyncSongPosition, true);
  set(kRemoteLoopMode, !running);
}

void ResetControlsState() {
  sgInterruptedAction = Resting;
  sgQuietStop = false;
}
