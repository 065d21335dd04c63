// The place search: automatic starts while stopped, jumps and resynchronisation while following,
// kvAutoStart, and the next-solo-note wait.
#include "FollowerFixture.h"

namespace {

struct IntervalCase {
  const char* name;
  int32_t interval;  // real ms between the two played chords (500 music ms apart)
  bool starts;
  Fixed tempo;
};

class AutoStartIntervalTest : public FollowerTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(AutoStartIntervalTest, TwoChordsThatFitOnePlaceStartThereAtThePlayedTempo) {
  const IntervalCase& c = GetParam();
  Options(1.0f, kFixedOne, 1, /*autoStart=*/1);
  Submit(Scale(12, 500, 60));
  const int32_t t0 = host.now;
  PlayAt(t0, 64);
  EXPECT_TRUE(Calls(1).empty());
  PlayAt(t0 + c.interval, 65);
  const std::vector<CallbackRecord> ones = Calls(1);
  if (!c.starts) {
    EXPECT_TRUE(ones.empty());
    return;
  }
  ASSERT_EQ(ones.size(), 1u);
  EXPECT_EQ(ones[0].a, 2500);
  EXPECT_EQ(ones[0].b, t0 + c.interval);
  EXPECT_EQ(ones[0].c, c.tempo);
  EXPECT_EQ(PlayAt(t0 + c.interval + 10, 66), -2);  // ignored until the host takes the start up

  // The host restarts with the reported tempo, clamped; the clock runs at once.
  Fixed tempo = ones[0].c;
  kvNormalizeRelativeTempo(&tempo);
  host.now = t0 + c.interval + 100;
  ASSERT_EQ(kvAutoStart(tempo, -1), 1);
  EXPECT_EQ(Engine().curTempo, tempo);
  host.now += 100;
  EXPECT_EQ(kvGetMusicTime(), 2500 + winFixMul(100, c.tempo) + winFixMul(100, tempo));
  EXPECT_EQ(kvAutoStart(tempo, -1), 0);  // nothing reported any more
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, AutoStartIntervalTest,
    ::testing::Values(IntervalCase{"OnTempo", 500, true, 65536}, IntervalCase{"Slower", 550, true, 59578},
                      IntervalCase{"Faster", 420, true, 78019},
                      IntervalCase{"TooFastForTheScore", 400, false, 0},  // 1.25: the score falls to 3
                      IntervalCase{"SixtyPercentFaster", 312, false, 0},  // ratio above 1.5
                      IntervalCase{"TooSlow", 700, false, 0}),
    [](const ::testing::TestParamInfo<IntervalCase>& info) { return info.param.name; });

TEST_F(FollowerTest, APlayedChordWithMoreNotesThanTheScoreChordNeverMatchesIt) {
  for (const bool doubled : {false, true}) {
    ResetKelvoLibForTesting();
    ASSERT_EQ(kvSignIn(&FakeHostCallback, 256, 1000), 1);
    host.calls.clear();
    Options(1.0f, kFixedOne, 1, 1);
    Submit(Scale(12, 500, 60));
    const int32_t t0 = host.now;
    PlayAt(t0, 64);
    if (doubled) PlayAt(t0 + 5, 64);  // the same key twice within the chord window
    PlayAt(t0 + 500, 65);
    EXPECT_EQ(Calls(1).size(), doubled ? 0u : 1u) << "doubled " << doubled;
  }
}

TEST_F(FollowerTest, EquallyGoodPlacesNeedFourChordsOfEvidence) {
  Options(1.0f, kFixedOne, 1, 1);
  std::vector<TestChord> chords;
  for (int i = 0; i < 8; ++i) chords.push_back({500 * i, {i % 2 == 0 ? 60 : 62}});
  Submit(chords);
  const int32_t t0 = host.now;
  for (int i = 0; i < 3; ++i) {
    PlayAt(t0 + 500 * i, i % 2 == 0 ? 60 : 62);
    EXPECT_TRUE(Calls(1).empty()) << "after " << i + 1 << " chords";
  }
  PlayAt(t0 + 1500, 62);
  ASSERT_EQ(Calls(1).size(), 1u);
  EXPECT_EQ(Calls(1)[0].a, 1500);  // the first of the places, nearest the stopped position 0
}

struct JumpCase {
  const char* name;
  uint8_t fewBeatsOnly;
  int32_t ahead;           // music ms the played passage is ahead of the follower
  int32_t code;            // callback that reports the new place; 0 none
  int32_t position;        // its music time
  int32_t interval = 500;  // real ms between the played chords (500 music ms apart)
};

class JumpTest : public FollowerTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, UnmatchedPassagesMoveTheFollower) {
  const JumpCase& c = GetParam();
  Options(1.0f, kFixedOne, 1, 0, c.fewBeatsOnly);
  Submit(Scale(40, 500, 40));
  Start();
  const int32_t t0 = host.now;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, 40 + i), 500 * i);
  host.calls.clear();
  // From the next beat on the soloist plays the chords `ahead` ms further on.
  bool reported = false;
  for (int i = 4; i < 12 && !reported; ++i) {
    const int pitch = 40 + i + c.ahead / 500;
    PlayAt(t0 + 2000 + c.interval * (i - 4), pitch);
    for (const CallbackRecord& r : host.calls) {
      if ((r.code == kKvAutomaticStart || r.code == kKvReferencePoint) && !reported) {
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.a, c.position);
        reported = true;
      }
    }
  }
  EXPECT_EQ(reported, c.code != 0);
  if (c.code == kKvReferencePoint) {
    // Resynchronised in place: following goes on from there.
    EXPECT_EQ(PlayAt(t0 + 3000, 48), 4000);
  }
}

INSTANTIATE_TEST_SUITE_P(Jumps, JumpTest,
                         ::testing::Values(JumpCase{"ResyncOneSecondAhead", 0, 1000, 3, 3500},
                                           JumpCase{"JumpTwoSecondsAhead", 0, 2000, 1, 5500},
                                           JumpCase{"JumpTenSecondsAhead", 0, 8000, 1, 11500},
                                           JumpCase{"FewBeatsOnlyNeverTenSeconds", 1, 8000, 0, 0},
                                           // 1.6 times the steady tempo: no candidate is kept.
                                           JumpCase{"TempoFarOffNeverJumps", 0, 2000, 0, 0, 312}),
                         [](const ::testing::TestParamInfo<JumpCase>& info) { return info.param.name; });

TEST_F(FollowerTest, ASectionStartFarBeyondTheWindowIsMatchedAndRestartsThere) {
  Options(1.0f, kFixedOne);
  // The chord at 12000 opens a section (more than a bar after the last accented chord).
  std::vector<TestChord> chords = Scale(8, 500, 40);
  chords.push_back({12000, {80}});
  chords.push_back({12500, {81}});
  Submit(chords);
  ASSERT_EQ(Engine().chords[8].flags, kelvo::kSectionStart);
  Start();
  const int32_t t0 = host.now;
  // The soloist plays the section to its end and the next section's first chord without the rest.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, 40 + i), 500 * i);
  host.calls.clear();
  EXPECT_EQ(PlayAt(t0 + 3700, 80), 12000);
  ASSERT_EQ(Calls(1).size(), 1u);
  EXPECT_EQ(Calls(1)[0].a, 12000);
  EXPECT_EQ(Calls(1)[0].b, t0 + 3700);
  EXPECT_TRUE(Calls(3).empty());  // the restart takes over from the match update
}

TEST_F(FollowerTest, WaitForNextSoloNoteHoldsAtTheNextChordButNotAfterTheLast) {
  Options();
  Submit(Scale(4, 500, 60));
  Start(700);
  EXPECT_EQ(kvWaitForNextSoloNote(0), 1000);
  host.now += 1000;
  EXPECT_EQ(kvGetMusicTime(), 999);
  EXPECT_EQ(kvGetDontGetToTime(), 1000);
  kvStopTracking();
  Start(1500);
  EXPECT_EQ(kvWaitForNextSoloNote(0), kKvNoTime);
  host.now += 1000;
  EXPECT_EQ(kvGetDontGetToTime(), -1);
  EXPECT_EQ(kvGetMusicTime(), 2500);
}

}  // namespace
