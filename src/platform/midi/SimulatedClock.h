// A clock that stands still until advanced; for tests and for playing "as fast as the machine goes".
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/midi/MidiClock.h"
#include "platform/midi/TimerQueue.h"

class SimulatedClock : public Clock {
 public:
  explicit SimulatedClock(int32_t start = 0);

  int32_t now() override;
  void startOneShot(int32_t delayMs, TimerProc proc, uint32_t user) override;
  bool isSimulated() const override { return true; }
  bool onTimerThread() const override;

  // Fires, in time order (equal times in start order), every timer due at or before t, including
  // timers those timers start; now() reads each timer's due time while it runs. Ends at now() = t
  // (a t in the past changes nothing). Runs on the caller's thread.
  void advanceTo(int32_t t);
  // The due time of the earliest pending timer; false when none is pending.
  bool nextTimerTime(int32_t& t);
  // Advances timer by timer until none is pending or the clock would pass `limit`; returns false
  // when it stopped at the limit with timers still pending.
  bool runUntilIdle(int32_t limit);

 private:
  mutable std::mutex mutex_;
  int32_t now_;
  TimerQueue pending_;
  std::thread::id firingThread_{};
};
