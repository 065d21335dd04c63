// Adding a point out of memory, with an allocator that fails on demand.
#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "PieceBuilder.h"
#include "shared/PointLists.h"

namespace {

// The fault: the insertion's std::bad_alloc escaped, so its caller (Jam mode's temporary wait point)
// could not tell that no point was added, and the fatal memory error could never be shown.
TEST(PointLists, APointThatFindsNoMemoryIsReportedAndTheListsStayAsTheyWere) {
  auto f = PieceBuilder::AsLoaded(1);
  for (int32_t t = 0; t < 4000; t += 500) f.note(0, t, t + 400, 60);
  auto piece = f.build();
  piece->trackDataHandle[0].autoQuantized = true;
  ASSERT_TRUE(SetNewSpecialMarkerOrLoop(*piece, 500, kWaitForPoints, true).done);
  const long before = AllocationsSoFar();
  ASSERT_TRUE(SetNewSpecialMarkerOrLoop(*piece, 1500, kWaitForPoints, true).done);
  ASSERT_TRUE(DeleteSpecialMarker(*piece, 1500, kWaitForPoints).done);
  const long allocations = AllocationsSoFar() - before;
  int failures = 0;
  for (long n = 0; n < allocations; ++n) {
    PointEditOutcome outcome;
    {
      FailingAllocations failing(n);
      outcome = SetNewSpecialMarkerOrLoop(*piece, 1500, kWaitForPoints, true);
    }
    if (outcome.done) {
      ASSERT_TRUE(DeleteSpecialMarker(*piece, 1500, kWaitForPoints).done);
      continue;
    }
    ++failures;
    EXPECT_TRUE(outcome.outOfMemory) << "allocation " << n;
    EXPECT_EQ(piece->originalWaitForPointsHandle, (std::vector<int32_t>{500})) << "allocation " << n;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
