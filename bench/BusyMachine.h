// Keeps one spinning thread per core busy for as long as it lives, so a benchmark can measure the
// real-time paths on a machine with no idle core.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class BusyMachine {
 public:
  BusyMachine() : cores_(std::max(1u, std::thread::hardware_concurrency())) {
    for (unsigned i = 0; i < cores_; ++i) {
      spinners_.emplace_back([this] {
        volatile uint64_t x = 0;
        while (busy_.load(std::memory_order_relaxed)) x = x + 1;
      });
    }
  }
  ~BusyMachine() {
    busy_ = false;
    for (auto& t : spinners_) t.join();
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

  unsigned threads() const { return cores_; }

 private:
  const unsigned cores_;
  std::atomic<bool> busy_{true};
  std::vector<std::thread> spinners_;
};
