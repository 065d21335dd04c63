// Play and Follow end to end on the virtual backend: a soloist's notes enter the input port at real
// times, the follower matches them and the accompaniment goes out at the times it decides.
#include <regex>

#include "TransportHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingStop.h"
#include "playback/PlayClock.h"

namespace {

TEST_F(TransportTest, TheAccompanimentFollowsASoloistWhoPlaysSlower) {
  openAndSubmit(Duet());
  DoControlsMenu(kControlsPlayAndFollow);
  ASSERT_EQ(gAction.load(), PlayingSmart);
  // 20 % slower than written: a note every 600 ms.
  for (int i = 0; i < 16; ++i) soloist(600 * i, 600 * i + 450, 60 + (i % 12));
  run(600 * 16 + 1000);
  const std::string trace = takeTrace();
  const std::vector<int32_t> times = AccompanimentOnTimes(trace);
  ASSERT_GE(times.size(), 12u) << trace;
  // After the first bar each accompaniment note comes within a few ms of its soloist note.
  for (size_t i = 4; i < 12; ++i)
    EXPECT_NEAR(times[i], 600 * static_cast<int32_t>(i), 30) << i << "\n" << trace;
}

TEST_F(TransportTest, PlayAndFollowRecordsThePerformanceAndStopReleases) {
  openAndSubmit(Duet());
  DoControlsMenu(kControlsPlayAndFollow);
  for (int i = 0; i < 6; ++i) soloist(500 * i + 5, 500 * i + 400, 60 + i);
  key(2700, {0x90, 70, 90});   // held at the stop
  key(2750, {0xB0, 64, 127});  // and the sustain pedal down
  run(2800);
  mark("Stop");
  DoControlsMenu(kControlsStop);
  FinishFollowingIfStopped();
  EXPECT_EQ(gAction.load(), Resting);
  ASSERT_TRUE(HavePerformance());
  const Performance& p = gRecordedPerformances[1];
  EXPECT_EQ(p.numberOfTracks, 1);
  EXPECT_EQ(p.startMusicTime, 0);
  ASSERT_GE(p.tracksData[0].midiDataHandle.size(), 13u);
  // The held key and the sustain pedal released 1 ms before the end.
  const auto& events = p.tracksData[0].midiDataHandle;
  const MidiEvent& release = events[events.size() - 2];
  EXPECT_EQ(release.status, 0x80);
  EXPECT_EQ(release.data1, 70);
  EXPECT_EQ(release.time, p.endMusicTime - 1);
  const MidiEvent& pedal = events.back();
  EXPECT_EQ(pedal.status, 0xB0);
  EXPECT_EQ(pedal.data1, 64);
  EXPECT_EQ(pedal.data2, 0);
  EXPECT_EQ(pedal.time, p.endMusicTime - 1);
  EXPECT_GT(p.numberOfTempos, 0);
  expectTransportGolden("follow_record_stop",
                        "Play and Follow from 0, soloist in time, key 70 and the pedal held, Stop at 2800");
}

TEST_F(TransportTest, ASoloPartWithNothingToFollowIsRefusedWithoutChangingAnything) {
  // The solo track holds only notes above the keyboard's range.
  PieceBuilder b(2);
  b.note(0, 0, 400, 115, 70).note(0, 500, 900, 116, 70);
  b.note(1, 0, 400, 40, 70).note(1, 500, 900, 41, 70);
  b.end(1000).beats(500, 1000);
  auto piece = b.build();
  piece->followTrack = {0, -1};
  piece->loopStartPoint = 500;
  piece->loopEndPoint = 1000;
  gGlobalSettings.loopOn = true;
  openAndSubmit(std::move(piece), 200, false, 21, 108);
  DoControlsMenu(kControlsPlayFile);
  run(100);
  ASSERT_EQ(gAction.load(), PlayingDumb);
  const int32_t before = GetMusicTime();
  DoControlsMenu(kControlsPlayAndFollow);
  EXPECT_EQ(gAction.load(), PlayingDumb);  // still playing the file
  EXPECT_GE(GetMusicTime(), before);
  ASSERT_EQ(messages_().size(), 1u);
  EXPECT_EQ(messages_()[0], kNothingToFollowMessage);
  EXPECT_EQ(gOKToRecordTracks.load(), 0);
  EXPECT_FALSE(HavePerformance());
}

TEST_F(TransportTest, TheSameRemoteKeyStartsAndStopsPlayAndFollow) {
  gGlobalSettings.remoteControls[kRemotePlayAndFollow] = 24;
  openAndSubmit(Duet());
  key(100, {0x90, 24, 100});
  key(150, {0x80, 24, 0});
  run(200);
  EXPECT_EQ(gAction.load(), PlayingSmart);
  key(1000, {0x90, 24, 100});
  run(820);
  EXPECT_EQ(gAction.load(), Resting);
  run(5);
  EXPECT_TRUE(HavePerformance());  // the stop finished a recording
}

TEST_F(TransportTest, TheSoloistsFirstNotesStartPlayAndFollowAutomatically) {
  openAndSubmit(Duet(), 0, /*autoStart=*/true);
  for (int i = 0; i < 6; ++i) soloist(1000 + 500 * i, 1000 + 500 * i + 400, 60 + i);
  run(4000);
  EXPECT_EQ(gAction.load(), PlayingSmart);
  const std::vector<int32_t> times = AccompanimentOnTimes(takeTrace());
  ASSERT_FALSE(times.empty());
  EXPECT_GT(times.front(), 1000);  // nothing before the soloist began
}

TEST_F(TransportTest, TappedCountOffStartsOneBeatAfterTheLastTapAtTheTappedTempo) {
  gGlobalSettings.tapCountOff = true;
  gGlobalSettings.countOffFourBeats = true;
  gGlobalSettings.remoteControls[kRemoteCountOff] = 21;
  openAndSubmit(Duet());
  for (int i = 0; i < 4; ++i) key(1000 + 400 * i, {0x90, 21, 100});
  run(2599);
  EXPECT_EQ(gAction.load(), Resting);
  run(10);
  EXPECT_EQ(gAction.load(), PlayingSmart);  // 400 ms after the fourth tap at 2200
  EXPECT_EQ(gSaveTempo.load(), 0x10000);
  EXPECT_EQ(PieceTempo(*gPiece), winFixDiv(500, 400));  // taps 400 ms apart over 500 ms beats
}

TEST_F(TransportTest, TappedCountOffOfOneBarTakesAsManyTapsAsTheBarHasBeats) {
  gGlobalSettings.tapCountOff = true;
  gGlobalSettings.remoteControls[kRemoteCountOff] = 21;
  PieceBuilder b(2);
  for (int i = 0; i < 12; ++i)
    b.note(0, 500 * i, 500 * i + 400, 60 + i, 80).note(1, 500 * i, 500 * i + 400, 40, 70);
  b.end(6000).beats(500, 6000, 3);  // 3/4
  auto piece = b.build();
  piece->followTrack = {0, -1};
  openAndSubmit(std::move(piece));
  for (int i = 0; i < 3; ++i) key(1000 + 600 * i, {0x90, 21, 100});
  run(2799);
  EXPECT_EQ(gAction.load(), Resting);
  run(10);
  EXPECT_EQ(gAction.load(), PlayingSmart);  // one beat (600 ms) after the third tap
  EXPECT_EQ(PieceTempo(*gPiece), winFixDiv(500, 600));
}

TEST_F(TransportTest, TheStartingVolumeComesFromTheVolumeController) {
  gGlobalSettings.trackVolumeByController = true;
  gGlobalSettings.volumeSensitivity = 0.5f;
  openAndSubmit(Duet());
  struct Case {
    uint8_t value;
    int16_t volume;  // trunc(0.5 x (4 x value - 256) + 0.5) + 256: toward zero below unity
  };
  for (const Case c : {Case{96, 320}, Case{32, 193}}) {
    SCOPED_TRACE(testing::Message() << "controller value " << int{c.value});
    key(clock->now() + 100, {0xB0, 7, c.value});  // while resting: only remembered
    run(200);
    DoControlsMenu(kControlsPlayAndFollow);
    EXPECT_EQ(gRecentVolume.load(), c.volume);
    EXPECT_EQ(gStartPerformanceVolume.load(), c.volume);
    DoControlsMenu(kControlsStop);
  }
}

// A beat-clock device on the sync output: Play and Follow sends the song position, then Start from
// the top or Continue from elsewhere, clocks while following, and Stop sends Stop and the position.
// Times are from the start.
TEST_F(TransportTest, PlayAndFollowStartsOrContinuesTheSyncOutputAndStopStopsIt) {
  connectSync(kSyncBeatClock);
  struct Case {
    int32_t from;
    std::vector<std::string> expected;  // the sync output's messages other than clocks
  };
  for (const Case& c : {Case{0, {"0 F2 00 00", "0 FA", "100 FC", "100 F2 00 00"}},
                        Case{1000, {"0 F2 08 00", "0 FB", "100 FC", "100 F2 08 00"}}}) {
    SCOPED_TRACE(testing::Message() << "from " << c.from);
    openAndSubmit(Duet(), c.from);
    const int32_t start = clock->now();
    takeTrace();
    DoControlsMenu(kControlsPlayAndFollow);
    ASSERT_EQ(gAction.load(), PlayingSmart);
    run(100);
    DoControlsMenu(kControlsStop);
    const std::string trace = takeTrace();
    std::vector<std::string> sync;
    int clocks = 0;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      int32_t t;
      std::string out, bytes, b;
      if (!(fields >> t >> out) || out != "S") continue;
      while (fields >> b) bytes += " " + b;
      if (bytes == " F8") {
        ++clocks;
      } else {
        sync.push_back(std::to_string(t - start) + bytes);
      }
    }
    EXPECT_EQ(sync, c.expected) << trace;
    EXPECT_GT(clocks, 0) << trace;
  }
}

TEST_F(TransportTest, JamModesTemporaryWaitPointLeavesASpecialSignalPointAlone) {
  gGlobalSettings.followingMode = 1;
  gGlobalSettings.jamWaitForFirstNote = true;
  gGlobalSettings.remoteControls[kSpecialSignalRemoteControl] = 108;
  auto piece = Duet();
  piece->specialSignalPointsHandle = {0};
  piece->originalSpecialSignalPointsHandle = {0};
  openAndSubmit(std::move(piece));
  DoControlsMenu(kControlsPlayAndFollow);
  EXPECT_FALSE(gWaitingToStartJamming);
  EXPECT_EQ(gPiece->specialSignalPointsHandle, std::vector<int32_t>{0});
  EXPECT_TRUE(gPiece->waitForPointsHandle.empty());
  DoControlsMenu(kControlsStop);
  FinishFollowingIfStopped();
  EXPECT_EQ(gPiece->specialSignalPointsHandle, std::vector<int32_t>{0});
}

TEST_F(TransportTest, JamModesTemporaryWaitPointIsRemovedByStop) {
  gGlobalSettings.followingMode = 1;
  gGlobalSettings.jamWaitForFirstNote = true;
  openAndSubmit(Duet(), 250);
  DoControlsMenu(kControlsPlayAndFollow);
  EXPECT_TRUE(gWaitingToStartJamming);
  EXPECT_EQ(gWaitForStartTime, 500);
  EXPECT_EQ(gPiece->waitForPointsHandle, std::vector<int32_t>{500});
  DoControlsMenu(kControlsStop);
  FinishFollowingIfStopped();
  EXPECT_FALSE(gWaitingToStartJamming);
  EXPECT_TRUE(gPiece->waitForPointsHandle.empty());
}

TEST_F(TransportTest, ALateReferencePointAfterStopIsHarmless) {
  openAndSubmit(Duet());
  DoControlsMenu(kControlsPlayAndFollow);
  run(300);
  const int32_t stop = FollowingStopBegins(GetMusicTime());
  // A match that reaches the callback after Stop began.
  ZozaredCallback(3, 5000, clock->now(), 0x18000);
  EXPECT_LT(gMusicTime.load(), 5000);
  DoControlsMenu(kControlsStop);
  FollowingStopEnds(PlayingSmart, stop);
  EXPECT_EQ(PieceTempo(*gPiece), 0x10000);
  EXPECT_FALSE(gFollowerMayMoveClock.load());
}

}  // namespace
