#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "MidiTestFixture.h"

namespace {

std::vector<int32_t> gRuns;
int gDepth = 0, gMaxDepth = 0;
int gReschedules = 0;  // how many more times the routine asks for itself "now"

void RecordingRoutine() {
  ++gDepth;
  gMaxDepth = std::max(gMaxDepth, gDepth);
  gRuns.push_back(winGetMilliseconds());
  if (gReschedules > 0) {
    --gReschedules;
    SchedulePlayRoutine(winGetMilliseconds() - 5);  // already late
  }
  --gDepth;
}

class PlayTimerTest : public MidiLayerTest {
 protected:
  void SetUp() override {
    MidiLayerTest::SetUp();
    gRuns.clear();
    gDepth = gMaxDepth = 0;
    gReschedules = 0;
    SetPlayRoutineProc(&RecordingRoutine);
  }
};

TEST_F(PlayTimerTest, RunsAtTheWakeTimeAndAtOnceWhenItHasPassed) {
  SchedulePlayRoutine(1040);
  clock->advanceTo(1039);
  EXPECT_TRUE(gRuns.empty());
  clock->advanceTo(1100);
  ASSERT_EQ(gRuns.size(), 1u);
  EXPECT_EQ(gRuns[0], 1040);

  SchedulePlayRoutine(1100);  // d = 0: now, on this thread
  SchedulePlayRoutine(900);
  EXPECT_EQ(gRuns.size(), 3u);
}

TEST_F(PlayTimerTest, StaleTimerDoesNotRunThePlayRoutine) {
  SchedulePlayRoutine(1050);
  CancelPlayRoutine();
  clock->advanceTo(1200);
  EXPECT_TRUE(gRuns.empty());

  // Cancel, then schedule again: only the new timer runs.
  SchedulePlayRoutine(1300);
  CancelPlayRoutine();
  SchedulePlayRoutine(1310);
  clock->advanceTo(1400);
  ASSERT_EQ(gRuns.size(), 1u);
  EXPECT_EQ(gRuns[0], 1310);
}

TEST_F(PlayTimerTest, LateRoutineAskingForItselfRunsAgainWithoutNesting) {
  gReschedules = 10000;
  SchedulePlayRoutine(1000);
  EXPECT_EQ(gRuns.size(), 10001u);
  EXPECT_EQ(gMaxDepth, 1);
}

TEST_F(PlayTimerTest, CancelAfterALateRescheduleStopsTheRerun) {
  // The routine asks for itself again and then something cancels before it returns.
  static bool cancelInside;
  cancelInside = true;
  SetPlayRoutineProc(+[] {
    gRuns.push_back(winGetMilliseconds());
    SchedulePlayRoutine(0);
    if (cancelInside) CancelPlayRoutine();
  });
  SchedulePlayRoutine(0);
  EXPECT_EQ(gRuns.size(), 1u);
}

// Real clock: CancelPlayRoutineAndWait returns only after a running routine has left, and a
// routine cancelled before it fired never runs.
std::atomic<bool> gInside{false};
std::atomic<bool> gLeft{false};
std::atomic<int> gRealRuns{0};
void SlowRoutine() {
  gRealRuns.fetch_add(1);
  gInside.store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  gLeft.store(true);
}

TEST(PlayTimerRealClockTest, CancelAndWaitWaitsForTheRunningRoutine) {
  ResetMultimediaState();
  gInside = false;
  gLeft = false;
  gRealRuns = 0;
  SetPlayRoutineProc(&SlowRoutine);
  SchedulePlayRoutine(winGetMilliseconds() + 5);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!gInside.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(gInside.load());
  CancelPlayRoutineAndWait();
  EXPECT_TRUE(gLeft.load());

  SchedulePlayRoutine(winGetMilliseconds() + 20);
  CancelPlayRoutineAndWait();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(gRealRuns.load(), 1);
  ResetMultimediaState();
}

}  // namespace
