// Sign-in, options, score submission: chords, parts, keyboard range, metrical classes, beat list.
#include "FollowerFixture.h"

namespace {

TEST_F(FollowerTest, SignInTwiceFailsAndWindowsComeFromTheUnit) {
  EXPECT_EQ(kvSignIn(&FakeHostCallback, 256, 1000), 0);
  const kelvo::TimeWindows& w = Engine().windows;
  EXPECT_EQ(w.chordGrouping, 50);
  EXPECT_EQ(w.noteNearby, 300);
  EXPECT_EQ(w.firstWindow, 550);
  EXPECT_EQ(w.windowMinimum, 100);
  EXPECT_EQ(w.windowMaximum, 1000);
  EXPECT_EQ(w.jumpSearchRadius, 3000);
  EXPECT_EQ(w.resyncRadius, 1500);
  EXPECT_EQ(w.spanScoringStep, 250);
  EXPECT_EQ(Engine().lowestTempo, 42598);
  EXPECT_EQ(Engine().highestTempo, 98304);
}

TEST(FollowerSignIn, RefusesBadArguments) {
  ResetKelvoLibForTesting();
  EXPECT_EQ(kvSignIn(&FakeHostCallback, 256, 0), 0);
  EXPECT_EQ(kvSignIn(&FakeHostCallback, 0, 1000), 0);
  FakeHost host;
  gFakeHost = &host;
  EXPECT_EQ(kvSignIn(&FakeHostCallback, 1, 1), 1);
  ResetKelvoLibForTesting();
  gFakeHost = nullptr;
}

TEST_F(FollowerTest, OptionsAndSubmissionAreRefusedWhileTracking) {
  Options(0.5f);
  Submit(Scale(4, 500, 60));
  Start();
  EXPECT_EQ(kvSetTrackingOptions(1.0f, 2.0f, 0.1f, 3.0f, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(Engine().sensitivity, 32768);
  EXPECT_EQ(Engine().highestTempo, 98304);
  EXPECT_EQ(kvSignOut(), 0);
  const std::vector<KvScoreEvent> e = Events(Scale(2, 500, 70));
  EXPECT_EQ(kvSubmitScore(e.data(), 2, nullptr, 0, nullptr, 0, 0, 0, 127), 0);
  EXPECT_EQ(Engine().chords.size(), 4u);
  const int32_t times[1] = {500};
  EXPECT_EQ(kvSetWaitForPoints(times, 1), 0);
  kvStopTracking();
  EXPECT_EQ(kvSetWaitForPoints(times, 1), 1);
}

TEST_F(FollowerTest, NoSoloEventsMeansNoChordsNoBeatsAndNoStart) {
  const std::vector<uint32_t> beats = BeatGrid(8, 500, 4);
  ASSERT_EQ(kvSubmitScore(nullptr, 0, nullptr, 0, beats.data(), 8, 0, 0, 127), 1);
  EXPECT_EQ(kvIsTrackingSoloist(0), 0);
  EXPECT_TRUE(Engine().beats.empty());
  EXPECT_EQ(kvStartTracking(0, -1, kFixedOne), 0);
  // A score whose only notes are velocity-0 note-ons is no score either.
  const KvScoreEvent silent[2] = {{0, 0x90, 60, 0}, {500, 0x80, 60, 64}};
  ASSERT_EQ(kvSubmitScore(silent, 2, nullptr, 0, beats.data(), 8, 0, 0, 127), 1);
  EXPECT_EQ(kvIsTrackingSoloist(0), 0);
  EXPECT_EQ(kvStartTracking(0, -1, kFixedOne), 0);
}

TEST_F(FollowerTest, ChordsMergeBothPartsFirstPartFirstWithinTheKeyboardRange) {
  const std::vector<KvScoreEvent> upper = {{0, 0x90, 72, 80}, {500, 0x91, 74, 80}, {800, 0x90, 30, 80}};
  const std::vector<KvScoreEvent> lower = {{0, 0x90, 48, 70}, {500, 0x90, 50, 0}, {600, 0x90, 52, 70}};
  const std::vector<uint32_t> beats = BeatGrid(4, 500, 4);
  ASSERT_EQ(kvSubmitScore(upper.data(), 3, lower.data(), 3, beats.data(), 4, 0, 36, 96), 1);
  const auto& chords = Engine().chords;
  const auto& notes = Engine().notes;
  ASSERT_EQ(chords.size(),
            3u);  // 0: 72+48, 500: 74 (the velocity-0 note is none), 600: 52; 30 is out of range
  EXPECT_EQ(chords[0].time, 0);
  EXPECT_EQ(chords[0].noteCount, 2);
  EXPECT_EQ(notes[0].pitch, 72);
  EXPECT_EQ(notes[0].part, 0);
  EXPECT_EQ(notes[1].pitch, 48);
  EXPECT_EQ(notes[1].part, 1);
  EXPECT_EQ(chords[1].noteCount, 1);
  EXPECT_EQ(chords[2].time, 600);
  EXPECT_EQ(Engine().partCount, 2);
  EXPECT_EQ(Engine().middlePitch[0], 73);
  EXPECT_EQ(Engine().middlePitch[1], 50);
  // The pitch index lists each pitch's chords in ascending order.
  EXPECT_EQ(Engine().pitchCount[72], 1);
  EXPECT_EQ(Engine().pitchChords[Engine().pitchStart[52]], 2);
}

TEST_F(FollowerTest, TranspositionWrapsAndOneEmptyPartGetsTheDefaultMiddle) {
  const std::vector<KvScoreEvent> upper = {{0, 0x90, 60, 80}, {500, 0x90, 70, 80}};
  const std::vector<uint32_t> beats = BeatGrid(4, 500, 4);
  ASSERT_EQ(kvSubmitScore(upper.data(), 2, nullptr, 0, beats.data(), 4, -2, 0, 127), 1);
  EXPECT_EQ(Engine().notes[0].pitch, 58);
  EXPECT_EQ(Engine().partCount, 1);
  EXPECT_EQ(Engine().middlePitch[0], 63);
  EXPECT_EQ(Engine().middlePitch[1], 50);
}

struct ClassCase {
  const char* name;
  int32_t beatMs;
  int perBar;
  std::vector<int32_t> chordTimes;
  std::vector<uint8_t> flags;
};

class ChordClassTest : public FollowerTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ChordClassTest, ClassifiesAgainstTheBeatWords) {
  const ClassCase& c = GetParam();
  std::vector<TestChord> chords;
  for (size_t i = 0; i < c.chordTimes.size(); ++i)
    chords.push_back({c.chordTimes[i], {60 + static_cast<int>(i)}});
  Submit(chords, {}, BeatGrid(64, c.beatMs, c.perBar));
  ASSERT_EQ(Engine().chords.size(), c.flags.size());
  for (size_t i = 0; i < c.flags.size(); ++i)
    EXPECT_EQ(Engine().chords[i].flags, c.flags[i]) << "chord " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ChordClassTest,
    ::testing::Values(
        // The first chord opens a section; then beats 1-4 of a 4/4 bar.
        ClassCase{"FourFour", 500, 4, {0, 2000, 2500, 3000, 3500}, {12, 31, 20, 21, 22}},
        ClassCase{"SixFourBeatSix", 500, 6, {0, 2500}, {12, 22}},
        // Bar 7 after an accented chord in bar 5 is a new section; bar 6 is not.
        ClassCase{"GapOfMoreThanABar", 500, 4, {8000, 12000}, {12, 12}},
        ClassCase{"NoGap", 500, 4, {8000, 10000}, {12, 31}},
        // Between beats: two beats after the last accent is a beat point, next to it nothing.
        ClassCase{"OffBeat", 500, 4, {0, 600, 1100, 1200}, {12, 0, 21, 0}},
        // A late downbeat chord after a bar without one still marks the downbeat.
        ClassCase{"LateDownbeat", 500, 4, {0, 2500, 4100}, {12, 20, 31}},
        // Slow beats: a chord in the middle of a beat is a half-beat point, one right after is not.
        ClassCase{"HalfBeat", 1200, 4, {0, 1200, 1800, 1830}, {12, 20, 20, 0}},
        ClassCase{"HalfBeatTooFar", 1200, 4, {0, 1200, 1850}, {12, 20, 0}},
        ClassCase{"FastBeatsNoHalfBeat", 1000, 4, {0, 1000, 1500}, {12, 20, 0}}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

TEST_F(FollowerTest, BeatListKeepsBeatsNearSoloChords) {
  Submit({{0, {60}}, {1000, {62}}, {3400, {64}}}, {}, BeatGrid(10, 500, 4));
  EXPECT_EQ(Engine().beats, (std::vector<int32_t>{0, 1000, 3500}));
  EXPECT_EQ(kvGetPreviousSoloTime(3200), 1000);
  EXPECT_EQ(kvGetPreviousSoloTime(3450), 3400);
  // A chord or a beat exactly at the time counts as before it.
  EXPECT_EQ(kvGetPreviousSoloTime(3400), 3400);
  EXPECT_EQ(kvGetPreviousSoloTime(3500), 3500);
  EXPECT_EQ(kvGetPreviousSoloTime(0), 0);
  Submit({{600, {60}}}, {}, BeatGrid(2, 500, 4));
  EXPECT_EQ(kvGetPreviousSoloTime(100), -1);
  EXPECT_EQ(kvGetPreviousSoloTime(550), 500);
}

}  // namespace
