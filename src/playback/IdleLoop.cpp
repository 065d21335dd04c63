/*
 * Alternates a one-millisecond wait with a housekeeping pass until a deadline or until the
 * transport rests.
 */
#include "playback/IdleLoop.h"

#include <climits>

#include "platform/Multimedia.h"
#include "playback/HouseCleaning.h"
#include "playback/PlayClock.h"
#include "playback/PlayGlobals.h"
#include "playback/TransportCommands.h"

namespace {
void OnePass() {
  PlaybackWait(1);
  HouseCleaning();
}
}  // namespace

void RunIdleLoopFor(int32_t milliseconds) {
  // Widened to 64 bits so that a late clock plus a long run cannot overflow.
  int64_t end = int64_t{winGetMilliseconds()} + milliseconds;
  while (winGetMilliseconds() < end) OnePass();
}

bool RunIdleLoopUntilResting(int32_t limit) {
  int64_t end = int64_t{winGetMilliseconds()} + limit;
  for (;;) {
    // Tested before the deadline, so a limit of 0 still reports a transport already at rest.
    if (gAction.load() == Resting && gLoopRestartTime.load() == INT32_MAX) return true;
    if (winGetMilliseconds() >= end) return false;
    OnePass();
  }
}
