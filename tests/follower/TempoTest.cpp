// The performance model: music time and output timing, holds at wait-for points, tempo smoothing
// and limits, manual tempo, and the exported tempo curve of a performance.
#include "FollowerFixture.h"

namespace {

TEST_F(FollowerTest, MusicTimeRunsAtTheTempoFromTheFirstOutputRequest) {
  Options();
  Submit(Scale(20, 500, 50));
  ASSERT_EQ(kvStartTracking(0, -1, 78643), 1);  // 1.2
  host.now += 700;                              // the clock starts with the first request
  EXPECT_EQ(kvGetTimeToNextOutput(600), 500);
  host.now += 1000;
  EXPECT_EQ(kvGetMusicTime(), 1200);
  EXPECT_EQ(kvGetTimeToNextOutput(1200), 0);
  EXPECT_EQ(kvGetTimeToNextOutput(2400), 1000);
  kvStopTracking();
  EXPECT_EQ(kvGetTimeToNextOutput(2400), -1);
  EXPECT_EQ(kvGetMusicTime(), 1200);
}

struct WaitPointCase {
  const char* name;
  int32_t point;
  int32_t musicAfter5s;  // started at 9000
  size_t pointsKept;
};

class WaitForPointTest : public FollowerTest, public ::testing::WithParamInterface<WaitPointCase> {};

TEST_P(WaitForPointTest, HoldsOnlyAtAPointOnASoloChord) {
  const WaitPointCase& c = GetParam();
  Options();
  std::vector<TestChord> chords = Scale(21, 500, 40);  // 0 ... 10000
  chords.push_back({13000, {90}});
  Submit(chords);
  const int32_t points[1] = {c.point};
  ASSERT_EQ(kvSetWaitForPoints(points, 1), 1);
  Start(9000);
  EXPECT_EQ(Engine().waitForPoints.size(), c.pointsKept);
  const int32_t t0 = host.now;
  host.now = t0 + 5000;
  EXPECT_EQ(kvGetMusicTime(), c.musicAfter5s);
  if (c.musicAfter5s == 9999) {
    EXPECT_EQ(kvGetTimeToNextOutput(10000), -1);
    EXPECT_EQ(kvGetTimeToNextOutput(9800), 0);
    EXPECT_EQ(kvGetDontGetToTime(), 10000);
    EXPECT_EQ(PlayAt(t0 + 5000, 60), 10000);  // the chord at the point releases the hold
    EXPECT_EQ(kvGetTimeToNextOutput(10000), 0);
    EXPECT_EQ(kvGetDontGetToTime(), -1);
    host.now = t0 + 5200;
    EXPECT_EQ(kvGetMusicTime(), 10200);
  }
}

INSTANTIATE_TEST_SUITE_P(WaitPoints, WaitForPointTest,
                         ::testing::Values(WaitPointCase{"OnAChord", 10000, 9999, 1},
                                           WaitPointCase{"NearButNotOnAChord", 10100, 14000, 1},
                                           WaitPointCase{"Orphan", 11500, 14000, 0}),
                         [](const ::testing::TestParamInfo<WaitPointCase>& info) { return info.param.name; });

TEST_F(FollowerTest, WaitForFirstNoteHoldsAtTheFirstChordFromTheStart) {
  Options(1.0f, 0, 1, 0, 0, 0, 0.65f, 1.5f, /*waitFirst=*/1);
  Submit(Scale(8, 500, 60));
  Start(700);
  const int32_t t0 = host.now;
  host.now = t0 + 2000;
  EXPECT_EQ(kvGetMusicTime(), 999);
  EXPECT_EQ(PlayAt(t0 + 2000, 62), 1000);
  host.now = t0 + 2100;
  EXPECT_EQ(kvGetMusicTime(), 1100);
}

struct TempoCase {
  const char* name;
  float sensitivity;
  float minimum;
  int targetIndex;  // chord played after the first one (its class sets the weight)
  int32_t delay;
  Fixed tempo;
};

class TempoUpdateTest : public FollowerTest, public ::testing::WithParamInterface<TempoCase> {};

TEST_P(TempoUpdateTest, SmoothsTheMeasuredTempoByWeightAndSensitivityWithinTheLimits) {
  const TempoCase& c = GetParam();
  Options(c.sensitivity, 0, 1, 0, 0, 0, c.minimum);
  Submit(Scale(9, 500, 60));  // classes 12, 20, 21, 22, 31, ...
  Start();
  const int32_t t0 = host.now;
  ASSERT_EQ(PlayAt(t0, 60), 0);
  ASSERT_EQ(PlayAt(t0 + c.delay, 60 + c.targetIndex), 500 * c.targetIndex);
  EXPECT_EQ(Engine().curTempo, c.tempo);
  EXPECT_EQ(Calls(3).back().c, c.tempo);
}

INSTANTIATE_TEST_SUITE_P(
    Tempo, TempoUpdateTest,
    ::testing::Values(
        // A downbeat (weight 4) takes the measured tempo 2000/1600 = 1.25, or half of the change.
        TempoCase{"DownbeatFull", 1.0f, 0.65f, 4, 1600, 81920},
        TempoCase{"DownbeatHalf", 0.5f, 0.65f, 4, 1600, 73728},
        TempoCase{"NoSensitivity", 0.0f, 0.65f, 4, 1600, 65536},
        TempoCase{"ClampedHigh", 1.0f, 0.65f, 4, 1000, 98304},
        TempoCase{"Slower", 1.0f, 0.65f, 4, 2500, 52429}, TempoCase{"ClampedLow", 1.0f, 0.9f, 4, 2500, 58982},
        // Weight 1 moves a quarter of the way, weight 3 three quarters.
        TempoCase{"WeightOne", 1.0f, 0.65f, 1, 400, 69632},
        TempoCase{"WeightThree", 1.0f, 0.65f, 3, 1200, 77824}),
    [](const ::testing::TestParamInfo<TempoCase>& info) { return info.param.name; });

TEST_F(FollowerTest, ManualTempoRescalesTheLimitsWhileStoppedAndReanchorsWhileTracking) {
  Options();
  Submit(Scale(8, 500, 60));
  kvManuallyChangeTempo(131072);
  EXPECT_EQ(Engine().lowestTempo, 85197);
  EXPECT_EQ(Engine().highestTempo, 196608);
  Fixed tempo = 50000;
  EXPECT_EQ(kvNormalizeRelativeTempo(&tempo), 1);
  EXPECT_EQ(tempo, 85197);
  tempo = 100000;
  EXPECT_EQ(kvNormalizeRelativeTempo(&tempo), 0);

  Start(0, 131072);
  const int32_t t0 = host.now;
  host.now = t0 + 500;
  host.calls.clear();
  kvManuallyChangeTempo(0);  // only moves the reference point
  EXPECT_TRUE(Calls(3).empty());
  EXPECT_EQ(Engine().refMusicTime, 1000);
  EXPECT_EQ(Engine().refRealTime, t0 + 500);
  kvManuallyChangeTempo(300000);
  ASSERT_EQ(Calls(3).size(), 1u);
  EXPECT_EQ(Calls(3)[0].c, 196608);
  kvStopTracking();
  EXPECT_EQ(Engine().curTempo, 131072);  // the tempo the run started with
}

TEST_F(FollowerTest, PerformanceTemposDescribeTheLastRun) {
  Options();
  Submit(Scale(30, 500, 40));
  Start(5000);
  const int32_t t0 = host.now;
  ASSERT_EQ(PlayAt(t0 + 500, 51), 5500);
  ASSERT_EQ(PlayAt(t0 + 900, 52), 6000);  // a downbeat 400 ms after: tempo 1.25
  host.now = t0 + 1100;
  int32_t count = -1;
  EXPECT_TRUE(kvGetPerformanceTempos(&count).empty());  // not while tracking
  kvStopTracking();
  std::vector<KvTempoPair> pairs = kvGetPerformanceTempos(&count);
  ASSERT_EQ(count, 5);
  const std::vector<std::pair<int32_t, Fixed>> expected = {
      {0, 65536}, {5000, 65536}, {5500, 81920}, {6000, 81920}, {6250, 65536}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pairs[i].musicTime, expected[i].first) << i;
    EXPECT_EQ(pairs[i].tempo, expected[i].second) << i;
  }
  kvGetRidOfHandle(&pairs);
  EXPECT_TRUE(pairs.empty());

  EXPECT_EQ(kvRealTimeToMusicTime(t0 - 100), 5000);
  EXPECT_EQ(kvRealTimeToMusicTime(t0 + 700), 5750);
  EXPECT_EQ(kvRealTimeToMusicTime(t0 + 1300), 6450);  // past the last point at the last tempo
  EXPECT_EQ(kvGetOnePerformanceTempo(5000, 5400), 65536);
  EXPECT_EQ(kvGetOnePerformanceTempo(5600, 6100), 81920);
  EXPECT_EQ(kvGetOnePerformanceTempo(5000, 6000), 72818);  // 1000 music ms in 900 real ms
  EXPECT_EQ(kvGetOnePerformanceTempo(5000, 6300), 65536);  // beyond the last point: the current tempo
}

}  // namespace
