// Adaptive following: what the engine does beyond the classic follower when kvSetAdaptiveFollowing
// is on. Everything here runs inside the engine (see KelvoLibEntry), like the rest of it.
#include "follower/KelvoLibState.h"

namespace kelvo {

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
