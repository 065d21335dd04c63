// Remote commands that reach the following transport: the sync input's Start, Restore and Wait.
#include "TransportHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingStop.h"
#include "playback/PlayClock.h"

namespace {

// The duet with both tracks on display.
std::unique_ptr<Piece> DuetBothShown() {
  auto piece = Duet();
  piece->displayTrack = {0, 1};
  return piece;
}

TEST_F(TransportTest, SyncStartWhileRestingFollowsFromTheTopAndWhilePlayingDoesNothing) {
  backend->addInput("Clock In");
  ASSERT_EQ(ConnectMidiPort("Clock In", false, kSyncInput), 0);
  openAndSubmit(DuetBothShown(), 3000);
  backend->inject("Clock In", {0xFA}, 100);
  run(110);
  EXPECT_EQ(gAction.load(), PlayingSmart);
  EXPECT_EQ(gRecordingPerformance->startMusicTime, 0);
  const int32_t at = GetMusicTime();
  backend->inject("Clock In", {0xFA}, 300);
  run(200);
  EXPECT_EQ(gAction.load(), PlayingSmart);
  EXPECT_GE(GetMusicTime(), at);  // not moved back to the start
  backend->inject("Clock In", {0xFC}, 400);
  run(100);
  EXPECT_EQ(gAction.load(), Resting);
}

TEST_F(TransportTest, RestoreAndWaitOnlyInPerformModeWhileFollowing) {
  for (int mode : {0, 1, 2}) {
    gGlobalSettings.followingMode = mode;
    openAndSubmit(DuetBothShown());
    DoControlsMenu(kControlsPlayAndFollow);
    soloist(clock->now() + 5, clock->now() + 300, 60);
    run(200);
    StorePieceTempo(*gPiece, 0x14000);  // as if the follower had sped up
    gWaitForNextSoloTime = INT32_MAX;
    PostRemoteCommand(kRemoteRestoreAndWait, 0);
    run(2);
    if (mode == 2) {
      EXPECT_EQ(PieceTempo(*gPiece), gSaveTempo.load());
      EXPECT_NE(gWaitForNextSoloTime, INT32_MAX);
    } else {
      EXPECT_EQ(PieceTempo(*gPiece), 0x14000) << mode;
      EXPECT_EQ(gWaitForNextSoloTime, INT32_MAX) << mode;
    }
    DoControlsMenu(kControlsStop);
    FinishFollowingIfStopped();
  }
}

// A Restore and Wait queued behind a Stop comes after following ended: it neither waits nor
// touches the follower's tempo.
TEST_F(TransportTest, RestoreAndWaitQueuedBehindAStopDoesNothing) {
  gGlobalSettings.followingMode = 2;
  openAndSubmit(DuetBothShown());
  DoControlsMenu(kControlsPlayAndFollow);
  soloist(clock->now() + 5, clock->now() + 300, 60);
  run(200);
  ASSERT_TRUE(gRemoteCommandAvailable[kRemoteRestoreAndWait].load());
  gWaitForNextSoloTime = INT32_MAX;
  PostRemoteCommand(kRemoteStop, 0);
  PostRemoteCommand(kRemoteRestoreAndWait, 0);
  run(1);
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_EQ(gWaitForNextSoloTime, INT32_MAX);
  EXPECT_EQ(PieceTempo(*gPiece), gSaveTempo.load());
}

}  // namespace
