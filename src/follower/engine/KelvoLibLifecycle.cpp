// Signing in and out, the option set and the small helpers every engine file uses.
#include <cmath>
#include <limits>
#include <new>

#include "app/Logging.h"
#include "follower/engine/KelvoLibState.h"

namespace kelvo {

// Holds the engine's single state and takes it from signed out to signed in and back, with the
// options set in between. Signing in sizes the input queue, resets the state, derives the time
// windows from the host's time unit and only then lets MIDI input through; signing out does the
// reverse. A stored callback marks the engine as signed in and also supplies its clock. Options
// that would disturb a running follower are refused while tracking. The helpers keep 16.16 tempo
// arithmetic within 32 bits by saturating.
FollowerState gFollowerState;

// Positive values round to the nearest step: 0.05 is 3276.8 steps and becomes 3277. NaN becomes 0,
// and values out of range stop at the type's limits, as converting them directly would be
// undefined.
Fixed FloatToFixed(double value) {
  if (std::isnan(value)) return 0;
  const double scaled = value * 65536.0 + 0.5;
  if (scaled >= 2147483647.0) return std::numeric_limits<Fixed>::max();
  if (scaled <= -2147483648.0) return std::numeric_limits<Fixed>::min();
  return static_cast<Fixed>(scaled);
}

Fixed MarkerFactorFixed() { return FloatToFixed(State().markerTempoFactor); }

Fixed EffectiveTempo() { return winFixMul(State().curTempo, MarkerFactorFixed()); }

Fixed ClampTempo(Fixed tempo) {
  const FollowerState& s = State();
  if (tempo < s.lowestTempo) return s.lowestTempo;
  if (tempo > s.highestTempo) return s.highestTempo;
  return tempo;
}

// Takes a sum already formed in 64 bits and narrows it. The caller must widen an operand before
// adding, or the overflow happens before this is reached.
int32_t SaturatingAdd(int64_t a) {
  if (a > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (a < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(a);
}

int32_t Callback(int32_t code, int32_t a, int32_t b, int32_t c) {
  KvCallback callback = State().callback;
  return callback ? callback(code, a, b, c) : 0;
}

// The host is the only clock; without a callback the time reads as 0.
int32_t Now() { return Callback(kKvAskRealTime, 0, 0, 0); }

// Status is in the lowest byte: 0x90, 60, 100 gives 0x643C90.
int32_t PackMessage(uint8_t status, uint8_t data1, uint8_t data2) {
  return static_cast<int32_t>(uint32_t{status} | uint32_t{data1} << 8 | uint32_t{data2} << 16);
}

// Must run again after a change to either factor or to tempoScale, because ClampTempo reads only
// the results. A scale of 1.2 with factors 0.65 and 1.5 allows 0.78 to 1.8.
void ComputeLimits(FollowerState& s) {
  s.lowestTempo = FloatToFixed(static_cast<double>(s.minimumFactor) * s.tempoScale);
  s.highestTempo = FloatToFixed(static_cast<double>(s.maximumFactor) * s.tempoScale);
}

namespace {

int32_t Window(int32_t unit, double factor) { return winFixMul(unit, FloatToFixed(factor)); }

}  // namespace

}  // namespace kelvo

using namespace kelvo;

uint8_t kvSignIn(KvCallback callback, int32_t queueCapacity, int32_t timeUnit) {
  Entry entry;
  FollowerState& s = State();
  if (s.callback != nullptr || timeUnit < 1 || queueCapacity < 1) return 0;
  try {
    // The allocation comes before any change to the state, so a failure leaves nothing to undo.
    ResetQueue(queueCapacity);
  } catch (const std::bad_alloc&) {
    return 0;  // still signed out
  }

  s = FollowerState();
  s.callback = callback;
  TimeWindows& w = s.windows;
  // All windows are fractions of the host's time unit; at 1000 units, chordGrouping is 50 and
  // resyncRadius 1500.
  w.chordGrouping = Window(timeUnit, 0.05);
  w.noteNearby = Window(timeUnit, 0.3);
  w.halfBeatTolerance = Window(timeUnit, 0.05);
  w.slowBeat = Window(timeUnit, 1.0);
  w.windowMinimum = Window(timeUnit, 0.1);
  w.windowMaximum = Window(timeUnit, 1.0);
  w.firstWindow = Window(timeUnit, 0.55);
  w.jumpSearchRadius = Window(timeUnit, 3.0);
  w.autoStartMinimumSpan = Window(timeUnit, 0.5);
  w.intervalToleranceFloor = Window(timeUnit, 0.1);
  w.intervalToleranceCap = Window(timeUnit, 0.5);
  w.resyncRadius = Window(timeUnit, 1.5);
  w.spanScoringStep = Window(timeUnit, 0.25);

  s.tempoLookupKey = s.realLookupKey = kKvNoTime;
  s.dontGetToTime = s.endMusicTime = kKvNoTime;
  s.firstNoteWaitTime = s.nextSoloNoteWaitTime = kKvNoTime;
  s.curTempo = kFixedOne;
  s.sensitivity = kFixedOne;
  s.tempoScale = 1.0f;
  s.minimumFactor = 0.65f;
  s.maximumFactor = 1.5f;
  ComputeLimits(s);
  s.markerTempoFactor = 1.0f;
  s.jump = kFixedOne;
  s.observeMarkers = 1;
  s.followSoloist = 1;
  s.autoStartAllowed = 1;
  s.specialSignal = -1;
  s.refMusicTime = 0;
  s.volumeRatio = kFixedOne;
  s.steadyTempo = s.initialTempo = s.startTempo = kFixedOne;
  // Set last, because kvMidiInput tests this flag without entering the engine.
  SignedInFlag().store(true);
  return 1;
}

uint8_t kvSignOut() {
  Entry entry;
  FollowerState& s = State();
  // A nested call comes from a callback, and the entry around it would continue on a cleared
  // state.
  if (s.tracking || entry.nested()) return 0;
  // Input is shut off before the queue goes. A thread already past the flag test finds an empty
  // ring, and QueueAppend refuses its item.
  SignedInFlag().store(false);
  ResetQueue(0);
  s = FollowerState();
  return 1;
}

uint8_t kvSetTrackingOptions(float sensitivity, float tempoScale, float minimumFactor, float maximumFactor,
                             Fixed jump, uint8_t observeMarkers, uint8_t followSoloist,
                             uint8_t waitForFirstNote, uint8_t reserved, uint8_t autoStartAllowed,
                             uint8_t jumpAFewBeatsOnly, uint8_t learnMode) {
  Entry entry;
  FollowerState& s = State();
  if (s.tracking) return 0;
  s.sensitivity = FloatToFixed(sensitivity);
  s.tempoScale = tempoScale;
  s.minimumFactor = minimumFactor;
  s.maximumFactor = maximumFactor;
  s.jump = jump;
  s.observeMarkers = observeMarkers;
  s.followSoloist = followSoloist;
  s.waitForFirstNote = waitForFirstNote;
  s.reserved = reserved;
  s.autoStartAllowed = autoStartAllowed;
  s.jumpAFewBeatsOnly = jumpAFewBeatsOnly;
  s.learnMode = learnMode;
  ComputeLimits(s);
  return 1;
}

uint8_t kvSetAdaptiveFollowing(uint8_t on) {
  Entry entry;
  FollowerState& s = State();
  if (s.tracking) return 0;
  s.adaptive = on != 0;
  return 1;
}

// Values from 0 to 127 name a note pitch and values from 256 a controller, so 320 is controller
// 64; -1 means no signal.
void kvSetSpecialSignal(int16_t signal) {
  Entry entry;
  State().specialSignal = signal;
}

void kvSetMarkerTempoFactor(float factor) {
  Entry entry;
  FollowerState& s = State();
  // A factor of 0 would stop the music clock and divide every real-time conversion by zero.
  if (!(factor > 0.0f) || !std::isfinite(factor)) {
    LOGf("kvSetMarkerTempoFactor: refusing factor %g", static_cast<double>(factor));
    return;
  }
  // The position so far is fixed under the old factor before the new one applies. Otherwise the
  // time since the last reference point would be rescaled and the position would jump.
  s.refMusicTime = GetMusicTime();
  s.refRealTime = Now();
  s.markerTempoFactor = factor;
}

// Tracking stops first because kvSignOut refuses while it runs, and the entry is taken only
// afterwards because kvSignOut also refuses when nested.
void ResetKelvoLibForTesting() {
  kvStopTracking();
  kvSignOut();
  Entry entry;
  State() = FollowerState();
  ResetQueue(0);
  SignedInFlag().store(false);
}
