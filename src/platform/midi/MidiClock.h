// The program's millisecond clock and its one-shot timers.
//
// Every part of the program reads time through MultimediaClock(): the real clock is a steady clock
// counted from the start of the process, with one dedicated timer thread that runs one-shot timers
// at their due millisecond. Tests and simulated runs install a SimulatedClock instead, whose
// advanceTo(t) fires the due timers in time order on the caller's thread, so a run in simulated time
// is exact and repeatable.
#pragma once

#include <cstdint>
#include <memory>

// A timer's work: a plain function with a 32-bit user value (nothing is allocated when a timer is
// started, so the play routine may start timers on the timer thread).
using TimerProc = void (*)(uint32_t user);

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the clock's origin.
  virtual int32_t now() = 0;
  // Runs proc(user) once at now() + delayMs (delayMs <= 0: as soon as possible). Any thread.
  // Timers due at the same millisecond run in the order they were started.
  virtual void startOneShot(int32_t delayMs, TimerProc proc, uint32_t user) = 0;
  // True for the simulated clock: nothing happens unless someone advances it.
  virtual bool isSimulated() const = 0;
  // True on the thread that runs this clock's timer procs (while it runs one, for the simulated clock).
  virtual bool onTimerThread() const = 0;
};

// The clock every module uses. The real clock is created on first use.
Clock& MultimediaClock();
// Installs a clock (null restores the real one). Do this only while nothing is playing: the previous
// clock's pending timers are dropped.
void SetMultimediaClock(std::shared_ptr<Clock> clock);

// Milliseconds on MultimediaClock(): the program's wall clock for real times (gRealTime and friends).
int32_t winGetMilliseconds();

// The steady real-time clock with its timer thread (what MultimediaClock() is by default).
std::shared_ptr<Clock> MakeRealClock();
