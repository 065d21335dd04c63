// The pending one-shot timers of a clock, earliest first. Timers due at the same millisecond come
// out in the order they were started: the heap itself is not stable, so each timer carries its
// start number and the comparator breaks ties by it. Not locked: each clock guards its own queue.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/midi/MidiClock.h"

class TimerQueue {
 public:
  struct Timer {
    int32_t due;
    uint64_t order;  // start number: the tie-break at equal due times
    TimerProc proc;
    uint32_t user;
  };

  // Room for `count` timers, so starting that many allocates nothing.
  void reserve(size_t count) { heap_.reserve(count); }
  void push(int32_t due, TimerProc proc, uint32_t user) {
    heap_.push_back({due, nextOrder_++, proc, user});
    std::push_heap(heap_.begin(), heap_.end(), Later);
  }
  bool empty() const { return heap_.empty(); }
  // The earliest timer (the queue must not be empty).
  const Timer& front() const { return heap_.front(); }
  // Takes out the earliest timer when it is due at or before t.
  bool popDue(int32_t t, Timer& out) {
    if (heap_.empty() || heap_.front().due > t) return false;
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    out = heap_.back();
    heap_.pop_back();
    return true;
  }

 private:
  // The heap's order: a comes out after b when it is due later, or due at the same time and
  // started later. A strict weak ordering, since start numbers are unique.
  static bool Later(const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
  }

  std::vector<Timer> heap_;
  uint64_t nextOrder_ = 0;
};
