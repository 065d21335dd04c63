// Regression tests for faults of the original design, one per mend: the played-chord history trim,
// divisions by a zero span or tempo, unchecked data bytes, the window and tempo anchor after a hold,
// and special-signal points that blocked matching although markers were not observed.
#include <cmath>

#include "FollowerFixture.h"

namespace {

struct TrimCase {
  int notesPerChord;
  int chordsPlayed;
  size_t chordsKept;
  size_t notesKept;
};

class HistoryTrimTest : public FollowerTest, public ::testing::WithParamInterface<TrimCase> {
 protected:
  // The pitch set a played chord should hold: the pitches of its kept notes.
  std::array<uint64_t, 2> PitchSet(const kelvo::PlayedChord& chord) {
    std::array<uint64_t, 2> set{};
    for (int32_t k = 0; k < chord.noteCount; ++k) {
      const int pitch = Engine().playedNotes[static_cast<size_t>(chord.firstNote + k)].pitch;
      set[static_cast<size_t>(pitch / 64)] |= uint64_t{1} << (pitch % 64);
    }
    return set;
  }
};

TEST_P(HistoryTrimTest, KeepsTheNewestChordAndNeverOutgrowsTheDepth) {
  const TrimCase& c = GetParam();
  Options(1.0f, kFixedOne, 1, /*autoStart=*/1);
  // The score repeats the played chord, so candidates keep extending and the depth grows.
  std::vector<TestChord> chords;
  for (int i = 0; i < 60; ++i) {
    TestChord chord{100 * i, {}};
    for (int k = 0; k < c.notesPerChord; ++k) chord.pitches.push_back(60 + k);
    chords.push_back(chord);
  }
  Submit(chords, {}, BeatGrid(40, 250, 4));
  const int32_t t0 = host.now;
  for (int j = 0; j < c.chordsPlayed; ++j) {
    for (int k = 0; k < c.notesPerChord; ++k) {
      host.now = t0 + 100 * j + k;
      NoteOn(60 + k);
      ASSERT_LE(static_cast<size_t>(Engine().searchDepth), Engine().playedChords.size()) << "chord " << j;
    }
  }
  EXPECT_EQ(Engine().playedChords.size(), c.chordsKept);
  EXPECT_EQ(Engine().playedNotes.size(), c.notesKept);
  int32_t first = 0;
  for (const kelvo::PlayedChord& p : Engine().playedChords) {
    EXPECT_EQ(p.firstNote, first);
    EXPECT_EQ(p.pitches, PitchSet(p)) << "chord from note " << first;
    first += p.noteCount;
  }
}

INSTANTIATE_TEST_SUITE_P(Trim, HistoryTrimTest,
                         ::testing::Values(TrimCase{1, 50, 20, 20},  // 50 chords: the 20 newest stay
                                           TrimCase{7, 29, 1, 7},    // 200 notes within 29 chords
                                           TrimCase{8, 25, 1, 8}, TrimCase{8, 26, 2, 16}));

TEST_F(HistoryTrimTest, AChordOf200NotesStartsAgainFromItsNewestNote) {
  Options(1.0f, kFixedOne, 1, /*autoStart=*/1);
  Submit(Scale(60, 100, 40));
  // Every note in the same millisecond: one growing chord until the note list is full.
  const std::vector<int> pitches = {30, 100, 64, 127, 0};
  for (int k = 0; k < 200; ++k) NoteOn(pitches[static_cast<size_t>(k) % pitches.size()]);
  ASSERT_EQ(Engine().playedChords.size(), 1u);
  EXPECT_EQ(Engine().playedChords[0].noteCount, 1);
  EXPECT_EQ(Engine().playedChords[0].firstNote, 0);
  ASSERT_EQ(Engine().playedNotes.size(), 1u);
  EXPECT_EQ(Engine().playedNotes[0].pitch, 0);
  EXPECT_EQ(Engine().playedChords[0].pitches, (std::array<uint64_t, 2>{1, 0}));
  NoteOn(127);
  ASSERT_EQ(Engine().playedChords.size(), 1u);
  EXPECT_EQ(Engine().playedChords[0].noteCount, 2);
  EXPECT_EQ(Engine().playedChords[0].pitches, (std::array<uint64_t, 2>{1, uint64_t{1} << 63}));
  EXPECT_EQ(Engine().playedChords[0].pitches, PitchSet(Engine().playedChords[0]));
}

TEST_F(FollowerTest, TwoChordsMatchedInTheSameMillisecondKeepTheTempo) {
  Options();
  // 4480 opens a section (bar 3 after bar 1); 4500 is the next beat, a tempo point.
  Submit({{0, {40}}, {4480, {60}}, {4500, {62}}, {5000, {64}}});
  ASSERT_EQ(Engine().chords[1].flags, kelvo::kSectionStart);
  ASSERT_EQ(Engine().chords[2].flags, 20);
  Start();
  const int32_t t0 = host.now;
  ASSERT_EQ(PlayAt(t0, 40), 0);
  ASSERT_EQ(PlayAt(t0 + 4480, 60), 4480);
  ASSERT_EQ(PlayAt(t0 + 4480, 62), 4500);
  EXPECT_EQ(Engine().curTempo, kFixedOne);
}

TEST_F(FollowerTest, AZeroOrInvalidMarkerTempoFactorIsRefused) {
  Options();
  Submit(Scale(20, 500, 40));
  Start();
  const int32_t t0 = host.now;
  for (const float bad : {0.0f, -1.0f, std::nanf("")}) kvSetMarkerTempoFactor(bad);
  host.now = t0 + 1000;
  EXPECT_EQ(kvGetMusicTime(), 1000);
  EXPECT_EQ(kvGetTimeToNextOutput(2000), 1000);
  kvSetMarkerTempoFactor(0.5f);
  host.now = t0 + 2000;
  EXPECT_EQ(kvGetMusicTime(), 1500);
  EXPECT_EQ(kvGetTimeToNextOutput(2000), 1000);
}

TEST_F(FollowerTest, AZeroTempoHoldsTheOutputInsteadOfDividingByZero) {
  Options(1.0f, 0, 1, 0, 0, 0, 0.65f, 1.5f, 0, /*scale=*/0.0f);
  Submit(Scale(20, 500, 40));
  Start(0, kFixedOne);
  EXPECT_EQ(Engine().curTempo, 0);
  host.now += 1000;
  EXPECT_EQ(kvGetMusicTime(), 0);
  EXPECT_EQ(kvGetTimeToNextOutput(500), -1);
}

struct BadBytesCase {
  uint8_t status, data1, data2;
};

class BadInputBytesTest : public FollowerTest, public ::testing::WithParamInterface<BadBytesCase> {};

TEST_P(BadInputBytesTest, AreRefusedAtTheInput) {
  const BadBytesCase& c = GetParam();
  Options();
  kvSetSpecialSignal(256 + 64);
  Submit(Scale(8, 500, 60));
  Start();
  const int32_t t0 = host.now;
  ASSERT_EQ(PlayAt(t0, 60), 0);  // its stored byte is now 0xBC
  host.calls.clear();
  host.now = t0 + 10;
  EXPECT_EQ(Send(c.status, c.data1, c.data2), 1);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(Engine().unmatchedCount, 0);
  EXPECT_EQ(Engine().chords[0].matchedCount, 1);
  EXPECT_EQ(PlayAt(t0 + 500, 61), 500);
}

INSTANTIATE_TEST_SUITE_P(Bytes, BadInputBytesTest,
                         ::testing::Values(BadBytesCase{0x90, 0xBC, 100},  // a matched note's stored byte
                                           BadBytesCase{0x90, 0xFF, 64},   // the signal's pseudo note
                                           BadBytesCase{0x80, 0xBC, 0},    // past the 128-entry table
                                           BadBytesCase{0x90, 61, 0x80}, BadBytesCase{0xB0, 64, 0xFF},
                                           BadBytesCase{0x3C, 0x40, 0}));  // no status byte

enum class Hold { SpecialSignal, WaitFor, NextSoloNote };

struct HoldCase {
  const char* name;
  Hold kind;
  uint8_t heldClass;  // metrical class of the held chord at 2000
  int32_t lateness;   // ms the played chord comes after its time, counted from the release
  int32_t heldMatch;  // matched chord time of the held chord's note (-1 none)
  int32_t nextMatch;  // and of the chord after it
  Fixed tempo;        // curTempo after both
};

class HoldReleaseTest : public FollowerTest, public ::testing::WithParamInterface<HoldCase> {};

// The soloist plays four chords on time, holds two seconds at 2000 (a fermata), and goes on.
TEST_P(HoldReleaseTest, FollowingResumesFromTheReleaseWithoutCountingTheWait) {
  const HoldCase& c = GetParam();
  Options();
  kvSetSpecialSignal(30);
  Submit(Scale(13, 500, 50));
  Engine().chords[4].flags = c.heldClass;
  Engine().chords[5].flags = 20;
  const int32_t points[1] = {2000};
  if (c.kind == Hold::SpecialSignal) {
    ASSERT_EQ(kvSetSpecialSignalPoints(points, 1), 1);
  }
  if (c.kind == Hold::WaitFor) {
    ASSERT_EQ(kvSetWaitForPoints(points, 1), 1);
  }
  Start();
  const int32_t t0 = host.now;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, 50 + i), 500 * i);
  if (c.kind == Hold::NextSoloNote) {
    ASSERT_EQ(kvWaitForNextSoloNote(0), 2000);
  }
  const int32_t release = t0 + 4000;
  host.now = release;
  ASSERT_EQ(kvGetMusicTime(), 1999);
  int32_t held, next;
  if (c.kind == Hold::SpecialSignal) {
    NoteOn(30);
    held = PlayAt(release + c.lateness, 54);
    next = PlayAt(release + c.lateness + 500, 55);
  } else {
    held = PlayAt(release, 54);
    next = PlayAt(release + 500 + c.lateness, 55);
  }
  EXPECT_EQ(held, c.heldMatch);
  EXPECT_EQ(next, c.nextMatch);
  EXPECT_EQ(Engine().curTempo, c.tempo);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HoldReleaseTest,
    ::testing::Values(
        // After the signal the window centres on the released point with the first-window width.
        HoldCase{"SignalClass0Late0", Hold::SpecialSignal, 0, 0, 2000, 2500, 65536},
        HoldCase{"SignalClass0Late150", Hold::SpecialSignal, 0, 150, 2000, 2500, 65536},
        HoldCase{"SignalClass0Late250", Hold::SpecialSignal, 0, 250, 2000, 2500, 65536},
        HoldCase{"SignalClass20Late0", Hold::SpecialSignal, 20, 0, 2000, 2500, 65536},
        HoldCase{"SignalClass20Late150", Hold::SpecialSignal, 20, 150, 2000, 2500, 65536},
        HoldCase{"SignalClass20Late250", Hold::SpecialSignal, 20, 250, 2000, 2500, 65536},
        HoldCase{"SignalClass31Late0", Hold::SpecialSignal, 31, 0, 2000, 2500, 65536},
        HoldCase{"SignalClass31Late250", Hold::SpecialSignal, 31, 250, 2000, 2500, 65536},
        // After a wait-for point the next tempo is measured from the held chord, not from before
        // the fermata: on time 1.0, 100 ms late 500/600 at weight 1.
        HoldCase{"WaitForClass0Late0", Hold::WaitFor, 0, 0, 2000, 2500, 65536},
        HoldCase{"WaitForClass0Late100", Hold::WaitFor, 0, 100, 2000, 2500, 62805},
        HoldCase{"WaitForClass20Late0", Hold::WaitFor, 20, 0, 2000, 2500, 65536},
        HoldCase{"WaitForClass20Late100", Hold::WaitFor, 20, 100, 2000, 2500, 62805},
        HoldCase{"WaitForClass22Late0", Hold::WaitFor, 22, 0, 2000, 2500, 65536},
        HoldCase{"WaitForClass22Late100", Hold::WaitFor, 22, 100, 2000, 2500, 62805},
        HoldCase{"WaitForClass31Late0", Hold::WaitFor, 31, 0, 2000, 2500, 65536},
        HoldCase{"WaitForClass31Late100", Hold::WaitFor, 31, 100, 2000, 2500, 62805},
        HoldCase{"NextSoloClass0Late0", Hold::NextSoloNote, 0, 0, 2000, 2500, 65536},
        HoldCase{"NextSoloClass0Late100", Hold::NextSoloNote, 0, 100, 2000, 2500, 62805},
        HoldCase{"NextSoloClass21Late0", Hold::NextSoloNote, 21, 0, 2000, 2500, 65536},
        HoldCase{"NextSoloClass21Late100", Hold::NextSoloNote, 21, 100, 2000, 2500, 62805}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

TEST_F(FollowerTest, SpecialSignalPointsDoNotBlockMatchingWhenMarkersAreNotObserved) {
  for (const uint8_t observe : {uint8_t{1}, uint8_t{0}}) {
    ResetKelvoLibForTesting();
    ASSERT_EQ(kvSignIn(&FakeHostCallback, 256, 1000), 1);
    Options(1.0f, 0, observe);
    kvSetSpecialSignal(30);
    Submit(Scale(8, 500, 50));
    const int32_t points[1] = {2000};
    ASSERT_EQ(kvSetSpecialSignalPoints(points, 1), 1);
    Start();
    const int32_t t0 = host.now;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(PlayAt(t0 + 500 * i, 50 + i), 500 * i);
    EXPECT_EQ(PlayAt(t0 + 2000, 54), observe ? -1 : 2000) << "observe " << int{observe};
    host.now = t0 + 2600;
    EXPECT_EQ(kvGetMusicTime(), observe ? 1999 : 2600);
  }
}

}  // namespace
