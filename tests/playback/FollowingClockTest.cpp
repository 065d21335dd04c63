// The play routine on Play and Follow's clock (a stand-in follower clock) and after a delay.
#include "PlaybackHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/PlayClock.h"
#include "playback/TransportCommands.h"

namespace {

int32_t sgFollowerTime = 0;
int32_t FollowerTime() { return sgFollowerTime; }
int32_t TimeToNext(int32_t next) { return next <= sgFollowerTime ? 0 : next - sgFollowerTime; }

TEST_F(PlaybackTest, FollowingSkipsANoteWhoseNoteOffIsAlreadyDueAndScalesBySoloistVolume) {
  FollowerPlayHooks hooks;
  hooks.getMusicTime = &FollowerTime;
  hooks.timeToNextOutput = &TimeToNext;
  SetFollowerPlayHooks(&hooks);
  PieceBuilder b(2);
  b.note(0, 100, 300, 72, 100);  // the solo track: never played by the accompaniment
  b.note(1, 100, 150, 60, 100).note(1, 100, 400, 62, 100);
  b.end(500).beats(500, 500);
  b->followTrack = {0, -1};
  open(b.build());
  gRecentVolume = 128;   // the soloist plays at half the file's volume
  sgFollowerTime = 200;  // the soloist jumped ahead: at the first wake-up the follower is at 200
  gAction = PlayingSmart;
  ASSERT_TRUE(StartMovingForward());
  // 60 is over already and is not sent (its note-off still goes out: the routine counts a skipped
  // note-on as sounding); 62 at half velocity.
  EXPECT_EQ(takeTrace(), "     0 A 91 3E 32\n     0 A 81 3C 40\n");
  sgFollowerTime = 400;
  SetWakeup();
  EXPECT_EQ(takeTrace(), "     0 A 81 3E 40\n");
  ControlsStop();
}

TEST_F(PlaybackTest, MetronomeDoesNotStutterAfterADelay) {
  gGlobalSettings.metronomeOn = true;
  PieceBuilder b(1);
  b.note(0, 0, 2900, 60, 100).end(3000).beats(500, 3000);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  // The wake-up for 500 is lost and the routine only runs at 1200: the clicks of 500 and 1000 are
  // due at once, and only the one whose successor is not yet due (1000; the next is at 1500) sounds.
  CancelPlayRoutine();
  clock->advanceTo(1200);
  takeTrace();
  PlayRoutine();
  EXPECT_EQ(takeTrace(), "  1200 A 99 4B 64\n");
  run(60);
  EXPECT_EQ(takeTrace(), "  1250 A 99 4B 00\n");
}

}  // namespace
