// The performance model: a reference point (music time reached at a real time) and a tempo, the hold
// point the accompaniment must not reach (`dontGetToTime`), starting and stopping, the match update,
// and the performance points from which the last performance's tempo curve is exported.
#include <algorithm>
#include <new>

#include "app/Logging.h"
#include "follower/engine/KelvoLibState.h"

namespace kelvo {

namespace {

// The music time reached at `now` from a reference point at the effective tempo, not held back.
int64_t Extrapolate(int32_t refMusic, int32_t refReal, int32_t now) {
  // From music time 1000 at real time 5000 and an effective tempo of 1.5, real time 5200 gives
  // 1000 + 300 = 1300. The sum stays in 64 bits, and callers saturate it when they narrow it.
  return int64_t{refMusic} + winFixMul(SaturatingAdd(int64_t{now} - refReal), EffectiveTempo());
}

}  // namespace

// The position stops one short of the hold point: a hold at 4800 gives at most 4799, and a hold at
// 0 gives 0 instead of -1.
int32_t MusicTimeFrom(int32_t refMusic, int32_t refReal, int32_t now) {
  const FollowerState& s = State();
  int64_t t = Extrapolate(refMusic, refReal, now);
  if (t >= s.dontGetToTime) t = std::max<int64_t>(0, int64_t{s.dontGetToTime} - 1);
  return SaturatingAdd(t);
}

// While stopped, the position is simply the reference, which kvStopTracking leaves where the
// performance ended. Adaptive following can only lower the running position, through the soft
// hold.
int32_t GetMusicTime() {
  const FollowerState& s = State();
  if (!s.tracking) return s.refMusicTime;
  const int32_t now = Now();
  const int32_t t = MusicTimeFrom(s.refMusicTime, s.refRealTime, now);
  return s.adaptive ? SaturatingAdd(std::min<int64_t>(t, SoftHoldLimit(s, now))) : t;
}

// Works the hold point out afresh as the earliest of the holds that apply. It reads nextChord, the
// cursors and the two wait times, so call it after changing any of them.
void SetDontGetToTime() {
  FollowerState& s = State();
  const int32_t chordCount = static_cast<int32_t>(s.chords.size());
  int32_t limit = kKvNoTime;
  if (s.learnMode && chordCount > 0) {
    for (int32_t c = std::max(0, s.nextChord); c < chordCount; ++c) {
      // One matched note is enough to lift the learn-mode hold from a chord; the chord need not be
      // complete.
      if (s.chords[c].matchedCount == 0) {
        limit = s.chords[c].time;
        break;
      }
    }
  } else if (s.observeMarkers && !s.waitForPoints.empty()) {
    while (s.waitForCursor < static_cast<int32_t>(s.waitForPoints.size())) {
      // The first chord from nextChord on at or after the point (the chords are sorted by time).
      const int32_t p = s.waitForPoints[s.waitForCursor];
      // A wait point holds only if a chord from nextChord on starts exactly at its time. Other
      // points are passed over for good, because the cursor moves on.
      const int32_t k = std::max(std::max(0, s.nextChord), FirstChordAtOrAfter(p));
      if (k < chordCount && s.chords[k].time == p) {
        limit = p;
        break;
      }
      ++s.waitForCursor;
    }
  }
  if (s.learnMode || s.observeMarkers) {
    while (s.specialSignalCursor < static_cast<int32_t>(s.specialSignalPoints.size())) {
      const int32_t p = s.specialSignalPoints[s.specialSignalCursor];
      if (s.specialSignal >= 0 && !s.chords.empty()) {
        limit = std::min(limit, p);
        break;
      }
      ++s.specialSignalCursor;
    }
  }
  // Both wait times must be set before this runs, to kKvNoTime when unused. They are 0 in a fresh
  // state, and a 0 left here would hold the music at its start.
  limit = std::min({limit, s.firstNoteWaitTime, s.nextSoloNoteWaitTime});
  // A hold at or beyond the end of the passage is dropped, so the accompaniment can reach the end.
  if (limit >= s.endMusicTime) limit = kKvNoTime;
  s.dontGetToTime = limit;
}

void SavePerformancePoint() {
  FollowerState& s = State();
  std::vector<PerformancePoint>& points = s.performancePoints;
  // Keeps real and music time strictly rising along the list. After points (real 1000, music 0)
  // and (2000, 900), a new reference (2500, 800) first removes the second point, because 900 is
  // not below 800.
  while (!points.empty() &&
         (points.back().realTime >= s.refRealTime || points.back().musicTime >= s.refMusicTime))
    points.pop_back();
  // A full list drops the new point, so the list does not outgrow the room StartTracking reserved.
  if (static_cast<int32_t>(points.size()) < s.performanceCapacity)
    points.push_back(PerformancePoint{s.refRealTime, s.refMusicTime, 0});
}

namespace {

// The cursors all move relative to refMusicTime.
void SetIndexes(FollowerState& s) {
  const int32_t ref = s.refMusicTime;
  const int32_t beatCount = static_cast<int32_t>(s.beats.size());
  // A cursor that has run past the reference restarts from 0; otherwise it continues from where it
  // is. With beats at 0, 480 and 960, cursor 2 and reference 480, beat 1 is not below 480, so the
  // search restarts and ends at 1.
  if (s.beatCursor > beatCount || (s.beatCursor > 0 && s.beats[s.beatCursor - 1] >= ref)) s.beatCursor = 0;
  while (s.beatCursor < beatCount && s.beats[s.beatCursor] < ref) ++s.beatCursor;
  const int32_t chordCount = static_cast<int32_t>(s.chords.size());
  if (s.nextChord > chordCount || s.nextChord < 0 ||
      (s.nextChord > 0 && s.chords[s.nextChord - 1].time >= ref))
    s.nextChord = 0;
  while (s.nextChord < chordCount && s.chords[s.nextChord].time < ref) ++s.nextChord;
  const int32_t waitCount = static_cast<int32_t>(s.waitForPoints.size());
  if (s.learnMode) {
    // Learn mode holds at unplayed chords instead, so the wait points count as used up.
    s.waitForCursor = waitCount;
  } else {
    s.waitForCursor = 0;
    while (s.waitForCursor < waitCount && s.waitForPoints[s.waitForCursor] < ref) ++s.waitForCursor;
  }
  s.specialSignalCursor = 0;
  const int32_t signalCount = static_cast<int32_t>(s.specialSignalPoints.size());
  while (s.specialSignalCursor < signalCount && s.specialSignalPoints[s.specialSignalCursor] < ref)
    ++s.specialSignalCursor;
}

// A match is marked in bit 7 of the pitch, so a matched 60 reads as 188 until this restores it.
// Without it the next run would start with notes already taken.
void ClearMatches(FollowerState& s) {
  for (ScoreNote& n : s.notes) n.pitch &= static_cast<uint8_t>(~kMatchedBit);
  for (ScoreChord& c : s.chords) {
    c.matchedCount = 0;
    c.complete = 0;
  }
}

}  // namespace

void ApplyMatchUpdate(int32_t chordIndex, int32_t now) {
  FollowerState& s = State();
  const ScoreChord& c = s.chords[chordIndex];
  // Read before any hold is released, so the position is still limited by the hold at which the
  // accompaniment was waiting.
  const int32_t musicNow = GetMusicTime();
  uint8_t f = c.flags;
  // Measuring tempo needs a chord ahead of the reference, a non-zero sensitivity and an anchor to
  // measure from. Only the local copy of the flags changes, so the chord keeps its class for later
  // runs.
  if (!(c.time > s.refMusicTime && s.sensitivity != 0 && s.anchorRealTime != -1)) f &= ~kTempoPoint;
  if (!s.followSoloist) f &= ~kPositionPoint;
  // A released hold puts the follower on the chord that released it and measures no tempo there.
  // The time spent waiting must not count as playing time in the next tempo measurement either, so
  // the measuring interval restarts at that chord.
  const auto releaseHold = [&] {
    SetDontGetToTime();
    f |= kPositionPoint;
    f &= ~kTempoPoint;
    s.anchorRealTime = -1;
  };
  if (s.learnMode) {
    SetDontGetToTime();
    f |= kPositionPoint;
    f &= ~kTempoPoint;
  } else {
    if (c.time == s.dontGetToTime && s.waitForCursor < static_cast<int32_t>(s.waitForPoints.size()) &&
        s.waitForPoints[s.waitForCursor] == s.dontGetToTime) {
      // The cursor has to move before releaseHold, which recomputes the hold and could otherwise
      // choose the same point again. The two wait times below are cleared first for the same
      // reason.
      ++s.waitForCursor;
      releaseHold();
    }
    if (c.time == s.firstNoteWaitTime) {
      s.firstNoteWaitTime = kKvNoTime;
      releaseHold();
      // A lone point is the one saved at the start. Dropping it keeps the wait for the first note
      // out of the tempo curve, which then begins at this chord.
      if (s.performancePoints.size() == 1) s.performancePoints.clear();
    }
    if (c.time == s.nextSoloNoteWaitTime) {
      LOGf("Reached gWaitForNextSoloTime, perf points = %d", static_cast<int>(s.performancePoints.size()));
      s.nextSoloNoteWaitTime = kKvNoTime;
      releaseHold();
    }
  }
  if (f & kTempoPoint) {
    const int64_t realSpan = int64_t{now} - s.anchorRealTime;
    const Fixed marker = MarkerFactorFixed();
    // Two chords matched in the same millisecond give no measurable tempo.
    if (realSpan > 0 && marker > 0) {
      // 480 ms of music since the anchor in 400 ms of real time measures 1.2. Dividing by the
      // marker factor keeps that factor out of curTempo.
      Fixed measured = winFixDiv(SaturatingAdd(int64_t{c.time} - s.anchorMusicTime), SaturatingAdd(realSpan));
      measured = winFixDiv(measured, marker);
      const int32_t w = (f & kWeightBits) + 1;
      s.maxWeight = std::max(s.maxWeight, w);
      // The weight w runs from 1 to 4 quarters. With curTempo 1.0, measured 1.2 and w = 2 the
      // estimate is 1.1, and a sensitivity of 0.5 moves curTempo to 1.05. At w = 4 the old tempo
      // has no part in the estimate.
      const int64_t estimate = ((4 - w) * int64_t{s.curTempo} + w * int64_t{measured}) / 4;
      const int64_t change = winFixMul(SaturatingAdd(estimate - s.curTempo), s.sensitivity);
      s.curTempo = ClampTempo(SaturatingAdd(s.curTempo + change));
    }
  }
  if (!c.complete && s.unmatchedCount == 0) s.steadyTempo = s.curTempo;
  // Comes after the measurement, which needs the previous anchor. Chords of class 20 to 22 do not
  // move an existing anchor, so several of them can measure over a growing span from the same one.
  // With no anchor, any matched chord becomes one.
  if ((f & kTempoAnchor) || s.anchorRealTime == -1) {
    s.anchorMusicTime = c.time;
    s.anchorRealTime = now;
  }
  // Held back by the soft hold, the soloist's late chord puts the follower on it.
  if (s.adaptive && musicNow < MusicTimeFrom(s.refMusicTime, s.refRealTime, now) && c.time <= musicNow)
    f |= kPositionPoint;
  // A position point puts the reference on the chord. Otherwise it moves to the present position,
  // so that a changed tempo acts only from now on and causes no jump.
  s.refMusicTime = (f & kPositionPoint) ? c.time : musicNow;
  s.refRealTime = now;
  SavePerformancePoint();
  Callback(kKvReferencePoint, s.refMusicTime, s.refRealTime, s.curTempo);
}

// Refuses when already tracking or when there is nothing to follow. autoStarted tells an automatic
// start from one the host asked for, and is used up here.
uint8_t StartTracking(int32_t start, int32_t end, Fixed tempo) {
  FollowerState& s = State();
  if (s.tracking || (s.chords.empty() && s.beats.empty())) return 0;
  const bool automatic = s.autoStarted;
  s.performancePoints.clear();
  // Learn mode allows two points per chord and 50 more, so 100 chords give 250. The lower limit of
  // 1 leaves room for the starting point.
  s.performanceCapacity =
      s.learnMode ? 2 * static_cast<int32_t>(s.chords.size()) + 50 : std::max(1, s.performancePointBudget);
  try {
    s.performancePoints.reserve(static_cast<size_t>(s.performanceCapacity));
  } catch (const std::bad_alloc&) {
    // No room for the performance points: nothing starts (the host shows the fatal memory error).
    std::vector<PerformancePoint>().swap(s.performancePoints);
    s.autoStarted = false;
    return 0;
  }
  // The cached lookups belong to the previous curve, whose points have just been cleared.
  s.tempoLookupKey = s.realLookupKey = kKvNoTime;
  s.tempoLookupIndex = s.realLookupIndex = 0;

  s.maxWeight = 0;
  s.refMusicTime = start;
  s.endMusicTime = end > 0 ? end : kKvNoTime;
  s.refRealTime = Now();
  s.curTempo = ClampTempo(tempo);
  s.initialTempo = s.curTempo;
  SavePerformancePoint();
  s.volumeRatio = kFixedOne;
  s.steadyTempo = s.curTempo;

  RemoveOrphanWaitForPoints();
  // Needs refMusicTime, by which it places the cursors, and has to come before the first-note wait
  // and SetDontGetToTime, which read them.
  SetIndexes(s);
  s.firstNoteWaitTime = kKvNoTime;
  if (s.waitForFirstNote && !automatic && s.followSoloist && !s.learnMode && !s.chords.empty() &&
      s.nextChord < static_cast<int32_t>(s.chords.size()))
    s.firstNoteWaitTime = s.chords[s.nextChord].time;
  s.nextSoloNoteWaitTime = kKvNoTime;
  SetDontGetToTime();
  if (!automatic) s.startTempo = s.curTempo;
  // Without an anchor the first matched chord measures no tempo and only becomes the anchor.
  s.anchorRealTime = -1;
  s.lastMatchRealTime = -1;
  s.unmatchedCount = 0;
  s.unmatchedInRow = 0;
  Callback(kKvVolumeRatio, s.volumeRatio, 0, 0);
  s.clockStartPending = false;
  // After a start by the host the clock is provisional: the first kvGetTimeToNextOutput call sets
  // the real reference time again, so the delay until then does not count as playing time.
  if (!automatic) {
    s.refRealTime = Now();
    s.clockStartPending = true;
  }
  s.tracking = true;
  s.autoStarted = false;
  return 1;
}

}  // namespace kelvo

using namespace kelvo;

uint8_t kvStartTracking(int32_t startMusicTime, int32_t endMusicTime, Fixed tempo) {
  Entry entry;
  return StartTracking(startMusicTime, endMusicTime, tempo);
}

void kvStopTracking() {
  Entry entry;
  FollowerState& s = State();
  if (!s.tracking) return;
  // Has to be read while tracking is still set, because GetMusicTime returns the old reference
  // once it is cleared.
  s.refMusicTime = GetMusicTime();
  s.refRealTime = Now();
  s.tracking = false;
  s.curTempo = s.initialTempo;
  SavePerformancePoint();
  s.performancePoints.shrink_to_fit();
  std::vector<PerformancePoint>& p = s.performancePoints;
  // Each point gets the average tempo up to the next one: from (real 0, music 0) to (1000, 1200)
  // is 1.2. The last point has no successor and takes the initial tempo, restored to curTempo
  // above.
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const int64_t realSpan = int64_t{p[i + 1].realTime} - p[i].realTime;
    p[i].tempo =
        realSpan > 0 ? winFixDiv(p[i + 1].musicTime - p[i].musicTime, SaturatingAdd(realSpan)) : s.curTempo;
  }
  if (!p.empty()) p.back().tempo = s.curTempo;
  ClearMatches(s);
  // StartTracking clears autoStarted, so if it is set here an automatic start was flagged since
  // then, and the jump search and tempo limits are left as they are.
  if (!s.autoStarted) {
    ClearJumpSearch();
    RestorePieceLimits(s);
  }
  s.dontGetToTime = kKvNoTime;
}

int32_t kvGetMusicTime() {
  Entry entry;
  return GetMusicTime();
}

// Returns the real milliseconds until musicTime is due, 0 when it is due already, and -1 when not
// tracking or when the present hold or a stopped tempo keeps it from being reached.
int32_t kvGetTimeToNextOutput(int32_t musicTime) {
  Entry entry;
  FollowerState& s = State();
  if (!s.tracking) return -1;
  const int32_t now = Now();
  if (s.clockStartPending) {
    s.refRealTime = now;
    s.clockStartPending = false;
    // The starting point was saved with the provisional real time, so it is taken again with the
    // new one.
    if (s.performancePoints.size() == 1) {
      s.performancePoints.clear();
      SavePerformancePoint();
    }
  }
  if (musicTime >= s.dontGetToTime) return -1;
  if (musicTime <= s.refMusicTime) return 0;
  const Fixed tempo = EffectiveTempo();
  if (tempo <= 0) return -1;  // a stopped clock never reaches the event
  // An event 600 ms beyond the reference at tempo 1.5 is 400 ms away; if the reference is 100 ms
  // old, 300 ms remain.
  const int64_t wait = int64_t{winFixDiv(musicTime - s.refMusicTime, tempo)} + s.refRealTime - now +
                       SoftHoldDelay(s, musicTime, now);
  return wait > 0 ? SaturatingAdd(wait) : 0;
}

int32_t kvGetDontGetToTime() {
  Entry entry;
  const FollowerState& s = State();
  if (!s.tracking) return -1;
  // Uses the position without the hold, because MusicTimeFrom stops one short of the hold point
  // and could not show that it has been reached.
  const int64_t t = Extrapolate(s.refMusicTime, s.refRealTime, Now());
  return t >= s.dontGetToTime ? s.dontGetToTime : -1;
}

uint8_t kvNormalizeRelativeTempo(Fixed* tempo) {
  Entry entry;
  if (tempo == nullptr) return 0;
  const Fixed clamped = ClampTempo(*tempo);
  const bool changed = clamped != *tempo;
  *tempo = clamped;
  return changed ? 1 : 0;
}

void kvManuallyChangeTempo(Fixed tempo) {
  Entry entry;
  FollowerState& s = State();
  if (!s.tracking) {
    if (tempo == 0) return;
    // While stopped this sets the piece tempo itself. It is not clamped, because the limits are
    // recomputed from it just below.
    s.curTempo = tempo;
    s.limitsCentredOnStart = false;  // the new piece tempo is what the limits go round now
    s.tempoScale = static_cast<float>(tempo / 65536.0);
    ComputeLimits(s);
    return;
  }
  // The reference moves to the present before the tempo changes. Otherwise the new tempo would
  // also apply to time already played: 1000 ms played at 1.0 would jump ahead by 1000 on a change
  // to 2.0. A tempo of 0 only renews the reference and saves a point.
  s.refMusicTime = GetMusicTime();
  s.refRealTime = Now();
  if (tempo != 0) {
    s.curTempo = ClampTempo(tempo);
    Callback(kKvReferencePoint, s.refMusicTime, s.refRealTime, s.curTempo);
  }
  SavePerformancePoint();
}

std::vector<KvTempoPair> kvGetPerformanceTempos(int32_t* count) {
  Entry entry;
  const FollowerState& s = State();
  std::vector<KvTempoPair> pairs;
  if (count) *count = 0;
  const std::vector<PerformancePoint>& p = s.performancePoints;
  // Nothing is exported during tracking, because kvStopTracking is what fills in the tempos of the
  // points.
  if (s.tracking || p.empty()) return pairs;
  // The curve covers the music from 0 and ends by going back to the start tempo. Points at 480,
  // 960 and 1440 give four pairs, with startTempo at 0 and at 1440.
  if (p.front().musicTime > 0) pairs.push_back({0, s.startTempo});
  for (size_t i = 0; i + 1 < p.size(); ++i) pairs.push_back({p[i].musicTime, p[i].tempo});
  pairs.push_back({p.back().musicTime, s.startTempo});
  if (count) *count = static_cast<int32_t>(pairs.size());
  return pairs;
}

// The pairs must rise in music time, because kvGetOnePerformanceTempo walks them in order. A null
// or empty list clears the curve.
void kvSetPerformanceTempos(const KvTempoPair* pairs, int32_t count) {
  Entry entry;
  FollowerState& s = State();
  if (s.tracking) return;
  s.performancePoints.clear();
  for (int32_t i = 0; pairs != nullptr && i < count; ++i)
    s.performancePoints.push_back(PerformancePoint{0, pairs[i].musicTime, pairs[i].tempo});
  s.tempoLookupKey = s.realLookupKey = kKvNoTime;
  s.tempoLookupIndex = s.realLookupIndex = 0;
}

// Averages by time played, as total music over total real time. 480 ms at 1.0 followed by 480 ms
// at 2.0 gives 960 / 720, about 1.33, not 1.5.
Fixed kvGetOnePerformanceTempo(int32_t from, int32_t to) {
  Entry entry;
  FollowerState& s = State();
  const std::vector<PerformancePoint>& p = s.performancePoints;
  if (s.tracking || p.empty()) return 0;
  const int32_t n = static_cast<int32_t>(p.size());
  // A single point also ends here, since its front and back are the same, so the code below can
  // count on a following point.
  if (to < p.front().musicTime || to >= p.back().musicTime) return s.curTempo;
  // Queries that move forward resume at the segment found last; one that starts before the
  // previous `to` searches from the beginning.
  int32_t i = (from >= s.tempoLookupKey && s.tempoLookupKey != kKvNoTime) ? s.tempoLookupIndex : 0;
  if (i >= n - 1) i = 0;
  while (i + 1 < n - 1 && p[i + 1].musicTime <= from) ++i;
  s.tempoLookupIndex = i;
  s.tempoLookupKey = to;
  if (to < p[i + 1].musicTime) return p[i].tempo;
  int64_t music = 0, real = 0;
  for (int32_t k = i; k + 1 < n; ++k) {
    const int32_t segStart = std::max(from, p[k].musicTime);
    const int32_t segEnd = std::min(to, p[k + 1].musicTime);
    if (segEnd > segStart) {
      music += segEnd - segStart;
      if (p[k].tempo > 0) real += winFixDiv(segEnd - segStart, p[k].tempo);
    }
    if (p[k + 1].musicTime >= to) break;
  }
  if (real <= 0) return s.curTempo;
  return winFixDiv(SaturatingAdd(music), SaturatingAdd(real));
}

int32_t kvRealTimeToMusicTime(int32_t realTime) {
  Entry entry;
  FollowerState& s = State();
  const std::vector<PerformancePoint>& p = s.performancePoints;
  if (s.tracking || p.empty()) return -1;
  const int32_t n = static_cast<int32_t>(p.size());
  if (realTime < p.front().realTime) realTime = p.front().realTime;
  int32_t i = (realTime >= s.realLookupKey && s.realLookupKey != kKvNoTime) ? s.realLookupIndex : 0;
  if (i > n) i = 0;
  while (i < n && p[i].realTime < realTime) ++i;
  s.realLookupIndex = i;
  s.realLookupKey = realTime;
  // A time 1 ms before a point counts as the point itself: with a point at real 2000 and music
  // 2400, 1999 gives 2400.
  if (i < n && p[i].realTime - realTime == 1) ++realTime;
  if (i == 0) return p[0].musicTime;
  // Beyond the last point the music goes on at that point's tempo.
  if (i >= n)
    return SaturatingAdd(int64_t{p[n - 1].musicTime} +
                         winFixMul(realTime - p[n - 1].realTime, p[n - 1].tempo));
  // Counts back from the next point at the tempo of the segment before it. With that segment at
  // 1.2 and the next point at real 2000 and music 2400, real time 1500 gives 2400 - 600 = 1800.
  return SaturatingAdd(int64_t{p[i].musicTime} - winFixMul(p[i].realTime - realTime, p[i - 1].tempo));
}
