// The solo tracks a played-back performance replaces within its recorded span.
#include <gtest/gtest.h>

#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"

namespace {

struct SpanCase {
  int32_t start;
  int32_t expectedIndex;  // the replaced solo track's cursor after SetIndexes' performance part
};

class PerformanceSpanTest : public ::testing::TestWithParam<SpanCase> {
 protected:
  void SetUp() override {
    ResetPlaybackState();
    ResetPerformanceState();
    piece_ = NewEmptyPiece(2);
    // Solo track 1: a note in the span [1000, 2000), a controller at its end, a note at its end and
    // one after it.
    piece_->trackDataHandle[1].midiDataHandle = {{1000, 0x90, 60, 80, 0},
                                                 {1500, 0x80, 60, 64, 0},
                                                 {2000, 0xB0, 64, 0, 0},
                                                 {2000, 0x90, 62, 80, 0},
                                                 {3000, 0x90, 64, 80, 0}};
    Performance& p = gRecordedPerformances[1];
    p.numberOfTracks = 1;
    p.trackNumber = {1, -1};
    p.startMusicTime = 1000;
    p.endMusicTime = 2000;
    p.tracksData[0].midiDataHandle = {{1000, 0x90, 60, 70, 0}, {1400, 0x80, 60, 64, 0}, {1999, 0, 0, 44, 1}};
    gPlayingPerformance = &p;
    gAction = PlayingBack;
  }
  void TearDown() override {
    gAction = Resting;
    ResetPerformanceState();
  }
  std::unique_ptr<Piece> piece_;
};

TEST_P(PerformanceSpanTest, TheRecordingReplacesTheSoloTrackWithinItsSpan) {
  const SpanCase c = GetParam();
  TrackData& solo = piece_->trackDataHandle[1];
  ChaseTrack(solo, c.start);  // the piece track's own walk, as SetIndexes does before
  SetPerformanceIndexes(*piece_, c.start);
  EXPECT_EQ(solo.eventIndex, c.expectedIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, PerformanceSpanTest,
    ::testing::Values(SpanCase{999, 0},  // before the span: the solo part plays up to it
                                         // exactly at the start: the recording alone plays its first note
                      SpanCase{1000, 3}, SpanCase{1500, 3},
                      SpanCase{2000, 3},  // at the end: the file goes on from there
                      SpanCase{2500, 4}));

TEST_F(PerformanceSpanTest, PerformanceTracksAreChasedAndTakeTheDisplayProgram) {
  piece_->displayTrack = {1, -1};
  piece_->trackDataHandle[1].initialProgram = 41;
  gStartPerformanceVolume = 300;
  SetPerformanceIndexes(*piece_, 1200);
  const TrackData& rec = gRecordedPerformances[1].tracksData[0];
  EXPECT_EQ(rec.eventIndex, 1);
  EXPECT_EQ(rec.soundingVelocity[60], 70);
  EXPECT_EQ(rec.currentProgram, 41);
  EXPECT_EQ(gStartPlaybackVolume.load(), 300);
  EXPECT_TRUE(IsPlayingPerformanceSoloTrack(*piece_, 1));
  EXPECT_FALSE(IsPlayingPerformanceSoloTrack(*piece_, 0));
}

// Starting exactly where a recording starts, its opening releases (velocity-0 note-ons there) are
// left to play, where a piece track's velocity-0 note-on at the position counts as passed.
TEST_F(PerformanceSpanTest, APlaybackFromTheRecordingsStartSendsItsOpeningReleases) {
  TrackData& rec = gRecordedPerformances[1].tracksData[0];
  rec.midiDataHandle = {{1000, 0x90, 55, 0, 0}, {1000, 0xB0, 64, 0, 0}, {1000, 0x90, 60, 70, 0}};
  SetPerformanceIndexes(*piece_, 1000);
  EXPECT_EQ(rec.eventIndex, 0);
  TrackData& accompaniment = piece_->trackDataHandle[0];
  accompaniment.midiDataHandle = rec.midiDataHandle;
  ChaseTrack(accompaniment, 1000);
  EXPECT_EQ(accompaniment.eventIndex, 2);
  EXPECT_EQ(accompaniment.controllerValue[64], 0);
}

TEST_F(PerformanceSpanTest, ThePlayRoutineSkipsTheSpanWhenItReachesIt) {
  TrackData& solo = piece_->trackDataHandle[1];
  solo.eventIndex = 0;  // next event at 1000: inside the span
  SkipRecordedSpan(solo);
  EXPECT_EQ(solo.eventIndex, 3);
  SkipRecordedSpan(solo);  // at the end: nothing more to skip
  EXPECT_EQ(solo.eventIndex, 3);
}

TEST_F(PerformanceSpanTest, EachPerformanceTrackWithEventsLeftGetsAPacket) {
  SetPerformanceIndexes(*piece_, 1200);
  std::vector<PlayPacket> packets;
  AddPerformancePackets(packets);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].time, 1400);
  EXPECT_EQ(packets[0].message[0], 0x80);
  EXPECT_EQ(packets[0].track, &gRecordedPerformances[1].tracksData[0]);
  SetPerformanceIndexes(*piece_, 2500);  // past its last event
  packets.clear();
  AddPerformancePackets(packets);
  EXPECT_TRUE(packets.empty());
}

}  // namespace
