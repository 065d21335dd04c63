// The transport commands around following: jumps, looping with its restart delay, wait points,
// automatic stop, Play Back Performance and Stop in every state.
#include "TransportHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingDuties.h"
#include "playback/FollowingStop.h"

namespace {

// One jump from a position with the target expected in each direction, all in music ms: from 1500,
// between the points 1000 and 2000, ahead gives 2000 and back gives 1000. Ahead of every point,
// back falls to the start of the piece, 0.
struct JumpCase {
  int32_t from;
  int32_t ahead;
  int32_t back;
};

// Not derived from TransportTest: both target functions take just the piece and a position, so
// these cases need no opened piece, clock or cursor.
class JumpTargetTest : public ::testing::TestWithParam<JumpCase> {};

TEST_P(JumpTargetTest, RehearsalPointsAreTheTargets) {
  auto piece = Duet();
  piece->rehearsalPointsHandle = {1000, 2000};
  const JumpCase c = GetParam();
  EXPECT_EQ(JumpAheadTarget(*piece, c.from), c.ahead);
  EXPECT_EQ(JumpBackTarget(*piece, c.from), c.back);
}

// On a point a jump goes to the next or previous one; past the last ahead is the end.
INSTANTIATE_TEST_SUITE_P(Points, JumpTargetTest,
                         ::testing::Values(JumpCase{0, 1000, 0}, JumpCase{1000, 2000, 0},
                                           JumpCase{1500, 2000, 1000}, JumpCase{2000, 8000, 1000},
                                           JumpCase{7000, 8000, 2000}));

TEST_F(TransportTest, JumpAgainWalksBackThroughEarlierStarts) {
  openAndSubmit(Duet());
  // The order of the runs matters, since Jump Again walks this history backwards from the latest
  // start.
  for (int32_t start : {1000, 2000, 3000}) {
    SetMusicTime(start, false);
    DoControlsMenu(kControlsPlayFile);
    run(10);
    DoControlsMenu(kControlsStop);
  }
  // The 10 ms of play can carry the cursor past 3000, so it is put back exactly on a recorded
  // start. From there the first jump goes to the start before it, 2000; from a position that is no
  // recorded start it would go to 3000, as the last step shows.
  SetMusicTime(3000, false);
  DoControlsMenu(kControlsJumpAgain);
  EXPECT_EQ(gMusicTime.load(), 2000);
  DoControlsMenu(kControlsJumpAgain);
  EXPECT_EQ(gMusicTime.load(), 1000);
  SetMusicTime(5000, false);  // not a recorded start: the most recent one
  DoControlsMenu(kControlsJumpAgain);
  EXPECT_EQ(gMusicTime.load(), 3000);
}

TEST_F(TransportTest, JumpAheadWhileFollowingRestartsFollowingThere) {
  auto piece = Duet();
  piece->originalRehearsalPointsHandle = {2000};
  openAndSubmit(std::move(piece));
  DoControlsMenu(kControlsPlayAndFollow);
  soloist(5, 400, 60);
  run(700);
  mark("Jump Ahead");
  DoControlsMenu(kControlsJumpAhead);
  // Following is already running again at this point, so finishing the interrupted run must store
  // its recording without stopping the new one.
  FinishFollowingIfStopped();
  EXPECT_EQ(gAction.load(), PlayingSmart);
  EXPECT_EQ(gRecordedPerformances[1].numberOfTracks, 1);  // the interrupted run was recorded
  // Soloist times count from the start of the test, not from the jump: 720 is 20 ms after the jump
  // at 700. Key 64 is the fifth solo note (60 + 4), written at 2000, where following restarted.
  soloist(720, 1100, 64);
  run(600);
  mark("Stop");
  DoControlsMenu(kControlsStop);
  expectTransportGolden("jump_ahead_following",
                        "Play and Follow from 0, Jump Ahead at 700 to the rehearsal point at 2000, Stop");
}

TEST_F(TransportTest, LoopEndStopsAndRestartsAfterTheDelay) {
  gGlobalSettings.loopOn = true;
  gGlobalSettings.loopRestart = true;
  gGlobalSettings.loopRestartDelay = 1;
  auto piece = Duet();
  piece->loopStartPoint = 500;
  piece->loopEndPoint = 1500;
  openAndSubmit(std::move(piece), 3000);
  DoControlsMenu(kControlsPlayAndFollow);
  EXPECT_EQ(gAction.load(), PlayingSmart);
  EXPECT_EQ(gMusicTime.load(), 500);  // the loop start, wherever the cursor was
  // The keys start at 61 because the loop starts at the second solo note: 61 is written at 500 and
  // played at 5, 62 is written at 1000 and played at 505.
  for (int i = 1; i < 3; ++i) soloist(500 * (i - 1) + 5, 500 * (i - 1) + 400, 60 + i);
  // The loop is 1000 ms long at the written tempo, so its end falls about 200 ms before this run
  // is over, well inside the one-second delay.
  run(1200);
  mark("loop end reached");
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_EQ(gMusicTime.load(), 1500);
  // This reaches 2200, past the restart due at about 2000 (loop end at about 1000 plus the delay).
  run(1000);
  EXPECT_EQ(gAction.load(), PlayingSmart);  // restarted after the delay, at the loop start
  mark("Stop; loop restart cancelled by turning the loop off");
  DoControlsMenu(kControlsStop);
  run(5);
  expectTransportGolden("loop_restart", "Play and Follow over the loop 500-1500, restart delay 1 s");
}

TEST_F(TransportTest, TurningTheLoopOffCancelsThePendingRestart) {
  gGlobalSettings.loopOn = true;
  gGlobalSettings.loopRestartDelay = 1;
  auto piece = Duet();
  piece->loopStartPoint = 0;
  piece->loopEndPoint = 1000;
  openAndSubmit(std::move(piece));
  DoControlsMenu(kControlsPlayAndFollow);
  soloist(5, 400, 60);
  // The loop's 1000 ms fit into this run, so the transport comes to rest at the loop end by
  // itself, with no Stop command.
  run(1200);
  ASSERT_EQ(gAction.load(), Resting);
  gGlobalSettings.loopOn = false;
  run(1500);
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_EQ(gMusicTime.load(), 1000);
}

TEST_F(TransportTest, AWaitPointHoldsTheAccompanimentUntilTheSoloistPlaysThere) {
  auto piece = Duet();
  piece->originalWaitForPointsHandle = {1000};
  piece->waitForPointsHandle = {1000};
  openAndSubmit(std::move(piece));
  DoControlsMenu(kControlsPlayAndFollow);
  soloist(5, 400, 60);
  soloist(505, 900, 61);
  // Music time 1000 would come at about 1000 ms at the written tempo, so the accompaniment is held
  // for about 1500 ms. The run to 3200 leaves 700 ms after the release, enough to show it moving
  // on.
  soloist(2500, 2900, 62);  // the soloist comes in late at the wait point
  run(3200);
  mark("Stop");
  DoControlsMenu(kControlsStop);
  expectTransportGolden("wait_point",
                        "Wait point at 1000: the accompaniment holds until the soloist plays at 2500");
}

TEST_F(TransportTest, PerformModeStopsAutomaticallyWhenTheSoloistStops) {
  gGlobalSettings.followingMode = 2;
  gGlobalSettings.stopAutomatically = true;
  gGlobalSettings.stopAfterMs = 1000;
  openAndSubmit(Duet());
  DoControlsMenu(kControlsPlayAndFollow);
  for (int i = 0; i < 4; ++i) soloist(500 * i + 5, 500 * i + 400, 60 + i);
  // The last solo note ends at 1900, so the one-second limit passes early in this run. At the
  // written tempo 6000 ms cannot reach the end of the piece at 8000, so coming to rest here is not
  // the normal ending.
  run(6000);
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_LT(gMusicTime.load(), 8000);  // well before the end of the piece
  EXPECT_EQ(gP1, 0);                   // the start of the run is remembered
}

TEST_F(TransportTest, PlayBackPerformanceNeedsARecordedOne) {
  openAndSubmit(Duet());
  ManageAccompanimentAvailability();
  // Set by hand after the availability update, so that the empty slot, not an unavailable command,
  // is what the next call meets.
  gRemoteCommandAvailable[kRemotePerformancePlayback] = true;
  ControlsPlayPerformance(3);  // an empty slot: logged, nothing else
  EXPECT_EQ(gAction.load(), Resting);
  DoControlsMenu(kControlsPlayAndFollow);
  soloist(5, 400, 60);
  soloist(505, 900, 61);
  run(1000);
  DoControlsMenu(kControlsStop);
  FinishFollowingIfStopped();
  ASSERT_TRUE(HavePerformance());
  // Availability is worked out again only after the recording has been finished, as it depends on
  // there being a performance.
  ManageAccompanimentAvailability();
  EXPECT_TRUE(gRemoteCommandAvailable[kRemotePerformancePlayback].load());
  SetMusicTime(0, false);
  DoControlsMenu(kControlsPlayRecentPerformance);
  EXPECT_EQ(gAction.load(), PlayingBack);
  // The addresses are compared, so playback must use the recording in slot 1 itself, not another
  // with equal content.
  EXPECT_EQ(gPlayingPerformance.load(), &gRecordedPerformances[1]);
  DoControlsMenu(kControlsStop);
}

TEST_F(TransportTest, StopInEveryState) {
  openAndSubmit(Duet(), 1000);
  // Resting: the position stays.
  DoControlsMenu(kControlsStop);
  EXPECT_EQ(gMusicTime.load(), 1000);
  for (int item : {kControlsPlayAndFollow, kControlsPlayFile, kControlsFastForward, kControlsRewind}) {
    // Each pass moves the cursor, so it is reset; 1000 leaves music on both sides for Fast Forward
    // and Rewind.
    SetMusicTime(1000, false);
    DoControlsMenu(item);
    EXPECT_NE(gAction.load(), Resting) << item;
    run(100);
    DoControlsMenu(kControlsStop);
    FinishFollowingIfStopped();
    EXPECT_EQ(gAction.load(), Resting) << item;
  }
}

}  // namespace
