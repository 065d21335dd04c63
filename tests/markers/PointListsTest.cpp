/*
 * Edits a piece's point lists and loop ends and checks the result, then checks the lookup of a
 * time in a sorted list. Each editing test starts from a fresh piece and names a point by its time
 * and kind. Points live in pairs of lists: the "original" one keeps times as entered, its
 * counterpart holds them quantized. The returned outcome is checked too, for success, messages and
 * resubmit flags.
 */
#include <gtest/gtest.h>

#include "PieceBuilder.h"
#include "shared/PointLists.h"

namespace {

// Solo notes start on every beat, so wait-for points survive quantization there.
std::unique_ptr<Piece> Piece4() {
  auto f = PieceBuilder::AsLoaded(1);
  for (int32_t t = 0; t < 4000; t += 500) f.note(0, t, t + 400, 60);
  auto piece = f.build();
  StaffNote note;
  for (int32_t t = 0; t < 4000; t += 500) {
    note.start = t;
    piece->staffHandle[0].push_back(note);
  }
  piece->trackDataHandle[0].autoQuantized = true;
  return piece;
}

TEST(PointLists, AddingTwiceLeavesOneEntryInOrder) {
  auto piece = Piece4();
  SetNewSpecialMarkerOrLoop(*piece, 1500, kRehearsalPoints, true);
  SetNewSpecialMarkerOrLoop(*piece, 500, kRehearsalPoints, true);
  // Adding a point that is already there still counts as done, but gives no message and asks for
  // no resubmission.
  const PointEditOutcome again = SetNewSpecialMarkerOrLoop(*piece, 1500, kRehearsalPoints, true);
  EXPECT_TRUE(again.done);
  EXPECT_TRUE(again.messages.empty());
  EXPECT_FALSE(again.resubmitWaitForPoints);
  EXPECT_EQ(piece->originalRehearsalPointsHandle, (std::vector<int32_t>{500, 1500}));
  EXPECT_EQ(piece->rehearsalPointsHandle, (std::vector<int32_t>{500, 1500}));
}

TEST(PointLists, WaitForAndSpecialSignalPointsReplaceEachOther) {
  auto piece = Piece4();
  PointEditOutcome o = SetNewSpecialMarkerOrLoop(*piece, 1000, kSpecialSignalPoints, false);
  EXPECT_EQ(o.messages, (std::vector<int>{6021}));
  EXPECT_TRUE(o.resubmitSpecialSignalPoints);

  // Time 1000 already holds a special signal point. Both kinds need resubmitting, since one list
  // loses the entry and the other gains it.
  o = SetNewSpecialMarkerOrLoop(*piece, 1000, kWaitForPoints, true);
  EXPECT_EQ(o.messages, (std::vector<int>{6019}));
  EXPECT_TRUE(o.resubmitWaitForPoints && o.resubmitSpecialSignalPoints);
  EXPECT_TRUE(piece->originalSpecialSignalPointsHandle.empty());
  EXPECT_EQ(piece->waitForPointsHandle, (std::vector<int32_t>{1000}));

  o = SetNewSpecialMarkerOrLoop(*piece, 1000, kSpecialSignalPoints, true);
  EXPECT_EQ(o.messages, (std::vector<int>{6018}));
  EXPECT_TRUE(piece->originalWaitForPointsHandle.empty());
  EXPECT_EQ(piece->specialSignalPointsHandle, (std::vector<int32_t>{1000}));
}

TEST(PointLists, DeleteRemovesThePointThatQuantizesToTheTime) {
  auto piece = Piece4();
  // Both times lie 10 before a beat: 1990 quantizes to 2000 and is found by that time, while 490
  // must stay unrounded in the original list.
  piece->originalRestoreTempoPointsHandle = {490, 1990};
  EXPECT_TRUE(DeleteSpecialMarker(*piece, 2000, kRestoreTempoPoints).done);
  EXPECT_EQ(piece->originalRestoreTempoPointsHandle, (std::vector<int32_t>{490}));
  DeleteSpecialMarker(*piece, 1000, kRestoreTempoPoints);  // nothing there
  EXPECT_EQ(piece->restoreTempoPointsHandle, (std::vector<int32_t>{500}));
  EXPECT_FALSE(DeleteSpecialMarker(*piece, 500, 5).done);
}

TEST(PointLists, LoopEndsSwapWhenTheEndComesFirst) {
  auto piece = Piece4();
  piece->loopStartPoint = 1000;
  piece->loopEndPoint = 3000;
  // The new end, 500, lies before the start, 1000. So 500 becomes the start, the old start becomes
  // the end, and the old end, 3000, is dropped.
  SetNewSpecialMarkerOrLoop(*piece, 500, kLoopEnd, true);
  EXPECT_EQ(piece->loopStartPoint, 500);
  EXPECT_EQ(piece->loopEndPoint, 1000);
  EXPECT_TRUE(piece->settingsChanged);
}

TEST(IsSpecialPoint, AnswersMembershipAndParity) {
  const std::vector<int32_t> list{100, 200, 300};
  // Parity is the count of entries strictly below the time, modulo 2: 300 has two below it and
  // gives 0, 400 has three and gives 1.
  struct Case {
    int32_t time;
    bool member;
    int parity;
  } cases[] = {{100, true, 0}, {150, false, 1}, {300, true, 0}, {50, false, 0}, {400, false, 1}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a parity left unwritten fails.
    int parity = -1;
    EXPECT_EQ(IsSpecialPoint(c.time, list, &parity), c.member) << c.time;
    EXPECT_EQ(parity, c.parity) << c.time;
  }
  EXPECT_FALSE(IsSpecialPoint(100, {}));
}

}  // namespace
