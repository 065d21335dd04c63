// Markers, meters and notes from a file can be anything. Random pieces go through loading's last
// steps and score submission; whatever they hold, the results keep their invariants (and the
// sanitizer builds check that nothing reads out of range).
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "PieceBuilder.h"
#include "piece/LoadFinish.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"
#include "shared/StaffNotes.h"
#include "time/BarBeatTick.h"
#include "time/Quantization.h"

namespace {

// Every random choice comes from the caller's generator, so a fixed seed replays the same run of
// pieces. Values are chosen to be partly plausible and partly impossible.
std::unique_ptr<Piece> RandomPiece(std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto f = PieceBuilder::AsLoaded(3);
  int32_t clicks = 0;
  // Each step adds at least 1 to clicks, so meter positions strictly ascend from 0 and no two
  // meters share one.
  for (int m = pick(0, 3); m > 0; --m) {
    f.meter(clicks, pick(1, 13), pick(0, 6));
    clicks += pick(1, 4000);
  }
  for (int n = pick(1, 60); n > 0; --n) {
    const int32_t on = pick(0, 6000);
    // One note in four gets the end -1, which lies before its start; the others last 0 to 900.
    f.note(pick(0, 2), on, pick(0, 3) ? on + pick(0, 900) : -1, pick(0, 127), pick(1, 127));
  }
  std::vector<std::pair<int32_t, std::unique_ptr<SVRMarker>>> markers;
  const int32_t values[] = {-5, -1, 0, 1, 2, 3, 4, 5, 7, 9, 99, INT32_MAX, INT32_MIN};
  for (int k = pick(0, 30); k > 0; --k) {
    const int32_t time = pick(0, 7000);
    const int32_t kind = pick(0, 20) == 0 ? 999 : pick(128, 146);
    // A third of the markers are closing nodes (-1), a third carry 0, and a third carry an
    // arbitrary end time.
    const int32_t endTime = pick(0, 2) == 0 ? -1 : (pick(0, 1) ? 0 : pick(0, 8000));
    // The argument count ignores the kind, so many markers have fewer arguments than their kind
    // needs. Half the values are -1 to 2, close to real track numbers, and the rest come from the
    // 13 values above.
    std::vector<int32_t> args(static_cast<size_t>(pick(0, 15)));
    for (int32_t& a : args) a = pick(0, 1) ? pick(-1, 2) : values[pick(0, 12)];
    f.marker(time, endTime, kind, args);
  }
  // With three tracks, 3 is one past the last, so a display track may be unset, valid or out of
  // range.
  f.display(pick(-1, 3), pick(-1, 3));
  auto piece = f.build();
  piece->transposeKeyboardPlays = static_cast<int16_t>(pick(-40, 40));
  piece->originalWaitForPointsHandle = {pick(-10, 9000), pick(0, 9000)};
  piece->originalRehearsalPointsHandle = {INT32_MIN, 0, INT32_MAX};
  piece->loopStartPoint = pick(-1, 9000);
  piece->loopEndPoint = pick(-1, 9000);
  return piece;
}

// The comparison is strict, so a duplicate fails as well; lists of zero or one entry pass.
void ExpectSortedUnique(const std::vector<int32_t>& list) {
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
}

TEST(DamagedInput, RandomPiecesKeepTheirInvariants) {
  std::mt19937 rng(20261218);
  for (int round = 0; round < 300; ++round) {
    auto piece = RandomPiece(rng);
    gStaffType = static_cast<int16_t>(round % 3);
    ASSERT_EQ(FinishLoadedPiece(*piece), 0);
    for (const SVRMarker* m = piece->markerList.get(); m && m->next; m = m->next.get()) {
      ASSERT_LE(m->time, m->next->time) << "round " << round;
    }
    EXPECT_LE(piece->loopStartPoint, piece->loopEndPoint);
    ASSERT_TRUE(BuildScoreStaffNotes(*piece));
    // The lists are checked only after BuildScoreStaffNotes, because quantizing two nearby points
    // can leave equal entries behind FinishLoadedPiece.
    ExpectSortedUnique(piece->waitForPointsHandle);
    ExpectSortedUnique(piece->rehearsalPointsHandle);
    const int32_t lastClick = static_cast<int32_t>(piece->clickTrackHandle.size()) - 1;
    for (const auto& staff : piece->staffHandle) {
      for (size_t i = 0; i < staff.size(); ++i) {
        const StaffNote& n = staff[i];
        EXPECT_GE(n.tick, 0);
        EXPECT_LT(n.tick, 24);
        EXPECT_GE(n.durationTicks, 0);
        EXPECT_LT(n.durationTicks, 25);  // a note on the last click may take a whole smallest step
        EXPECT_GE(n.beat, 0);
        EXPECT_LE(n.beat, lastClick);
        EXPECT_GE(n.end, n.start);
        if (i > 0) {
          EXPECT_LE(staff[i - 1].start, n.start);
        }
      }
    }
    StaffNotesResult display;
    GetNotesOptions options;
    options.twoStaffs = true;
    options.alwaysUseSecondDisplayTrack = true;
    ASSERT_TRUE(GetNotes(*piece, display, options));
    PrepareNotesForDisplay(*piece, display, {piece->displayTrack[0], piece->displayTrack[1]});
    // At t = -100 the pitch class is 0, since -100 / 250 truncates to zero, while t % 3 gives
    // track -1. The QuantizeTime call alternates between tracks -1 and 1.
    for (int32_t t = -100; t < 9000; t += 250) {
      int letter = 0;
      CheckEnharmonic(*piece, t, (t / 250) % 12, &letter);
      EXPECT_GE(letter, -1);
      EXPECT_LE(letter, 7);
      IsInIgnoreSoloistRange(*piece, t % 3, t);
      MarkerTempo(*piece, t);
      const int32_t q = QuantizeTime(*piece, t % 4 - 1, t);
      EXPECT_GE(q, 0);
      EXPECT_LE(q, piece->endTime);
      EXPECT_GT(GetSmallestTime(*piece, t % 3, t), 0);
    }
  }
  // The last round, 299, leaves gStaffType at 2, which would otherwise carry over into later
  // tests.
  ResetMarkerGlobals();
}

}  // namespace
