// Adaptive following, rule by rule: each case is a small performance that the classic follower gets
// wrong and that the rule gets right, run with the preference off and on.
#include "FollowerFixture.h"

namespace {

class AdaptiveTest : public FollowerTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool adaptive() const { return GetParam(); }
  void SetUp() override {
    FollowerTest::SetUp();
    ASSERT_EQ(kvSetAdaptiveFollowing(adaptive() ? 1 : 0), 1);
  }
  // The host's answer to callback 1, as Play and Follow gives it: the found tempo normalised by the
  // limits, then the automatic start.
  bool TakeUpAutomaticStart() {
    const std::vector<CallbackRecord> starts = Calls(1);
    if (starts.empty()) return false;
    Fixed tempo = starts.back().c;
    kvNormalizeRelativeTempo(&tempo);
    return kvAutoStart(tempo, -1) == 1;
  }
};

// A soloist at 0.4 of the written tempo (a note every 1250 ms against 500), starting from rest with
// Start Automatically on: the classic place search never takes a tempo that far off; Adaptive
// following starts at the played tempo and follows.
TEST_P(AdaptiveTest, ASoloistAtFourTenthsOfTheWrittenTempoStartsAndIsFollowed) {
  Options(1.0f, 0, 1, /*autoStart=*/1);
  Submit(Scale(30, 500, 40));
  int32_t t = 20000;
  int note = 0;
  for (; note < 4 && Calls(1).empty(); ++note, t += 1250) PlayAt(t, 40 + note);
  ASSERT_EQ(TakeUpAutomaticStart(), adaptive());
  if (!adaptive()) return;
  for (; note < 12; ++note, t += 1250) {
    host.now = t - 1;
    EXPECT_NEAR(kvGetMusicTime(), 500 * note, 60) << "before note " << note;
    EXPECT_EQ(PlayAt(t, 40 + note), 500 * note);
  }
  EXPECT_NEAR(Engine().curTempo, kFixedOne * 2 / 5, kFixedOne / 20);
  kvStopTracking();
  // Stopped, the limits go round the piece tempo again.
  Fixed fast = 2 * kFixedOne;
  kvNormalizeRelativeTempo(&fast);
  EXPECT_EQ(fast, 3 * kFixedOne / 2);
}

// A three-note figure repeated (60 62 64 from 0, every 500 ms); the soloist plays the first figure
// on time and then slows down, playing the 60 at 1500 900 ms late. The classic window reaches back
// only a quarter of the elapsed time, so the late note falls behind it and matches the 60 ahead at
// 3000; Adaptive following holds the position at the unplayed chord and keeps the window open back
// to the last match, so the late note is the chord at 1500 and the follower is put on it.
TEST_P(AdaptiveTest, ALateNoteAfterASlowdownMatchesTheChordItIs) {
  Options();
  std::vector<TestChord> chords;
  for (int i = 0; i < 24; ++i) chords.push_back({500 * i, {60 + 2 * (i % 3)}});
  Submit(chords);
  Start(0);
  const int32_t t0 = host.now;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, 60 + 2 * i), 500 * i);
  EXPECT_EQ(PlayAt(t0 + 2400, 60), adaptive() ? 1500 : 3000);
  if (adaptive()) {
    EXPECT_EQ(kvGetMusicTime(), 1500);
  }
}

// The soloist holds the chord at 1500 for two seconds before the final chord at 2000. The classic
// follower runs on past the final chord; the soft hold keeps the position at that chord (with its
// margin) until the hold gives way a second later, and goes on from there at the tempo.
TEST_P(AdaptiveTest, AHeldChordBeforeTheFinalOneHoldsTheAccompanimentForASecond) {
  Options();
  Submit(Scale(5, 500, 60));
  Start(0);
  const int32_t t0 = host.now;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, 60 + i), 500 * i);
  const int32_t hold = 2000 + kelvo::kSoftHoldMargin;
  host.now = t0 + 2800;
  EXPECT_EQ(kvGetMusicTime(), adaptive() ? hold : 2800);
  // The accompaniment beyond the hold is due only when it gives way, a second after the position
  // reached it (at t0 + hold).
  EXPECT_EQ(kvGetTimeToNextOutput(2400),
            adaptive() ? hold + kelvo::kSoftHoldGiveWay + (2400 - hold) - 2800 : 0);
  host.now = t0 + 3250;
  EXPECT_EQ(kvGetMusicTime(), adaptive() ? 3250 - kelvo::kSoftHoldGiveWay : 3250);
  // Played late, the final chord still matches and puts the follower on it; the classic follower
  // is past the solo part by then and only reports the note.
  EXPECT_EQ(PlayAt(t0 + 3250, 64), adaptive() ? 2000 : -2);
  if (adaptive()) {
    EXPECT_EQ(kvGetMusicTime(), 2000);
  }
}

// The soloist plays on with two notes that match nothing where the chord at 1000 is due: the soft
// hold lets the position go at once, where it would otherwise keep it at that chord for a second.
TEST_P(AdaptiveTest, TheSoftHoldLetsGoWhenTheSoloistPlaysOnWithNotesThatMatchNothing) {
  Options();
  Submit(Scale(8, 500, 60));
  Start(0);
  const int32_t t0 = host.now;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, 60 + i), 500 * i);
  const int32_t hold = 1000 + kelvo::kSoftHoldMargin;
  EXPECT_EQ(PlayAt(t0 + 1000, 90), -1);
  host.now = t0 + 1200;
  EXPECT_EQ(kvGetMusicTime(), adaptive() ? hold : 1200);
  EXPECT_EQ(PlayAt(t0 + 1250, 91), -1);
  host.now = t0 + 1400;
  EXPECT_EQ(kvGetMusicTime(), 1400);
}

// A passage (60 ... 69 every 500 ms, then other notes) comes back 10 s later with its last note
// changed (72 for 69). The soloist plays the first time with the repeat's last note: one unmatched
// note that the repeat explains, with the six chords before it. The classic place search jumps to
// the repeat at once; Adaptive following waits for more unmatched notes, and the soloist's next
// notes go on where they are.
TEST_P(AdaptiveTest, OneWrongNoteOnALiteralRepeatDoesNotJumpToTheRepeat) {
  Options(1.0f, kFixedOne);
  const int first[] = {60, 62, 64, 65, 67, 69};
  std::vector<TestChord> chords;
  for (int i = 0; i < 6; ++i) chords.push_back({500 * i, {first[i]}});
  for (int i = 6; i < 20; ++i) chords.push_back({500 * i, {40 + i}});
  for (int i = 0; i < 6; ++i) chords.push_back({10000 + 500 * i, {i == 5 ? 72 : first[i]}});
  Submit(chords);
  Start(0);
  const int32_t t0 = host.now;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, first[i]), 500 * i);
  EXPECT_EQ(PlayAt(t0 + 2500, 72), -1);
  EXPECT_EQ(Calls(1).size(), adaptive() ? 0u : 1u);
  if (!adaptive()) return;
  for (int i = 6; i < 10; ++i) EXPECT_EQ(PlayAt(t0 + 500 * i, 40 + i), 500 * i);
}

// From rest, the soloist plays the opening three-note chord with one note missing. The classic place
// search drops that place when the next chord begins (the played chord had fewer notes than the
// written one) and finds it again only a chord later; Adaptive following keeps it and starts at the
// second chord.
TEST_P(AdaptiveTest, AChordPlayedWithANoteMissingStillCountsForTheStart) {
  Options(1.0f, 0, 1, /*autoStart=*/1);
  std::vector<TestChord> chords = {{0, {60, 64, 67}}};
  for (int i = 1; i < 12; ++i) chords.push_back({500 * i, {60 + 2 * i}});
  Submit(chords);
  const int32_t t = 20000;
  PlayAt(t, 60);
  PlayAt(t + 10, 64);
  PlayAt(t + 500, 62);
  ASSERT_EQ(Calls(1).size(), adaptive() ? 1u : 0u);
  if (adaptive()) {
    EXPECT_EQ(Calls(1)[0].a, 500);
    return;
  }
  PlayAt(t + 1000, 64);
  ASSERT_EQ(Calls(1).size(), 1u);
  EXPECT_EQ(Calls(1)[0].a, 1000);
}

INSTANTIATE_TEST_SUITE_P(Preference, AdaptiveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AdaptiveOn" : "AdaptiveOff";
                         });

}  // namespace
