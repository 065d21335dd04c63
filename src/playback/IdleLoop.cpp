#include "playback/IdleLoop.h"

#include <chrono>
#include <climits>
#include <thread>

#include "platform/Multimedia.h"
#include "platform/midi/SimulatedClock.h"
#include "playback/HouseCleaning.h"
#include "playback/PlayGlobals.h"

namespace {
void OnePass() {
  Clock& clock = MultimediaClock();
  if (auto* simulated = clock.isSimulated() ? dynamic_cast<SimulatedClock*>(&clock) : nullptr) {
    simulated->advanceTo(clock.now() + 1);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  HouseCleaning();
}
}  // namespace

void RunIdleLoopFor(int32_t milliseconds) {
  int64_t end = int64_t{winGetMilliseconds()} + milliseconds;
  while (winGetMilliseconds() < end) OnePass();
}

bool RunIdleLoopUntilResting(int32_t limit) {
  int64_t end = int64_t{winGetMilliseconds()} + limit;
  for (;;) {
    if (gAction.load() == Resting && gLoopRestartTime.load() == INT32_MAX) return true;
    if (winGetMilliseconds() >= end) return false;
    OnePass();
  }
}
