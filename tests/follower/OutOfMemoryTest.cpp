// The engine's out-of-memory paths, with an allocator that fails on demand: every entry point that
// allocates returns its failure result and leaves the engine without the list concerned, instead of
// letting std::bad_alloc out through its entry guard.
#include "FailingAllocator.h"
#include "FollowerFixture.h"

namespace {

const std::vector<TestChord> kScore = {{0, {60, 64}}, {500, {62}}, {1000, {64}}, {1500, {65}}};

// The fault: the engine's vectors threw through the entry guard, so the host's 6026 path (close the
// piece) could never run. Each allocation of a submission is made to fail in turn.
TEST_F(FollowerTest, ASubmissionThatRunsOutOfMemoryLeavesNoScore) {
  const std::vector<KvScoreEvent> events = Events(kScore);
  const std::vector<uint32_t> beats = BeatGrid(8, 500, 4);
  auto submit = [&] {
    return kvSubmitScore(events.data(), static_cast<int32_t>(events.size()), nullptr, 0, beats.data(),
                         static_cast<int32_t>(beats.size()), 0, 0, 127);
  };
  const long before = AllocationsSoFar();
  ASSERT_EQ(submit(), 1);
  const long allocations = AllocationsSoFar() - before;
  int failures = 0;
  for (long n = 0; n < allocations; ++n) {
    uint8_t result;
    {
      FailingAllocations failing(n);
      result = submit();
    }
    if (result == 1) {
      EXPECT_EQ(Engine().chords.size(), kScore.size()) << "allocation " << n;  // a shrink that may fail
      continue;
    }
    ++failures;
    EXPECT_TRUE(Engine().chords.empty()) << "allocation " << n;
    EXPECT_TRUE(Engine().beats.empty()) << "allocation " << n;
    EXPECT_EQ(kvStartTracking(0, -1, kFixedOne), 0) << "allocation " << n;
  }
  EXPECT_GT(failures, 3);
}

TEST_F(FollowerTest, PointListsAndStartingReportTheirOutOfMemory) {
  Submit(kScore);
  const int32_t points[] = {500, 1000};
  {
    FailingAllocations failing(0);
    EXPECT_EQ(kvSetWaitForPoints(points, 2), 0);
  }
  {
    FailingAllocations failing(0);
    EXPECT_EQ(kvSetSpecialSignalPoints(points, 2), 0);
  }
  EXPECT_TRUE(Engine().waitForPoints.empty());
  EXPECT_TRUE(Engine().specialSignalPoints.empty());
  {
    FailingAllocations failing(0);
    EXPECT_EQ(kvStartTracking(0, -1, kFixedOne), 0);  // no room for the performance points
  }
  EXPECT_FALSE(Engine().tracking);
  EXPECT_EQ(kvSetWaitForPoints(points, 2), 1);
  EXPECT_EQ(kvStartTracking(0, -1, kFixedOne), 1);
}

TEST(FollowerSignIn, OutOfMemoryLeavesTheEngineSignedOut) {
  ResetKelvoLibForTesting();
  FakeHost host;
  gFakeHost = &host;
  {
    FailingAllocations failing(0);
    EXPECT_EQ(kvSignIn(&FakeHostCallback, 256, 1000), 0);
  }
  EXPECT_EQ(kvSignIn(&FakeHostCallback, 256, 1000), 1);  // still signed out, so this succeeds
  ResetKelvoLibForTesting();
  gFakeHost = nullptr;
}

}  // namespace
