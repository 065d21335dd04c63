/*
 * Checks how single times snap to the quantization grid in force, and what that snapping does to
 * whole lists of special points. Most cases run on a plain 4/4 piece with 500 ms beats and no
 * markers, so the default thirty-second grid of 62.5 ms applies. Staff notes are put into the
 * staves by hand, since the builder makes none and wait points are tested against note starts.
 */
#include <gtest/gtest.h>

#include "PieceBuilder.h"
#include "time/Grid.h"
#include "time/Quantization.h"

namespace {

std::unique_ptr<Piece> FourFour() { return PieceBuilder::AsLoaded().note(0, 0, 3900, 60).build(); }

TEST(QuantizeTime, SnapsWithinThePieceAndSendsOtherTimesToTheEnd) {
  auto piece = FourFour();
  struct Case {
    // 260 is 4.16 steps of 62.5 ms and falls back to step 4, 250; 62 goes to step 1, 62.5, kept as
    // 63. 3990 rounds up onto the closing beat, while -1 and 123456 lie outside the piece and give
    // its end.
    int32_t time, quantized;
  } cases[] = {{260, 250}, {62, 63}, {0, 0}, {-1, 4000}, {4000, 4000}, {123456, 4000}, {3990, 4000}};
  for (const Case& c : cases) EXPECT_EQ(QuantizeTime(*piece, -1, c.time), c.quantized) << c.time;
  EXPECT_EQ(GetSmallestTime(*piece, -1, 100), 3);
}

TEST(QuantizeSpecialMarker, MergesRepeatsAndKeepsWaitPointsOnlyAtNotes) {
  auto piece = FourFour();
  StaffNote note;
  note.start = 500;
  piece->staffHandle[0] = {note};
  piece->originalWaitForPointsHandle = {490, 505, 1000};  // two quantize to 500; 1000 has no note
  piece->originalRehearsalPointsHandle = {490, 505, 1000};
  QuantizeAllSpecialMarkers(*piece);
  EXPECT_EQ(piece->waitForPointsHandle, (std::vector<int32_t>{500}));
  EXPECT_EQ(piece->rehearsalPointsHandle, (std::vector<int32_t>{500, 1000}));
  EXPECT_TRUE(piece->specialSignalPointsHandle.empty());
  // The lists as read stay as read.
  EXPECT_EQ(piece->originalWaitForPointsHandle, (std::vector<int32_t>{490, 505, 1000}));
}

TEST(QuantizeSpecialMarker, PointsThatQuantizeOutOfOrderAreSorted) {
  // An eighth grid up to 400 ms rounds 390 up to the next beat (500); the finer default grid after
  // it puts 410 at 438, so the sorted points as read would leave time order.
  auto piece = PieceBuilder::AsLoaded()
                   .note(0, 0, 3900, 60)
                   .marker(0, 400, MarkerKind::Quantization, {0, -1, Duplet, Eighth})
                   .marker(400, -1, MarkerKind::Quantization, {0, -1, Duplet, Eighth})
                   .build();
  std::vector<int32_t> working;
  // Unsorted, the results would be 250, 500, 438. No staff note exists here, so with false as the
  // last argument points survive without one.
  QuantizeSpecialMarker(*piece, {240, 390, 410}, working, false);
  EXPECT_EQ(working, (std::vector<int32_t>{250, 438, 500}));
}

TEST(CheckSpecialMarkersSingle, DropsEntriesSmallerThanTheOneBefore) {
  auto piece = FourFour();
  struct Case {
    std::vector<int32_t> in, out;
  } cases[] = {
      {{125, 63, 63, 250}, {125, 250}},
      {{125, 125, 250}, {125, 125, 250}},  // equal neighbours stay
      {{260, 100}, {250}},                 // quantized first: 100 -> 94 < 250
      {{}, {}},
  };
  // The list is edited in place, hence the non-const reference. In the first case both 63s go, so
  // the comparison is with the last entry kept, 125, not with the dropped neighbour.
  for (Case& c : cases) {
    CheckSpecialMarkersSingle(*piece, c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(CheckForQuantizedNote, LooksInBothStaves) {
  auto piece = FourFour();
  StaffNote a, b;
  a.start = 500;
  b.start = 1250;
  piece->staffHandle[0] = {a};
  piece->staffHandle[1] = {b};
  EXPECT_TRUE(CheckForQuantizedNote(*piece, 500));
  EXPECT_TRUE(CheckForQuantizedNote(*piece, 1250));
  EXPECT_FALSE(CheckForQuantizedNote(*piece, 1000));
  // With both staves empty the search must simply find nothing.
  piece->staffHandle = {};
  EXPECT_FALSE(CheckForQuantizedNote(*piece, 500));
}

}  // namespace
