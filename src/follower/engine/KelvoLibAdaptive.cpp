// Adaptive following: what the engine does beyond the classic follower when kvSetAdaptiveFollowing
// is on. Everything here runs inside the engine (see KelvoLibEntry), like the rest of it.
#include <algorithm>

#include "follower/engine/KelvoLibState.h"

namespace kelvo {

namespace {

// The next solo chord after the reference point nothing of which has been played, or the chord
// count. The chord at the reference point itself is where the follower was put (a match, an
// automatic start on the chord just played), so it holds nothing.
int32_t NextUnplayedChord(const FollowerState& s) {
  const int32_t n = static_cast<int32_t>(s.chords.size());
  int32_t k = std::max(0, s.nextChord);
  while (k < n && (s.chords[k].matchedCount > 0 || s.chords[k].time <= s.refMusicTime)) ++k;
  return k;
}

// The hold point (music time) and when the position reaches it at the tempo (real time); false when
// nothing holds.
bool HoldPoint(const FollowerState& s, int64_t& point, int64_t& reached) {
  if (!s.adaptive || !s.tracking || s.learnMode) return false;
  // A soloist who goes on playing notes that match nothing is somewhere the follower has not found:
  // holding them back would only make the follower later.
  if (s.unmatchedInRow >= kSoftHoldReleaseUnmatched) return false;
  const int32_t k = NextUnplayedChord(s);
  if (k >= static_cast<int32_t>(s.chords.size())) return false;
  const Fixed tempo = EffectiveTempo();
  if (tempo <= 0) return false;
  point = int64_t{s.chords[k].time} + kSoftHoldMargin;
  if (point < s.refMusicTime) return false;
  reached = s.refRealTime + winFixDiv(SaturatingAdd(point - s.refMusicTime), tempo);
  return true;
}

}  // namespace

int64_t SoftHoldLimit(const FollowerState& s, int32_t now) {
  int64_t point, reached;
  if (!HoldPoint(s, point, reached)) return kKvNoTime;
  const int64_t late = int64_t{now} - reached - kSoftHoldGiveWay;
  return late > 0 ? point + winFixMul(SaturatingAdd(late), EffectiveTempo()) : point;
}

int64_t SoftHoldDelay(const FollowerState& s, int32_t musicTime, int32_t) {
  int64_t point, reached;
  // Beyond the point the position runs the give-way time behind the unheld one.
  return HoldPoint(s, point, reached) && musicTime > point ? kSoftHoldGiveWay : 0;
}

void CentreLimitsOnStartTempo(FollowerState& s, Fixed tempo) {
  if (!s.limitsCentredOnStart) s.pieceTempoScale = s.tempoScale;
  s.limitsCentredOnStart = true;
  s.tempoScale = static_cast<float>(tempo / 65536.0);
  ComputeLimits(s);
}

void RestorePieceLimits(FollowerState& s) {
  if (!s.limitsCentredOnStart) return;
  s.limitsCentredOnStart = false;
  s.tempoScale = s.pieceTempoScale;
  ComputeLimits(s);
}

}  // namespace kelvo
