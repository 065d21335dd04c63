/*
 * Moves the play position and the tempo factor, and reports the position to the sync output.
 * SetMusicTime and ExtendSelection clamp the requested time, store it, reposition the streams with
 * SetIndexes and then bring the display up to date. During playing, KeepThingsMoving reads the
 * position from the clock; during rewinding it computes the position itself and rebases the clock
 * to it. At either end of the piece it posts a stop command instead of stopping in place. The two
 * tempo setters choose by gAction between SetPlayingTempo and a plain store.
 */
#include "playback/Position.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "platform/MacWinLib.h"
#include "platform/Multimedia.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/PlayRoutine.h"
#include "playback/UiSeam.h"
#include "shared/Markers.h"
#include "shared/RemoteCommands.h"

namespace {
// With endTime 1000, 998 stays as it is, 999 and 5000 both become 1000, and -5 becomes 0.
int32_t ClampToPiece(const Piece& piece, int32_t time) {
  if (time < 0) time = 0;
  if (time >= piece.endTime - 1) time = piece.endTime;
  return time;
}

// Calls updateLocation itself because KeepThingsMoving does so only when gAction is not Resting.
// The repaint comes last, after the staff cursors have been advanced.
void RedrawPosition() {
  const UserInterfaceHooks& hooks = UiHooks();
  if (hooks.updateLocation) hooks.updateLocation();
  KeepThingsMoving();
  if (hooks.repaint) hooks.repaint();
}
}  // namespace

void SetMusicTime(int32_t time, bool redraw) {
  gCountOffBeatsReceived = 0;
  if (Piece* piece = gPiece.get()) {
    time = ClampToPiece(*piece, time);
    RebaseMusicClock(time, gRealTime.load());
    // SetIndexes is passed no time, so the new position must be in place before this call.
    SetIndexes(*piece);
    if (redraw) RedrawPosition();
  }
  if (redraw && UiHooks().resyncPlayPoint) UiHooks().resyncPlayPoint();
}

void ExtendSelection(int32_t time) {
  gCountOffBeatsReceived = 0;
  Piece* piece = gPiece.get();
  if (!piece) return;
  time = ClampToPiece(*piece, time);
  // With 1000..2000 selected, 500 gives 500..2000 but 1500 gives 1000..1500: a time inside the
  // selection pulls its end back.
  if (time < gMusicTime.load()) {
    gMusicTime = time;
  } else {
    gSelectionEnd = time;
  }
  SetIndexes(*piece);
  RedrawPosition();
}

void KeepThingsMoving() {
  Piece* piece = gPiece.get();
  if (gReadyToQuit || !piece) return;
  int16_t action = gAction.load();
  if (action != Resting) {
    int32_t t = GetMusicTime(piece);
    if (action == Rewinding) {
      // Six ticks give 6 * 200 / 3 = 400 ms of music at factor 0x10000 and 200 ms at 0x8000. The
      // unsigned subtraction stays correct when the tick count wraps.
      uint32_t ticks = PlaybackTickCount();
      // Four times real time (200/3 ms per tick), scaled by the tempo factor.
      int32_t step = winFixMul(PieceTempo(*piece), static_cast<Fixed>((ticks - gLastRewindTicks) * 200 / 3));
      gLastRewindTicks = ticks;
      int32_t position = gMusicTime.load() - step;
      if (position <= 0) {
        position = 0;
        PostRemoteCommand(kRemoteStop, 0);
      }
      RebaseMusicClock(position, gRealTime.load());
      t = position;
      // The cursor loop below only moves forward, so after a step back it must search again from
      // the first note.
      piece->staffIndex = {0, 0};
    } else if (t >= piece->endTime) {
      PostRemoteCommand(kRemoteStop, 0);
    } else if (action == PlayingSmart) {
      // Several points may have passed since the last call, hence a loop. It stops at the first
      // point still ahead, which relies on ascending times. When the tempo already equals
      // gSaveTempo, the point is merely counted off.
      while (piece->restoreTempoIndex < static_cast<int32_t>(piece->restoreTempoPointsHandle.size()) &&
             t >= piece->restoreTempoPointsHandle[piece->restoreTempoIndex]) {
        if (PieceTempo(*piece) != gSaveTempo.load()) {
          StorePieceTempo(*piece, gSaveTempo.load());
          if (FollowerHooks().manuallyChangeTempo) FollowerHooks().manuallyChangeTempo(gSaveTempo.load());
        }
        ++piece->restoreTempoIndex;
      }
    }
    // Each cursor stops at the first note whose end is not before t: with ends 100, 200 and 300
    // and t = 200 it rests on index 1.
    for (int staff = 0; staff < 2; ++staff) {
      const auto& notes = piece->staffHandle[staff];
      int32_t& index = piece->staffIndex[staff];
      if (index < 0) index = 0;
      while (index < static_cast<int32_t>(notes.size()) && notes[index].end < t) ++index;
    }
    if (UiHooks().updateLocation) UiHooks().updateLocation();
  }
  if (UiHooks().monitorView) UiHooks().monitorView();
}

void SetTempoFromSlider(int32_t tempo) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  // One read of gAction serves both decisions below. At rest or rewinding the factor is simply
  // stored; the next rewind step picks it up through PieceTempo.
  int16_t action = gAction.load();
  if (action != Resting && action != Rewinding) {
    SetPlayingTempo(tempo);
  } else {
    StorePieceTempo(*piece, tempo);
  }
  piece->settingsChanged = true;
  if (UiHooks().updateTempo) UiHooks().updateTempo();
  if (action == PlayingSmart) {
    LOG("Got unexpected SetTempoFromSlider call while following");
  } else if (FollowerHooks().manuallyChangeTempo) {
    FollowerHooks().manuallyChangeTempo(tempo);
  }
}

// Unlike the slider path, this leaves settingsChanged alone, calls no updateTempo hook and does
// not pass the tempo back to the follower. Rewinding also goes through SetPlayingTempo here.
void SetTempoFromMusic(int32_t tempo) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  if (gAction.load() != Resting) {
    SetPlayingTempo(tempo);
  } else {
    StorePieceTempo(*piece, tempo);
  }
}

void SendManualPositionChangeMessage(int32_t mode) {
  if (!MidiOK(true, kSyncOutput)) return;
  const Piece* piece = gPiecePtr.load();
  if (!piece) piece = gPiece.get();
  if (!piece) return;
  int32_t syncType = gGlobalSettings.syncType;
  int32_t t = GetMusicTime(piece);
  if (syncType == kSyncBeatClock) {
    const auto& clicks = piece->clickTrackHandle;
    if (clicks.empty()) return;
    // The first click at or after t. Past the last click the last position is sent; before the
    // first one, position 0.
    auto c = std::find_if(clicks.begin(), clicks.end(), [t](const ClickEntry& e) { return e.time >= t; });
    int32_t position;
    if (c == clicks.end()) {
      position = clicks.back().sixteenths;
    } else if (c->time == t) {
      position = c->sixteenths;
    } else if (c == clicks.begin()) {
      position = 0;
    } else if ((c - 1)->time >= c->time || (c - 1)->time > t) {
      position = (c - 1)->sixteenths;  // a damaged grid: no interpolation
    } else {
      const ClickEntry& p = *(c - 1);
      // Between sixteenth 8 at 1000 ms and sixteenth 12 at 1500 ms, t = 1200 gives x = 4 * 200 /
      // 500 = 1.6: position 9 for mode -1, 10 for mode 0 or a positive mode.
      float x = float(c->sixteenths - p.sixteenths) * float(t - p.time) / float(c->time - p.time);
      auto n = static_cast<int32_t>(x);
      if ((mode == 0 && x - n >= 0.5f) || (mode > 0 && x - n > 0.0f)) ++n;
      position = p.sixteenths + n;
    }
    // A song position pointer carries 14 bits, low seven first: 200 goes out as 0x48, 0x01. A
    // position that does not fit is not sent.
    if (position < 0 || position > 16383) return;
    uint8_t message[4] = {0xF2, static_cast<uint8_t>(position & 0x7F),
                          static_cast<uint8_t>((position >> 7) & 0x7F), 0};
    SendMidiEvent(message, 0, kSyncOutput);
    return;
  }
  int32_t fps = FramesPerSecond(syncType);
  if (fps == 0 || t < 0) return;
  // Indexed by syncType, so a type with a non-zero frame rate must lie in 0..3. The rate bits
  // share a byte with the hours.
  static const uint8_t kRateBits[] = {0x00, 0x20, 0x40, 0x60};
  double frames = (t % 1000) / 1000.0 * fps;
  auto f = static_cast<int32_t>(frames);
  double fraction = frames - f;
  // At 30 frames per second, t = 2345 gives 10.35 frames: 11 for modes 1 and 2, 10 for modes 0 and
  // -1. Rounding up can also make f equal to fps, as 999 ms gives 29.97 and then 30.
  if ((mode == 2 && fraction >= 0.2) || (mode == 0 && fraction >= 0.5) ||
      (mode > 0 && mode != 2 && fraction > 0.0))
    ++f;
  gLastSMPTE = SmpteAt(t / 1000, f, fps);
  const SmpteTime& at = gLastSMPTE;
  // A full-frame time-code message to every device.
  const uint8_t message[10] = {
      0xF0,       0x7F,       0x7F,      0x01, 0x01, static_cast<uint8_t>(kRateBits[syncType] | at.hours),
      at.minutes, at.seconds, at.frames, 0xF7};
  SendMidiEvent(message, sizeof message, 0, kSyncOutput);
}

void SendSetUpSysEx() {
  const Piece* piece = gPiece.get();
  if (!piece) return;
  // The smaller of the two limits keeps the loop inside the track when firstMusicalSysEx exceeds
  // its size.
  int32_t count =
      std::min<int32_t>(piece->firstMusicalSysEx, static_cast<int32_t>(piece->sysExTrackHandle.size()));
  for (int32_t i = 0; i < count; ++i) SendSysExMessage(piece->sysExTrackHandle[i], -1);
}

void ResetPositionState() { gLastSMPTE = SmpteTime{}; }
