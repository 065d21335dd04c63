// Play Back Performance's start: the soloist volume the accompaniment starts with.
#include "../playback/PlaybackHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingDuties.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"

namespace {

class PerformancePlaybackTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    ResetPerformanceState();
    PieceBuilder b(2);
    b.note(0, 0, 1800, 48, 100).note(1, 0, 1800, 60, 100).end(2000).beats(500, 2000);
    b->followTrack = {1, -1};
    open(b.build(), 500);
    // A stored performance of track 1 over 0-1000 whose soloist was at volume 128 from its start.
    Performance& p = gRecordedPerformances[1];
    p.numberOfTracks = 1;
    p.trackNumber = {1, -1};
    p.startMusicTime = 0;
    p.endMusicTime = 1000;
    p.tempo = gPiece->tempo;
    p.tracksData[0].midiDataHandle = {{0, 0, 0, 128, 0}, {100, 0x90, 62, 90, 0}, {900, 0x80, 62, 64, 0}};
    p.tracksData[0].play = true;
    p.tracksData[0].volume = 256;
    gStartPerformanceVolume = 300;
    gRemoteCommandAvailable[kRemotePerformancePlayback] = true;
  }
  void TearDown() override {
    PlaybackTest::TearDown();
    ResetPerformanceState();
  }
};

TEST_F(PerformancePlaybackTest, StartsAtTheVolumeFollowingStartedWith) {
  gPiece->displayTrack = {1, -1};
  ControlsPlayPerformance(1);
  ASSERT_EQ(gAction.load(), PlayingBack);
  EXPECT_EQ(gStartPlaybackVolume.load(), 300);
  EXPECT_EQ(gRecentVolume.load(), 300);
}

TEST_F(PerformancePlaybackTest, WithoutADisplayTrackStartsAtTheLastVolumeMarkBeforeThePosition) {
  gPiece->displayTrack = {-1, -1};
  ControlsPlayPerformance(1);
  ASSERT_EQ(gAction.load(), PlayingBack);
  EXPECT_EQ(gStartPlaybackVolume.load(), 128);
  EXPECT_EQ(gRecentVolume.load(), 128);
}

// A beat-clock device on the sync output hears where playing starts, then Start from the top or
// Continue from elsewhere.
TEST_F(PerformancePlaybackTest, TellsTheSyncOutputToStartOrContinue) {
  connectSync(kSyncBeatClock);
  struct Case {
    int32_t from;
    const char* position;
    const char* start;
  };
  for (const Case& c : {Case{500, "S F2 04 00", "S FB"}, Case{0, "S F2 00 00", "S FA"}}) {
    SCOPED_TRACE(testing::Message() << "from " << c.from);
    SetMusicTime(c.from, false);
    takeTrace();
    ControlsPlayPerformance(1);
    ASSERT_EQ(gAction.load(), PlayingBack);
    const std::string trace = takeTrace();
    const size_t position = trace.find(c.position), start = trace.find(c.start);
    ASSERT_NE(position, std::string::npos) << trace;
    ASSERT_NE(start, std::string::npos) << trace;
    EXPECT_LT(position, start) << trace;
    DoControlsMenu(kControlsStop);
    ManageAccompanimentAvailability();  // as the idle loop's following duties do
  }
}

}  // namespace
