#include "platform/midi/SimulatedClock.h"

#include <algorithm>

namespace {
template <typename P>
bool Later(const P& a, const P& b) {
  return a.due != b.due ? a.due > b.due : a.order > b.order;
}
}  // namespace

SimulatedClock::SimulatedClock(int32_t start) : now_(start) {}

int32_t SimulatedClock::now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void SimulatedClock::startOneShot(int32_t delayMs, TimerProc proc, uint32_t user) {
  if (!proc) return;
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back({now_ + std::max<int32_t>(delayMs, 0), nextOrder_++, proc, user});
  std::push_heap(pending_.begin(), pending_.end(), Later<Pending>);
}

bool SimulatedClock::onTimerThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firingThread_ == std::this_thread::get_id();
}

bool SimulatedClock::popDue(int32_t t, Pending& out) {
  if (pending_.empty() || pending_.front().due > t) return false;
  std::pop_heap(pending_.begin(), pending_.end(), Later<Pending>);
  out = pending_.back();
  pending_.pop_back();
  return true;
}

void SimulatedClock::advanceTo(int32_t t) {
  std::unique_lock<std::mutex> lock(mutex_);
  Pending timer{};
  while (popDue(t, timer)) {
    now_ = std::max(now_, timer.due);
    std::thread::id previous = firingThread_;
    firingThread_ = std::this_thread::get_id();
    lock.unlock();
    timer.proc(timer.user);
    lock.lock();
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
    if (next > limit) {
      advanceTo(limit);
      return false;
    }
    advanceTo(next);
  }
  return true;
}
