// Count-off by taps on the soloist's keyboard: the taps measure the tempo, and Play and Follow
// starts one beat after the last of them (the idle loop watches gCountOffStartPlayingRealTime).
#include <algorithm>

#include "app/Settings.h"
#include "follower/Input.h"
#include "platform/MacWinLib.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "time/BarBeatTick.h"

namespace {
constexpr int32_t kTapTimeoutMs = 2000;
}

int16_t CountOffBeatsInBar(const Piece& piece, int32_t time) {
  const std::vector<ClickEntry>& clicks = piece.clickTrackHandle;
  const int32_t n = static_cast<int32_t>(clicks.size());
  int32_t current = TimeToBeat(&piece, time);
  if (n < 2) return 4;
  if (current < 0) current = 0;
  // The first bar start strictly after the current click: a count-off that starts on a downbeat
  // counts that bar, not an empty one.
  int32_t next = -1;
  for (int32_t i = current + 1; i < n; ++i) {
    if (clicks[i].beat == 1) {
      next = i;
      break;
    }
  }
  if (next < 0) {
    for (int32_t i = n - 1; i >= 1; --i) {
      if (clicks[i].beat == 1) {
        next = i;
        break;
      }
    }
  }
  if (next < 1) return 4;
  const int32_t beats = clicks[next - 1].beat;
  return static_cast<int16_t>(beats < 2 ? 2 : beats);
}

void CountOffTap(const Piece& piece, int32_t timeStamp) {
  const int16_t received = gCountOffBeatsReceived.load();
  if (received == 0) {
    gCountOffStartTime = timeStamp;
    gCountOffLastTime = timeStamp;
    gCountOffBeatsReceived = 1;
    gCountOffBeatsRequired =
        gGlobalSettings.countOffFourBeats ? int16_t{4} : CountOffBeatsInBar(piece, GetMusicTime(&piece));
    return;
  }
  if (timeStamp - gCountOffLastTime.load() > kTapTimeoutMs) {
    gCountOffBeatsReceived = 0;  // too slow: the count starts again with the next tap
    return;
  }
  const int16_t count = static_cast<int16_t>(received + 1);
  gCountOffBeatsReceived = count;
  gCountOffLastTime = timeStamp;
  const int16_t required = gCountOffBeatsRequired.load();
  if (count < required) return;
  gCountOffBeatsReceived = 0;
  const int32_t interval = (timeStamp - gCountOffStartTime.load()) / (required - 1);
  if (interval <= 0) return;  // taps without time between them measure nothing
  const std::vector<ClickEntry>& clicks = piece.clickTrackHandle;
  const int32_t n = static_cast<int32_t>(clicks.size());
  if (n < 2) return;
  int32_t i = TimeToBeat(&piece, GetMusicTime(&piece));
  i = std::clamp(i, 0, n - 2);
  const int32_t beat = clicks[i + 1].time - clicks[i].time;
  gCountoffTempo = winFixDiv(beat, interval);
  gCountOffStartPlayingRealTime = timeStamp + interval;
}
