// The idle loop of headless runs (the CLI, tests, benchmarks): HouseCleaning about once a
// millisecond, as the desktop program's 1 ms window timer does. With a simulated clock each pass
// first advances the clock by one millisecond (firing the due timers in order), so a run is exact
// and as fast as the machine goes; with the real clock each pass sleeps a millisecond.
#pragma once

#include <cstdint>

// Runs idle passes for `milliseconds` of clock time.
void RunIdleLoopFor(int32_t milliseconds);
// Runs idle passes until the transport is Resting with no loop restart pending, or until `limit`
// ms of clock time have passed. True when it came to rest.
bool RunIdleLoopUntilResting(int32_t limit);
