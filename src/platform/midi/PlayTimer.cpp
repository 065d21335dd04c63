// The one-shot play timer. A generation number makes a cancelled timer harmless: each timer carries
// the number current when it was started, and runs the play routine only if that number is still
// current when it fires. Cancelling adds 100, so no later schedule can bring an old number back
// soon.
#include <atomic>
#include <thread>

#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"

int32_t gTimerResolution = 1;

namespace {

std::atomic<int32_t> sgPlayTimerID{0};
std::atomic<void (*)()> sgPlayRoutine{nullptr};
// Play routines running now, on any thread, started through this module.
std::atomic<int> sgPlayRoutinesRunning{0};

// Per thread: a play routine is running here; it asked for itself again (with the generation
// number current when it asked).
thread_local bool tlInPlayRoutine = false;
thread_local bool tlRunAgain = false;
thread_local int32_t tlRunAgainID = 0;

void RunPlayRoutineHere() {
  if (tlInPlayRoutine) {
    // Being late makes the routine reschedule itself for "now" from inside itself; run it again
    // after it returns instead of nesting, however many instants are due.
    tlRunAgain = true;
    tlRunAgainID = sgPlayTimerID.load();
    return;
  }
  void (*proc)() = sgPlayRoutine.load();
  if (!proc) return;
  tlInPlayRoutine = true;
  do {
    tlRunAgain = false;
    proc();
  } while (tlRunAgain && tlRunAgainID == sgPlayTimerID.load());
  tlRunAgain = false;
  tlInPlayRoutine = false;
}

void PlayTimerProc(uint32_t user) {
  // Counted before the number is compared, so CancelPlayRoutineAndWait either sees this routine
  // running or this timer sees the cancelled number.
  sgPlayRoutinesRunning.fetch_add(1);
  if (static_cast<int32_t>(user) == sgPlayTimerID.load()) RunPlayRoutineHere();
  sgPlayRoutinesRunning.fetch_sub(1);
}

}  // namespace

void SetPlayRoutineProc(void (*proc)()) { sgPlayRoutine.store(proc); }

void SchedulePlayRoutine(int32_t wakeTime) {
  Clock& clock = MultimediaClock();
  int32_t d = wakeTime - clock.now();
  if (d <= 0) {
    sgPlayRoutinesRunning.fetch_add(1);
    RunPlayRoutineHere();
    sgPlayRoutinesRunning.fetch_sub(1);
    return;
  }
  int32_t id = sgPlayTimerID.fetch_add(1) + 1;
  clock.startOneShot(d, &PlayTimerProc, static_cast<uint32_t>(id));
}

void CancelPlayRoutine() { sgPlayTimerID.fetch_add(100); }

void CancelPlayRoutineAndWait() {
  CancelPlayRoutine();
  const int self = tlInPlayRoutine ? 1 : 0;
  while (sgPlayRoutinesRunning.load() > self) std::this_thread::yield();
}

void ResetPlayTimerState() {
  sgPlayTimerID.store(0);
  sgPlayRoutine.store(nullptr);
}
