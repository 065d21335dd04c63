// GetNotes out of memory, with an allocator that fails on demand.
#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "PieceBuilder.h"
#include "shared/StaffNotes.h"

namespace {

// The fault: GetNotes let std::bad_alloc out and never returned false, so score submission's
// "not enough memory to keep this file open" path could not run.
TEST(GetNotes, OutOfMemoryGivesFalseAndNoNotes) {
  auto piece =
      PieceBuilder::AsLoaded(2).note(0, 0, 250, 72).note(0, 500, 750, 74).note(1, 0, 900, 48).build();
  piece->displayTrack = {0, 1};
  GetNotesOptions options;
  options.twoStaffs = true;
  options.alwaysUseSecondDisplayTrack = true;
  const long before = AllocationsSoFar();
  {
    StaffNotesResult notes;
    ASSERT_TRUE(GetNotes(*piece, notes, options));
  }
  const long allocations = AllocationsSoFar() - before;
  int failures = 0;
  for (long n = 0; n < allocations; ++n) {
    StaffNotesResult notes;
    bool ok;
    {
      FailingAllocations failing(n);
      ok = GetNotes(*piece, notes, options);
    }
    if (ok) {
      EXPECT_EQ(notes.staff[0].size() + notes.staff[1].size(), 3u) << "allocation " << n;
      continue;
    }
    ++failures;
    EXPECT_TRUE(notes.staff[0].empty() && notes.staff[1].empty()) << "allocation " << n;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
