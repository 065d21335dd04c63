// Play Back Performance after a recorded Play and Follow, in both styles: the recording in place of
// the solo part within its span (new style), or only the recorded span (old style).
#include "TransportHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingDuties.h"
#include "playback/FollowingStop.h"

namespace {

class PlayBackTest : public TransportTest {
 protected:
  // Records a performance of the second bar: Play and Follow from 1000 to the stop at 2100, the
  // soloist a little late and louder than written.
  void Record() {
    openAndSubmit(Duet(8), 1000);
    DoControlsMenu(kControlsPlayAndFollow);
    soloist(20, 420, 62, 100);
    soloist(520, 900, 63, 100);
    run(1100);
    DoControlsMenu(kControlsStop);
    FinishFollowingIfStopped();
    ASSERT_TRUE(HavePerformance());
    takeTrace();
    ManageAccompanimentAvailability();
  }
  // Whether the schedule just built plays the performance's own tracks.
  static bool SchedulePlaysPerformance() {
    if (!gPiece || !gPiece->playPacketHandle) return false;
    for (const PlayPacket& packet : gPiece->playPacketHandle->packets)
      if (packet.track == &gRecordedPerformances[1].tracksData[0]) return true;
    return false;
  }
};

TEST_F(PlayBackTest, NewStyleReplacesTheSoloPartWithinTheRecordedSpan) {
  Record();
  SetMusicTime(1000, false);  // exactly at the recording's start: its first note plays once
  mark("Play Back Performance (new style) from 1000");
  DoControlsMenu(kControlsPlayRecentPerformance);
  ASSERT_EQ(gAction.load(), PlayingBack);
  ASSERT_TRUE(SchedulePlaysPerformance()) << "the play schedule holds the performance's tracks";
  runToRest();
  expectTransportGolden("playback_new_style",
                        "Recorded 1000-2100; played back from 1000 to the end, new style");
}

TEST_F(PlayBackTest, OldStylePlaysOnlyTheRecordedSpan) {
  Record();
  SetMusicTime(0, false);
  gOldStylePlayback = true;
  mark("Play Back Performance (old style)");
  ControlsPlayPerformance(1);
  ASSERT_EQ(gAction.load(), PlayingBack);
  ASSERT_TRUE(SchedulePlaysPerformance()) << "the play schedule holds the performance's tracks";
  EXPECT_EQ(gMusicTime.load(), 1000);  // from the recording's start
  runToRest();
  EXPECT_EQ(gMusicTime.load(), gRecordedPerformances[1].endMusicTime);
  expectTransportGolden("playback_old_style", "Recorded 1000-2100; old style plays 1000-2100 only");
}

}  // namespace
