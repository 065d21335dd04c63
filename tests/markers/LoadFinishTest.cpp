#include <gtest/gtest.h>

#include "PieceBuilder.h"
#include "app/Settings.h"
#include "piece/LoadFinish.h"
#include "piece/PieceGlobals.h"
#include "shared/StaffNotes.h"
#include "time/Grid.h"

namespace {

constexpr int32_t kEnd = -1;

TEST(FinishLoadedPiece, MarkersMoveOntoTheirTracksGridAndStayInTimeOrder) {
  // Track 0 has eighth triplets up to 500 ms, track 1 the default grid. Quantized with their own
  // tracks' grids, the dynamic of track 0 at 240 lands on 167 and the one of track 1 at 200 on 188:
  // their order changes.
  auto piece = PieceBuilder::AsLoaded(2)
                   .note(0, 0, 3900, 72)
                   .note(1, 0, 3900, 48)
                   .display(0, 1)
                   .marker(0, 0, MarkerKind::Quantization, {0, -1, Triplet, Eighth})
                   .marker(200, 0, MarkerKind::Dynamic, {1, -1, 4})
                   .marker(240, 0, MarkerKind::Dynamic, {0, -1, 5})
                   .marker(500, kEnd, MarkerKind::Quantization, {0, -1, Triplet, Eighth})
                   .marker(1010, 0, MarkerKind::Dynamic, {0, -1, 6})
                   .build();
  ASSERT_EQ(FinishLoadedPiece(*piece), 0);
  std::vector<std::pair<int32_t, int32_t>> seen;
  for (const SVRMarker* m : MarkerNodes(*piece))
    seen.emplace_back(m->time, m->kind == MarkerKind::Dynamic ? m->args[2] : 0);
  // Track 1 got an eighth region of its own from automatic quantization (0 to 4000).
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{
                      {0, 0}, {0, 0}, {167, 5}, {250, 4}, {500, 0}, {1000, 6}, {4000, 0}}));
  EXPECT_EQ(MarkerNodes(*piece)[3]->unquantizedTime, 200);
  // Both display tracks were examined; track 0 kept its own Quantization markers.
  EXPECT_TRUE(piece->trackDataHandle[0].autoQuantized);
  EXPECT_TRUE(piece->trackDataHandle[1].autoQuantized);
}

TEST(FinishLoadedPiece, AnEndThatQuantizesOntoABeginComesFirst) {
  // Track 1's range opens at 490 and track 0's closes at 510; both land on the beat at 500.
  auto piece = PieceBuilder::AsLoaded(2)
                   .note(0, 0, 3900, 72)
                   .note(1, 0, 3900, 48)
                   .display(0, 1)
                   .marker(100, 0, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(490, 0, MarkerKind::DontFollowTrack, {1, -1})
                   .marker(510, kEnd, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(1500, kEnd, MarkerKind::DontFollowTrack, {1, -1})
                   .build();
  piece->trackDataHandle[0].autoQuantized = piece->trackDataHandle[1].autoQuantized = true;
  ASSERT_EQ(FinishLoadedPiece(*piece), 0);
  std::vector<std::pair<int32_t, int32_t>> seen;  // (time, track) of the nodes
  for (const SVRMarker* m : MarkerNodes(*piece)) seen.emplace_back(m->time, m->args[0]);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{125, 0}, {500, 0}, {500, 1}, {1500, 1}}));
  EXPECT_EQ(MarkerNodes(*piece)[1]->endTime, kEnd);
}

// The fault: quantization put the region's end before its begin at 500, score submission's
// MarkIgnoredMarkers took the pair for a join and kept it, and the staff notes left out the note
// at 500 all the same.
TEST(FinishLoadedPiece, ARegionThatQuantizesToZeroLengthIsRemovedAndItsNoteStays) {
  auto piece = PieceBuilder::AsLoaded(1)
                   .note(0, 0, 400, 72)
                   .note(0, 500, 900, 74)
                   .note(0, 1000, 3900, 76)
                   .display(0, -1)
                   .marker(490, 0, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(510, kEnd, MarkerKind::DontFollowTrack, {0, -1})
                   .build();
  piece->trackDataHandle[0].autoQuantized = true;
  ASSERT_EQ(FinishLoadedPiece(*piece), 0);
  ASSERT_TRUE(BuildScoreStaffNotes(*piece));  // its housekeeping sees the quantized times
  EXPECT_TRUE(MarkerNodes(*piece).empty());
  std::vector<int32_t> starts;
  for (const StaffNote& n : piece->staffHandle[0]) starts.push_back(n.start);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 500, 1000}));
}

// A region that ends where the next one of the same track begins joins it: both stay, and the
// notes of both (and at the join) are left out.
TEST(FinishLoadedPiece, JoinedRegionsLeaveOutTheirNotesAcrossTheJoin) {
  auto piece = PieceBuilder::AsLoaded(1)
                   .note(0, 0, 400, 72)
                   .note(0, 500, 900, 74)
                   .note(0, 1000, 1400, 76)
                   .note(0, 1500, 3900, 77)
                   .display(0, -1)
                   .marker(490, 0, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(1000, kEnd, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(1000, 0, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(1490, kEnd, MarkerKind::DontFollowTrack, {0, -1})
                   .build();
  piece->trackDataHandle[0].autoQuantized = true;
  ASSERT_EQ(FinishLoadedPiece(*piece), 0);
  EXPECT_EQ(MarkerNodes(*piece).size(), 4u);
  ASSERT_TRUE(BuildScoreStaffNotes(*piece));
  std::vector<int32_t> starts;
  for (const StaffNote& n : piece->staffHandle[0]) starts.push_back(n.start);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 1500}));
}

TEST(FinishLoadedPiece, WorkingListsAreDerivedAndTheListsAsReadStay) {
  auto piece = PieceBuilder::AsLoaded(1).note(0, 0, 3900, 60).build();
  piece->trackDataHandle[0].autoQuantized = true;  // already examined: keeps the default grid
  piece->originalRehearsalPointsHandle = {260, 240, 1000};
  piece->originalWaitForPointsHandle = {130};
  piece->loopStartPoint = 2010;
  piece->loopEndPoint = 990;
  ASSERT_EQ(FinishLoadedPiece(*piece), 0);
  EXPECT_EQ(piece->rehearsalPointsHandle, (std::vector<int32_t>{250, 250, 1000}));
  EXPECT_EQ(piece->waitForPointsHandle, (std::vector<int32_t>{125}));
  EXPECT_EQ(piece->originalRehearsalPointsHandle, (std::vector<int32_t>{260, 240, 1000}));
  EXPECT_EQ(piece->loopStartPoint, 1000);  // quantized, then swapped
  EXPECT_EQ(piece->loopEndPoint, 2000);
}

TEST(FinishLoadedPiece, UnsetLoopCoversThePiece) {
  auto piece = PieceBuilder::AsLoaded(1).note(0, 0, 3900, 60).build();
  ASSERT_EQ(FinishLoadedPiece(*piece), 0);
  EXPECT_EQ(piece->loopStartPoint, 0);
  EXPECT_EQ(piece->loopEndPoint, piece->endTime);
}

TEST(FinishLoadedPiece, MutedAccompanimentSilencesAllButTheSoloTracks) {
  gGlobalSettings.muteAccompaniment = true;
  auto piece = PieceBuilder::AsLoaded(3).note(0, 0, 900, 60).note(1, 0, 900, 50).note(2, 0, 900, 40).build();
  piece->trackDataHandle[2].play = false;
  ASSERT_EQ(FinishLoadedPiece(*piece), 0);
  EXPECT_TRUE(piece->trackDataHandle[0].play);
  EXPECT_FALSE(piece->trackDataHandle[1].play);
  EXPECT_EQ(gSavePlaySettings, (std::vector<uint8_t>{1, 1, 0}));
  gGlobalSettings.muteAccompaniment = false;
  ResetPieceGlobals();
}

}  // namespace
