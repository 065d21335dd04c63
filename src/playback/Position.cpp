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
#include "playback/Output.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/UiHooks.h"
#include "shared/Markers.h"
#include "shared/RemoteCommands.h"

SmpteTime gLastSMPTE;

namespace {
// The clock anchor is published as a pair under a sequence count (odd while a writer is inside), so
// a reader on another thread never combines a new gMusicTime with an old gRealTime. Writers are
// serialised by a flag held only for the three stores.
std::atomic<uint32_t> sgClockSequence{0};
std::atomic_flag sgClockWriter = ATOMIC_FLAG_INIT;

std::atomic<MarkerTempoProc> sgMarkerTempoProc{nullptr};
FollowerPlayHooks sgFollowerHooks;

const Piece* CurrentPiece(const Piece* piece) {
  if (piece) return piece;
  if (const Piece* playing = gPiecePtr.load()) return playing;
  return gPiece.get();
}

int32_t ClampToPiece(const Piece& piece, int32_t time) {
  if (time < 0) time = 0;
  if (time >= piece.endTime - 1) time = piece.endTime;
  return time;
}

void RedrawPosition() {
  const PlaybackUiHooks& hooks = UiHooks();
  if (hooks.updateLocation) hooks.updateLocation();
  KeepThingsMoving();
  if (hooks.repaint) hooks.repaint();
}
}  // namespace

void RebaseMusicClock(int32_t musicTime, int32_t realTime) {
  while (sgClockWriter.test_and_set(std::memory_order_acquire)) {
  }
  sgClockSequence.fetch_add(1);
  gSelectionEnd.store(musicTime);
  gMusicTime.store(musicTime);
  gRealTime.store(realTime);
  sgClockSequence.fetch_add(1);
  sgClockWriter.clear(std::memory_order_release);
}

void ReadMusicClock(int32_t& musicTime, int32_t& realTime) {
  for (;;) {
    uint32_t before = sgClockSequence.load();
    if (before & 1) continue;
    musicTime = gMusicTime.load();
    realTime = gRealTime.load();
    if (sgClockSequence.load() == before) return;
  }
}

int32_t PieceTempo(const Piece& piece) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(piece.tempo)).load();
}

void StorePieceTempo(Piece& piece, int32_t tempo) { std::atomic_ref<int32_t>(piece.tempo).store(tempo); }

void SetMarkerTempoProc(MarkerTempoProc proc) { sgMarkerTempoProc = proc; }

float CurrentMarkerTempo(const Piece& piece, int32_t time) {
  MarkerTempoProc proc = sgMarkerTempoProc.load();
  return proc ? proc(piece, time) : MarkerTempo(piece, time);
}

int32_t LinearClockTempo(const Piece& piece, int32_t at) {
  auto factor = static_cast<Fixed>(std::trunc(double(CurrentMarkerTempo(piece, at)) * 65536.0 + 0.5));
  return winFixMul(PieceTempo(piece), factor);
}

void SetFollowerPlayHooks(const FollowerPlayHooks* hooks) {
  sgFollowerHooks = hooks ? *hooks : FollowerPlayHooks{};
}
const FollowerPlayHooks& FollowerHooks() { return sgFollowerHooks; }

int32_t GetMusicTime(const Piece* piece) {
  const Piece* p = CurrentPiece(piece);
  if (!p) return 0;
  int16_t action = gAction.load();
  if (action == Resting || action == Rewinding) return gMusicTime.load();
  int64_t time;
  if (action == PlayingSmart) {
    time = sgFollowerHooks.getMusicTime ? sgFollowerHooks.getMusicTime() : gMusicTime.load();
  } else {
    int32_t anchor, realTime;
    ReadMusicClock(anchor, realTime);
    int64_t elapsed = int64_t{winGetMilliseconds()} - realTime;
    if (action == FastForwarding) elapsed *= 4;
    elapsed = std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX);
    int32_t tempo = action == PlayingBack ? gPlaybackTempo.load() : LinearClockTempo(*p, anchor);
    time = int64_t{anchor} + winFixMul(static_cast<Fixed>(elapsed), tempo);
  }
  if (time > p->endTime) time = p->endTime;
  if (time < INT32_MIN) time = INT32_MIN;
  return static_cast<int32_t>(time);
}

void SetMusicTime(int32_t time, bool redraw) {
  gCountOffBeatsReceived = 0;
  if (Piece* piece = gPiece.get()) {
    time = ClampToPiece(*piece, time);
    RebaseMusicClock(time, gRealTime.load());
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
      piece->staffIndex = {0, 0};
    } else if (t >= piece->endTime) {
      PostRemoteCommand(kRemoteStop, 0);
    } else if (action == PlayingSmart) {
      while (piece->restoreTempoIndex < static_cast<int32_t>(piece->restoreTempoPointsHandle.size()) &&
             t >= piece->restoreTempoPointsHandle[piece->restoreTempoIndex]) {
        if (PieceTempo(*piece) != gSaveTempo.load()) {
          StorePieceTempo(*piece, gSaveTempo.load());
          if (sgFollowerHooks.manuallyChangeTempo) sgFollowerHooks.manuallyChangeTempo(gSaveTempo.load());
        }
        ++piece->restoreTempoIndex;
      }
    }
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
  } else if (sgFollowerHooks.manuallyChangeTempo) {
    sgFollowerHooks.manuallyChangeTempo(tempo);
  }
}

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
  const Piece* piece = CurrentPiece(nullptr);
  if (!piece) return;
  int32_t syncType = gGlobalSettings.syncType;
  int32_t t = GetMusicTime(piece);
  if (syncType == kSyncBeatClock) {
    const auto& clicks = piece->clickTrackHandle;
    if (clicks.empty()) return;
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
      float x = float(c->sixteenths - p.sixteenths) * float(t - p.time) / float(c->time - p.time);
      auto n = static_cast<int32_t>(x);
      if ((mode == 0 && x - n >= 0.5f) || (mode > 0 && x - n > 0.0f)) ++n;
      position = p.sixteenths + n;
    }
    if (position < 0 || position > 16383) return;
    uint8_t message[4] = {0xF2, static_cast<uint8_t>(position & 0x7F),
                          static_cast<uint8_t>((position >> 7) & 0x7F), 0};
    SendMidiEvent(message, 0, kSyncOutput);
    return;
  }
  int32_t fps = FramesPerSecond(syncType);
  if (fps == 0 || t < 0) return;
  static const uint8_t kRateBits[] = {0x00, 0x20, 0x40, 0x60};
  double frames = (t % 1000) / 1000.0 * fps;
  auto f = static_cast<int32_t>(frames);
  double fraction = frames - f;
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
  int32_t count =
      std::min<int32_t>(piece->firstMusicalSysEx, static_cast<int32_t>(piece->sysExTrackHandle.size()));
  for (int32_t i = 0; i < count; ++i) SendSysExMessage(piece->sysExTrackHandle[i], -1);
}

uint32_t PlaybackTickCount() {
  return static_cast<uint32_t>(static_cast<int64_t>(static_cast<uint32_t>(winGetMilliseconds())) * 60 / 1000);
}

void ResetPositionState() {
  gLastSMPTE = SmpteTime{};
  sgMarkerTempoProc = nullptr;
  sgFollowerHooks = FollowerPlayHooks{};
}
