// Play and Follow on the real clock: the soloist's notes arrive on the MIDI input thread, matches
// call back from there and move the play routine on the timer thread, while this thread runs the
// idle loop and finally stops. Run under ThreadSanitizer, this is the cross-thread check of the
// input path, the callback, the recording and Stop.
#include "TransportHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingStop.h"

namespace {

TEST_F(TransportTest, FollowingOnTheRealClockAcrossThreads) {
  SetMultimediaClock(nullptr);  // the real clock with its timer thread
  PieceBuilder b(2);
  for (int i = 0; i < 24; ++i) {
    b.note(0, 100 * i, 100 * i + 80, 60 + (i % 12), 80);
    b.note(1, 100 * i, 100 * i + 90, 36 + (i % 12), 70);
  }
  b.end(2400).beats(100, 2400);
  auto piece = b.build();
  piece->followTrack = {0, -1};
  openAndSubmit(std::move(piece));
  const int32_t start = winGetMilliseconds();
  DoControlsMenu(kControlsPlayAndFollow);
  ASSERT_EQ(gAction.load(), PlayingSmart);
  for (int i = 0; i < 10; ++i) soloist(start + 75 * i + 5, start + 75 * i + 60, 60 + i);
  RunIdleLoopFor(800);
  FlushMidiInput();
  DoControlsMenu(kControlsStop);
  FinishFollowingIfStopped();
  EXPECT_EQ(gAction.load(), Resting);
  ASSERT_TRUE(HavePerformance());
  int ons = 0;
  for (const MidiEvent& e : gRecordedPerformances[1].tracksData[0].midiDataHandle)
    ons += e.status == 0x90 && e.data2 > 0;
  // A heavily loaded machine may deliver the last notes after the stop; none is recorded twice.
  EXPECT_GE(ons, 5);
  EXPECT_LE(ons, 10);
}

}  // namespace
