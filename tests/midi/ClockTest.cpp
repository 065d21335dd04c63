/*
 * Tests timers on a simulated clock, on the queue that orders them, and on the real clock.
 * Simulated time moves only when a test advances it, so firing times can be checked exactly; real
 * time allows only lower bounds and order. A timer callback receives just a number, so the
 * callbacks reach their clock and their record through globals, which must be set before a timer
 * can fire. The real clock's record is also written from another thread, hence its mutex and
 * atomic count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/MidiClock.h"
#include "platform/midi/SimulatedClock.h"
#include "platform/midi/TimerQueue.h"

namespace {

struct Fired {
  int32_t time;
  uint32_t user;
};
std::vector<Fired> gFired;
SimulatedClock* gSimulated = nullptr;

// Inside a callback now() is the timer's own due time, not the target of the advance: 110 while
// advancing to 130.
void Record(uint32_t user) { gFired.push_back({gSimulated->now(), user}); }
// Starts a follow-up timer 0 and 5 ms later from inside a timer.
void RecordAndChain(uint32_t user) {
  Record(user);
  // The offsets tell the follow-ups apart from their parent: timer 1 starts 101 and 201.
  gSimulated->startOneShot(0, &Record, user + 100);
  gSimulated->startOneShot(5, &Record, user + 200);
}

class SimulatedClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive each test, while the clock is new for each one.
    gFired.clear();
    gSimulated = &clock;
  }
  SimulatedClock clock{100};
};

TEST_F(SimulatedClockTest, FiresDueTimersInTimeOrderWithTiesInStartOrder) {
  clock.startOneShot(30, &Record, 1);
  clock.startOneShot(10, &Record, 2);
  clock.startOneShot(30, &Record, 3);
  clock.startOneShot(10, &Record, 4);
  clock.startOneShot(50, &Record, 5);
  // Timers due exactly at the target fire as well. The one due at 150 stays queued.
  clock.advanceTo(130);
  ASSERT_EQ(gFired.size(), 4u);
  EXPECT_EQ(gFired[0].user, 2u);
  EXPECT_EQ(gFired[0].time, 110);
  EXPECT_EQ(gFired[1].user, 4u);
  EXPECT_EQ(gFired[2].user, 1u);
  EXPECT_EQ(gFired[2].time, 130);
  EXPECT_EQ(gFired[3].user, 3u);
  EXPECT_EQ(clock.now(), 130);
  int32_t next = 0;
  ASSERT_TRUE(clock.nextTimerTime(next));
  EXPECT_EQ(next, 150);
}

TEST_F(SimulatedClockTest, TimersStartedByTimersFireInTheSameAdvanceWhenDue) {
  clock.startOneShot(10, &RecordAndChain, 1);
  clock.advanceTo(112);
  // 1 at 110, its 0-ms follow-up at 110; the 5-ms one (115) waits.
  ASSERT_EQ(gFired.size(), 2u);
  EXPECT_EQ(gFired[1].user, 101u);
  EXPECT_EQ(gFired[1].time, 110);
  EXPECT_EQ(clock.now(), 112);
  clock.advanceTo(115);
  ASSERT_EQ(gFired.size(), 3u);
  EXPECT_EQ(gFired[2].user, 201u);
}

TEST_F(SimulatedClockTest, AdvancingBackwardsChangesNothingAndPastDelaysFireNow) {
  clock.advanceTo(50);
  EXPECT_EQ(clock.now(), 100);
  // The due time would be 80, already past, so the timer fires at the current time, 100, and the
  // clock does not step back.
  clock.startOneShot(-20, &Record, 7);
  clock.advanceTo(100);
  ASSERT_EQ(gFired.size(), 1u);
  EXPECT_EQ(gFired[0].time, 100);
}

TEST_F(SimulatedClockTest, RunUntilIdleStopsAtTheLimit) {
  clock.startOneShot(10, &Record, 1);
  clock.startOneShot(500, &Record, 2);
  // The limit is an absolute time: the timer due at 110 fires, the one due at 600 is still
  // waiting, hence false.
  EXPECT_FALSE(clock.runUntilIdle(300));
  EXPECT_EQ(clock.now(), 300);
  EXPECT_EQ(gFired.size(), 1u);
  EXPECT_TRUE(clock.runUntilIdle(1000));
  EXPECT_EQ(gFired.size(), 2u);
  // Once nothing is left the clock rests at the last timer's time, not at the limit of 1000.
  EXPECT_EQ(clock.now(), 600);
}

void Ignore(uint32_t) {}

// Both clocks take their order from the queue. The heap is not stable, so with many timers at few
// distinct times only the tie-break keeps each time's timers in start order.
TEST(TimerQueueTest, ManyTiesComeOutByTimeThenInStartOrder) {
  TimerQueue queue;
  const int32_t dues[] = {40, 10, 40, 30, 10, 10, 40, 30};
  // The user number is the push index, so within one due time it must rise. Of the 200 timers 75
  // are due at 10, 50 at 30 and 75 at 40.
  for (uint32_t i = 0; i < 200; ++i) queue.push(dues[i % 8], &Ignore, i);
  TimerQueue::Timer timer{};
  EXPECT_FALSE(queue.popDue(9, timer));
  EXPECT_EQ(queue.front().due, 10);
  std::vector<std::pair<int32_t, uint32_t>> out;
  while (queue.popDue(35, timer)) out.push_back({timer.due, timer.user});
  EXPECT_EQ(queue.front().due, 40);  // not yet due
  while (queue.popDue(40, timer)) out.push_back({timer.due, timer.user});
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(out.size(), 200u);
  for (size_t i = 1; i < out.size(); ++i) {
    ASSERT_LE(out[i - 1].first, out[i].first) << i;
    if (out[i - 1].first == out[i].first) {
      ASSERT_LT(out[i - 1].second, out[i].second) << i;
    }
  }
}

// The real clock: timers fire at their due millisecond (not before), in order, on one thread.
std::mutex gRealMutex;
std::vector<std::pair<uint32_t, int32_t>> gRealFired;
std::atomic<int> gRealCount{0};
Clock* gReal = nullptr;
void RecordReal(uint32_t user) {
  {
    std::lock_guard<std::mutex> lock(gRealMutex);
    gRealFired.push_back({user, gReal->now()});
  }
  // Counted only after the entry is stored, so whoever sees a count of 5 finds at least five
  // entries.
  gRealCount.fetch_add(1);
}

TEST(RealClockTest, FiresNoEarlierThanDueAndInOrder) {
  auto clock = MakeRealClock();
  gReal = clock.get();
  gRealFired.clear();
  gRealCount = 0;
  auto waitFor = [](int count) {
    // The deadline turns a timer that never fires into a failed size check instead of an endless
    // wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gRealCount.load() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  clock->startOneShot(0, &RecordReal, 0);  // starts the timer thread before the timed part
  waitFor(1);
  // Gaps wide enough that a slow machine cannot start them out of order.
  int32_t start = clock->now();
  // Started out of due order on purpose; the two at 90 check the tie.
  clock->startOneShot(150, &RecordReal, 3);
  clock->startOneShot(20, &RecordReal, 1);
  clock->startOneShot(90, &RecordReal, 2);
  clock->startOneShot(90, &RecordReal, 22);
  waitFor(5);
  std::lock_guard<std::mutex> lock(gRealMutex);
  ASSERT_EQ(gRealFired.size(), 5u);
  // Entry 0 is the warm-up timer.
  EXPECT_EQ(gRealFired[1].first, 1u);
  EXPECT_EQ(gRealFired[2].first, 2u);
  EXPECT_EQ(gRealFired[3].first, 22u);
  EXPECT_EQ(gRealFired[4].first, 3u);
  // The start time was read before the timers were started, so a correct timer cannot fall below
  // its delay here.
  EXPECT_GE(gRealFired[1].second - start, 20);
  EXPECT_GE(gRealFired[2].second - start, 90);
  EXPECT_GE(gRealFired[4].second - start, 150);
  EXPECT_FALSE(clock->onTimerThread());
}

TEST(RealClockTest, IsSteadyAndInMilliseconds) {
  auto clock = MakeRealClock();
  int32_t a = clock->now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int32_t b = clock->now();
  EXPECT_GE(b - a, 20);
  // The wide upper bound tolerates a slow machine, yet a clock counting microseconds would show at
  // least 20000 and fail.
  EXPECT_LT(b - a, 2000);
}

}  // namespace
