// The real clock: a steady clock counted from the process start, and one timer thread that sleeps
// until the earliest due timer and runs it. Due times are whole milliseconds on the clock, so a
// timer started for millisecond 20 fires as close after 20.0 ms as the system allows, however far
// into millisecond 19 it was started.
#include "platform/midi/MidiClock.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/Logging.h"
#include "platform/midi/TimerQueue.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point ProcessOrigin() {
  static const SteadyClock::time_point origin = SteadyClock::now();
  return origin;
}

class RealClock : public Clock {
 public:
  RealClock() { pending_.reserve(1024); }
  ~RealClock() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  int32_t now() override {
    auto elapsed = SteadyClock::now() - ProcessOrigin();
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }

  void startOneShot(int32_t delayMs, TimerProc proc, uint32_t user) override {
    if (!proc) return;
    int32_t due = now() + std::max<int32_t>(delayMs, 0);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      pending_.push(due, proc, user);
    }
    wake_.notify_one();
  }

  bool isSimulated() const override { return false; }
  bool onTimerThread() const override { return std::this_thread::get_id() == timerThreadId_.load(); }

 private:
  void run() {
    timerThreadId_.store(std::this_thread::get_id());
    LogMarkRealTimeThread();  // its log lines are queued, never written here
    // Ask for real-time scheduling; without the privilege the ordinary policy stays, quietly.
    sched_param param{};
    param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);

    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (pending_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const int32_t due = pending_.front().due;
      auto dueAt = ProcessOrigin() + std::chrono::milliseconds(due);
      if (SteadyClock::now() < dueAt) {
        wake_.wait_until(lock, dueAt);
        continue;  // a sooner timer may have arrived meanwhile
      }
      TimerQueue::Timer timer{};
      pending_.popDue(due, timer);
      lock.unlock();
      timer.proc(timer.user);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  TimerQueue pending_;
  bool stopping_ = false;
  std::thread thread_;
  std::atomic<std::thread::id> timerThreadId_{};
};

std::mutex gClockMutex;
std::shared_ptr<Clock> gClockOwner;
std::atomic<Clock*> gClock{nullptr};

}  // namespace

std::shared_ptr<Clock> MakeRealClock() { return std::make_shared<RealClock>(); }

Clock& MultimediaClock() {
  Clock* clock = gClock.load(std::memory_order_acquire);
  if (clock) return *clock;
  std::lock_guard<std::mutex> lock(gClockMutex);
  if (!gClockOwner) {
    gClockOwner = MakeRealClock();
    gClock.store(gClockOwner.get(), std::memory_order_release);
  }
  return *gClockOwner;
}

void SetMultimediaClock(std::shared_ptr<Clock> clock) {
  std::shared_ptr<Clock> old;
  {
    std::lock_guard<std::mutex> lock(gClockMutex);
    old = std::move(gClockOwner);
    gClockOwner = clock ? std::move(clock) : MakeRealClock();
    gClock.store(gClockOwner.get(), std::memory_order_release);
  }
  // `old` is released here, outside the lock; a real clock joins its timer thread.
}

int32_t winGetMilliseconds() { return MultimediaClock().now(); }
