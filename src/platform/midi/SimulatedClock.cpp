/*
 * Keeps simulated time as a mutex-guarded number; starting a timer only queues it, and the thread
 * advancing the clock runs its callback.
 */
#include "platform/midi/SimulatedClock.h"

#include <algorithm>

SimulatedClock::SimulatedClock(int32_t start) : now_(start) {}

int32_t SimulatedClock::now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void SimulatedClock::startOneShot(int32_t delayMs, TimerProc proc, uint32_t user) {
  if (!proc) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative delay counts as 0: at time 50, -5 is due at 50.
  pending_.push(now_ + std::max<int32_t>(delayMs, 0), proc, user);
}

bool SimulatedClock::onTimerThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firingThread_ == std::this_thread::get_id();
}

void SimulatedClock::advanceTo(int32_t t) {
  std::unique_lock<std::mutex> lock(mutex_);
  TimerQueue::Timer timer{};
  while (pending_.popDue(t, timer)) {
    now_ = std::max(now_, timer.due);
    std::thread::id previous = firingThread_;
    firingThread_ = std::this_thread::get_id();
    // The callback may call now() or startOneShot(), which lock this same non-recursive mutex.
    lock.unlock();
    timer.proc(timer.user);
    lock.lock();
    // Restored, not cleared, so an outer callback keeps its mark after a nested advanceTo().
    firingThread_ = previous;
  }
  now_ = std::max(now_, t);
}

bool SimulatedClock::nextTimerTime(int32_t& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty()) return false;
  t = pending_.front().due;
  return true;
}

bool SimulatedClock::runUntilIdle(int32_t limit) {
  int32_t next = 0;
  while (nextTimerTime(next)) {
    // With timers at 10 and 30 and limit 20, the first fires, then time stops at 20.
    if (next > limit) {
      advanceTo(limit);
      return false;
    }
    advanceTo(next);
  }
  return true;
}
