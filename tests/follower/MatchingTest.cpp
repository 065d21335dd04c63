// Note matching: windows and their centres, chord grouping, unmatched counts, learn mode, the special
// signal, and the parts reported with each note.
#include "FollowerFixture.h"

namespace {

// Filler chords of pitch 40 every 100 ms, so the expected position always has a solo chord near it,
// with the first chord also holding 50 and a target chord holding 60.
std::vector<TestChord> FillerWithTarget(int32_t targetTime) {
  std::vector<TestChord> chords;
  for (int32_t t = 0; t <= 8000; t += 100) {
    TestChord c{t, {40}};
    if (t == 0) c.pitches.push_back(50);
    if (t == targetTime) c.pitches.push_back(60);
    chords.push_back(c);
  }
  return chords;
}

struct WindowCase {
  const char* name;
  int32_t afterFirstMatch;  // real ms since matching the chord at 0; -1: no match yet
  int32_t startAt;          // music time tracking starts at
  int32_t target;           // time of the chord holding the played pitch
  int32_t matched;          // expected matched chord time, -1 none
};

class WindowTest : public FollowerTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowTest, SearchesHalfAWidthBehindAndAFullWidthAhead) {
  const WindowCase& c = GetParam();
  Options();
  Submit(FillerWithTarget(c.target));
  Start(c.startAt);
  const int32_t t0 = host.now;
  if (c.afterFirstMatch >= 0) {
    ASSERT_EQ(PlayAt(t0, 50), 0);
  }
  EXPECT_EQ(PlayAt(t0 + std::max(0, c.afterFirstMatch), 60), c.matched);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowTest,
    ::testing::Values(
        // Before any match: 550 ms wide, 275 behind and 550 ahead of the expected time.
        WindowCase{"FirstBehindEdge", -1, 3275, 3000, 3000}, WindowCase{"FirstBehindOut", -1, 3276, 3000, -1},
        WindowCase{"FirstAheadEdge", -1, 2450, 3000, 3000}, WindowCase{"FirstAheadOut", -1, 2449, 3000, -1},
        // After a match the width is the elapsed time at the current tempo, within 100 ... 1000 ms.
        WindowCase{"ElapsedAheadEdge", 800, 0, 1600, 1600}, WindowCase{"ElapsedAheadOut", 800, 0, 1700, -1},
        WindowCase{"ElapsedBehindEdge", 800, 0, 400, 400}, WindowCase{"ElapsedBehindOut", 800, 0, 300, -1},
        WindowCase{"WidestAheadEdge", 2000, 0, 3000, 3000}, WindowCase{"WidestAheadOut", 2000, 0, 3100, -1},
        WindowCase{"NarrowestAhead", 60, 0, 100, 100}, WindowCase{"NarrowestAheadOut", 60, 0, 200, -1}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

struct GroupingCase {
  int32_t delay;
  int pitch;
  int32_t matched;
};

class GroupingTest : public FollowerTest, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(GroupingTest, NotesWithin50MsOfAMatchOnlyTryChordsNearIt) {
  const GroupingCase& c = GetParam();
  Options();
  Submit({{0, {40}}, {1000, {60, 64}}, {1040, {62}}, {1200, {65}}, {1500, {67}}});
  Start(1000);
  const int32_t t0 = host.now;
  ASSERT_EQ(PlayAt(t0, 60), 1000);
  EXPECT_EQ(PlayAt(t0 + c.delay, c.pitch), c.matched);
}

INSTANTIATE_TEST_SUITE_P(Grouping, GroupingTest,
                         ::testing::Values(GroupingCase{30, 64, 1000}, GroupingCase{30, 62, 1040},
                                           GroupingCase{30, 65, -1},  // 200 ms away: not tried
                                           GroupingCase{49, 65, -1}, GroupingCase{60, 62, 1040}));

TEST_F(FollowerTest, WrongNotesRaiseTheUnmatchedCountAndMatchesLowerIt) {
  Options();
  Submit(Scale(8, 500, 60));
  Start();
  const int32_t t0 = host.now;
  ASSERT_EQ(PlayAt(t0, 60), 0);
  const std::vector<std::pair<int, int32_t>> steps = {{90, 1}, {91, 2}, {61, 1}, {62, 0}, {63, 0}};
  int32_t t = t0 + 500;
  for (const auto& [pitch, count] : steps) {
    PlayAt(t, pitch);
    EXPECT_EQ(Engine().unmatchedCount, count) << "after pitch " << pitch;
    if (pitch < 90) t += 500;
  }
}

struct LearnCase {
  int32_t delay;
  bool complete;
  int32_t holdAfter;
};

class LearnChordTest : public FollowerTest, public ::testing::WithParamInterface<LearnCase> {};

TEST_P(LearnChordTest, ADyadCountsOnlyWhenBothNotesComeTogether) {
  const LearnCase& c = GetParam();
  Options(1.0f, 0, 1, 0, 0, /*learn=*/1);
  Submit({{0, {60, 64}}, {500, {62}}, {1000, {65}}});
  Start();
  const int32_t t0 = host.now;
  EXPECT_EQ(kvGetTimeToNextOutput(0), -1);  // held at the first unplayed chord
  PlayAt(t0, 60);
  PlayAt(t0 + c.delay, 64);
  PlayAt(t0 + 3 * c.delay, 60);  // a second try after the reset does not complete it either
  EXPECT_EQ(Engine().chords[0].complete != 0, c.complete);
  host.now = t0 + 5000;
  EXPECT_EQ(kvGetDontGetToTime(), c.holdAfter);
  EXPECT_EQ(kvGetMusicTime(), std::max(0, c.holdAfter - 1));
}

INSTANTIATE_TEST_SUITE_P(Learn, LearnChordTest,
                         ::testing::Values(LearnCase{40, true, 500}, LearnCase{90, true, 500},
                                           LearnCase{150, false, 0}));

// The fault: a chord listing E4 in both staves waited for a second E4 that one keyboard cannot
// play, so Learn mode stopped there for good.
TEST_F(FollowerTest, LearnCompletesAChordThatListsAPitchInBothStaves) {
  Options(1.0f, 0, 1, 0, 0, /*learn=*/1);
  Submit({{0, {64, 72}}, {500, {74}}}, {{0, {48, 64}}, {500, {50}}});
  Start();
  const int32_t t0 = host.now;
  PlayAt(t0, 72);
  PlayAt(t0 + 10, 64);
  PlayAt(t0 + 20, 48);
  EXPECT_NE(Engine().chords[0].complete, 0);
  host.now = t0 + 5000;
  EXPECT_EQ(kvGetDontGetToTime(), 500);
  EXPECT_EQ(PlayAt(t0 + 5000, 74), 500);
  PlayAt(t0 + 5010, 50);
  EXPECT_NE(Engine().chords[1].complete, 0);
}

struct SignalCase {
  const char* name;
  int16_t signal;  // note or 256 + controller
  int32_t point;
  bool released;
};

class SpecialSignalTest : public FollowerTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SpecialSignalTest, TheSignalReleasesOnlyAtItsPoint) {
  const SignalCase& c = GetParam();
  Options();
  kvSetSpecialSignal(c.signal);
  Submit(Scale(12, 500, 60));
  const int32_t points[1] = {c.point};
  ASSERT_EQ(kvSetSpecialSignalPoints(points, 1), 1);
  Start();
  const int32_t t0 = host.now;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, 60 + i), 500 * i);
  // The chord at the point waits for the signal.
  EXPECT_EQ(PlayAt(t0 + 2000, 64), c.point == 2000 ? -1 : 2000);
  host.now = t0 + 2100;
  EXPECT_EQ(kvGetMusicTime(), c.point == 2000 ? 1999 : 2100);
  const size_t before = Calls(3).size();
  if (c.signal >= 256)
    Send(0xB0, static_cast<uint8_t>(c.signal - 256), 127);
  else
    NoteOn(c.signal);
  const std::vector<CallbackRecord> threes = Calls(3);
  if (c.released) {
    ASSERT_EQ(threes.size(), before + 1);
    EXPECT_EQ(threes.back().a, 2000);
    EXPECT_EQ(threes.back().b, t0 + 2100);
    EXPECT_EQ(Engine().specialSignalCursor, 1);
    host.now = t0 + 2200;
    EXPECT_EQ(kvGetMusicTime(), 2100);
    EXPECT_EQ(PlayAt(t0 + 2200, 64), 2000);
    EXPECT_EQ(PlayAt(t0 + 2700, 65), 2500);
  } else {
    EXPECT_EQ(threes.size(), before);
    EXPECT_EQ(Engine().specialSignalCursor, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SpecialSignalTest,
                         ::testing::Values(SignalCase{"NoteAtPoint", 30, 2000, true},
                                           SignalCase{"ControllerAtPoint", 256 + 64, 2000, true},
                                           SignalCase{"NoteAwayFromPoint", 30, 5000, false},
                                           SignalCase{"ControllerAwayFromPoint", 256 + 64, 5000, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

TEST_F(FollowerTest, NoteOffsCarryTheirNoteOnsPartAndUnmatchedNotesTheNearestPart) {
  Options();
  Submit({{0, {72}}, {500, {74}}}, {{0, {48}}, {500, {50}}});
  Start();
  const int32_t t0 = host.now;
  struct Step {
    int32_t at;
    uint8_t status;
    int pitch;
    int32_t part;
  };
  const std::vector<Step> steps = {
      {t0, 0x90, 72, 1},       {t0 + 5, 0x80, 72, 1},   {t0 + 10, 0x90, 48, 2},
      {t0 + 20, 0x80, 48, 2},  {t0 + 500, 0x90, 53, 2},  // unmatched, nearest to the lower part's 50
      {t0 + 520, 0x80, 53, 2}, {t0 + 540, 0x90, 70, 1}, {t0 + 560, 0x80, 70, 1},
  };
  for (const Step& s : steps) {
    host.now = s.at;
    host.calls.clear();
    Send(s.status, static_cast<uint8_t>(s.pitch), s.status == 0x90 ? 64 : 0);
    const std::vector<CallbackRecord> fives = Calls(5);
    ASSERT_EQ(fives.size(), 1u) << "pitch " << s.pitch;
    EXPECT_EQ(fives[0].a, s.at);
    EXPECT_EQ(fives[0].b, s.status | s.pitch << 8 | (s.status == 0x90 ? 64 : 0) << 16);
    EXPECT_EQ(fives[0].c, s.part) << "pitch " << s.pitch << " status " << int{s.status};
  }
}

TEST_F(FollowerTest, MatchesReportVolumeAndPosition) {
  Options();
  Submit({{0, {60}, 100}, {500, {62}, 100}});
  Start();
  const int32_t t0 = host.now;
  host.calls.clear();
  host.now = t0;
  NoteOn(60, 50);
  const std::vector<CallbackRecord> twos = Calls(2), threes = Calls(3), fours = Calls(4);
  ASSERT_EQ(twos.size(), 1u);
  EXPECT_EQ(twos[0].a, (3 * 65536 + 32768) >> 2);  // a quarter of the way to 50/100
  ASSERT_EQ(threes.size(), 1u);
  EXPECT_EQ(threes[0].a, 0);
  EXPECT_EQ(threes[0].b, t0);
  EXPECT_EQ(threes[0].c, kFixedOne);
  ASSERT_EQ(fours.size(), 1u);
  EXPECT_EQ(fours[0].b, 0);
  EXPECT_EQ(fours[0].c, 0x90 | 60 << 8 | 50 << 16);
}

}  // namespace

namespace {

TEST_F(FollowerTest, WhileStoppedInputCentresOnTheHostPosition) {
  for (const uint8_t autoStart : {uint8_t{0}, uint8_t{1}}) {
    Options(1.0f, kFixedOne, 1, autoStart);
    Submit(Scale(8, 500, 60));
    host.calls.clear();
    const uint8_t note[3] = {0x90, 62, 64};
    ASSERT_EQ(kvMidiInput(note, host.now, 1234), 1);
    EXPECT_EQ(kvGetMusicTime(), 1234);
    // Without automatic starts the note goes no further; with them it enters the history.
    EXPECT_EQ(Engine().playedChords.size(), autoStart ? 1u : 0u);
    EXPECT_TRUE(host.calls.empty());
  }
}

}  // namespace
