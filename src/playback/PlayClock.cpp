/*
 * Works out where the music is at any moment. While resting or rewinding that is the stored
 * position, while following it is what the follower's hook reports, and otherwise it is the anchor
 * plus elapsed real time scaled by a tempo. RebaseMusicClock publishes the anchor and
 * ReadMusicClock reads it back as a matching pair. Waits move a simulated clock forward instead of
 * sleeping.
 */
#include "playback/PlayClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "piece/PieceGlobals.h"
#include "platform/MacWinLib.h"
#include "platform/Multimedia.h"
#include "platform/midi/SimulatedClock.h"
#include "playback/PlayGlobals.h"
#include "shared/Markers.h"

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
}  // namespace

void RebaseMusicClock(int32_t musicTime, int32_t realTime) {
  // Two writers inside together would make the count even in the middle of their stores, and a
  // reader would accept a mixed pair.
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
    // An odd count means a rebase is under way. If the count goes from 6 to 8 during the loads,
    // the check below fails and the pair is read again.
    if (before & 1) continue;
    musicTime = gMusicTime.load();
    realTime = gRealTime.load();
    if (sgClockSequence.load() == before) return;
  }
}

int32_t PieceTempo(const Piece& piece) {
  // atomic_ref needs a non-const object here; the piece is only read.
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(piece.tempo)).load();
}

void StorePieceTempo(Piece& piece, int32_t tempo) { std::atomic_ref<int32_t>(piece.tempo).store(tempo); }

void SetMarkerTempoProc(MarkerTempoProc proc) { sgMarkerTempoProc = proc; }

float CurrentMarkerTempo(const Piece& piece, int32_t time) {
  // Loaded once, so the null test and the call see the same pointer even if it is replaced in
  // between.
  MarkerTempoProc proc = sgMarkerTempoProc.load();
  return proc ? proc(piece, time) : MarkerTempo(piece, time);
}

int32_t LinearClockTempo(const Piece& piece, int32_t at) {
  // Converts the factor to 16.16 fixed point, rounded to nearest: 1.5 becomes 98304.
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
    // Kept in 64 bits so that the subtraction and the fast-forward factor of 4 cannot overflow
    // before the clamp to winFixMul's range.
    int64_t elapsed = int64_t{winGetMilliseconds()} - realTime;
    if (action == FastForwarding) elapsed *= 4;
    elapsed = std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX);
    // The marker factor is the one at the anchor, not at the moving position, so a tempo region
    // reached later counts only after a rebase.
    int32_t tempo = action == PlayingBack ? gPlaybackTempo.load() : LinearClockTempo(*p, anchor);
    time = int64_t{anchor} + winFixMul(static_cast<Fixed>(elapsed), tempo);
  }
  if (time > p->endTime) time = p->endTime;
  if (time < INT32_MIN) time = INT32_MIN;
  return static_cast<int32_t>(time);
}

uint32_t PlaybackTickCount() {
  // The product is formed in 64 bits, since milliseconds times 60 can exceed 32; 50 ms gives 3
  // ticks.
  return static_cast<uint32_t>(static_cast<int64_t>(static_cast<uint32_t>(winGetMilliseconds())) * 60 / 1000);
}

void PlaybackWait(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  Clock& clock = MultimediaClock();
  if (clock.isSimulated()) {
    if (auto* simulated = dynamic_cast<SimulatedClock*>(&clock))
      simulated->advanceTo(clock.now() + milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ResetPlayClockState() {
  sgMarkerTempoProc = nullptr;
  sgFollowerHooks = FollowerPlayHooks{};
}
