// The keyboard's key states as tables: transport state and following mode, held keys, the MIDI
// keyboard's range, wait points, the wait-for-start note, the 40 ms and 500 ms notes, and the time
// of the next change.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pianoroll/KeyStates.h"
#include "playback/PlayGlobals.h"

namespace {

// Stands for no such time: updateTime and waitForNext default to it in rows that give no value.
constexpr int32_t kNone = std::numeric_limits<int32_t>::max();

// The solo part: at 1000 a chord of a 500 ms C4, a 40 ms E4, a note below the keyboard (pitch 20)
// and one low on it (30); at 2000 a G4.
std::unique_ptr<Piece> SoloPiece() {
  auto piece = NewEmptyPiece(1);
  piece->endTime = 4000;
  // The fixed velocity of 80 is read back by the velocity test below, so a change here must be
  // made there too.
  auto note = [](int32_t start, int32_t end, int pitch) {
    StaffNote n;
    n.start = start;
    n.end = end;
    n.pitch = static_cast<uint8_t>(pitch);
    n.velocity = 80;
    return n;
  };
  // Starts ascend and the G4 sits at index 4, which the staff cursor test relies on. A 500 ms note
  // goes dark 50 ms before its end and the 40 ms note at its end, so the picture changes at 1000,
  // 1040, 1450, 2000 and 2450.
  piece->staffHandle[0] = {note(1000, 1500, 64 - 4), note(1000, 1040, 64), note(1000, 1500, 30),
                           note(1000, 1500, 20), note(2000, 2500, 67)};
  return piece;
}

// One snapshot and the key states it must give. Going by the row names, mode 0 is Learn, 1 is Jam
// and 2 is Perform. In the states, 0 is an unlit key, 1 a key outside the MIDI range, 2 a note to
// be played, 4 a held key, 5 a sounding note, and -1 a hidden note or a pitch off the piano.
struct Row {
  std::string name;
  int16_t action;
  int mode;
  int32_t t;
  std::vector<int> held;
  std::map<int, int> expected;  // pitch -> state
  int32_t updateTime = kNone;   // checked when the solo part is shown
  // 21 is the piano's lowest key, so no piano key lies below the MIDI keyboard unless a row raises
  // this.
  int lowest = 21;
  std::vector<int32_t> waitPoints{};
  int32_t waitForNext = kNone;
  // None is -1 here but kNone for waitForNext, so the two markers can't be swapped.
  int32_t waitForStart = -1;
};

// A function-local static is built on first use, so the suite registration below can read it
// without depending on the order in which globals are initialized.
const std::vector<Row>& Rows() {
  // Many rows come in pairs around an edge. The C4 from 1000 to 1500 is lit at 1449 and dark at
  // 1450; a wait point at 1200 falls inside its shown length, one at 1450 does not. At 999 the
  // chord already counts as started, so the next change is 1040 and not 1000.
  static const std::vector<Row> rows = {
      {"RestingShowsHeldKeysOnly", Resting, 2, 1100, {62}, {{60, 0}, {62, 4}, {64, 0}}},
      {"HeldPitchesBeyondTheKeyboardAreIgnored",
       Resting,
       2,
       0,
       {20, 109, 127},
       {{20, -1}, {109, -1}, {127, -1}}},
      {"RewindingShowsNothing", Rewinding, 2, 1100, {60}, {{60, 0}, {64, 0}}},
      {"PlayFileSoundsSoloNotesGreen",
       PlayingDumb,
       2,
       1020,
       {62},
       {{60, 5}, {64, 5}, {30, 5}, {62, 0}, {67, 0}},
       1040},
      {"FortyMsNoteStaysLitForItsWholeLength", PlayingDumb, 2, 1039, {}, {{64, 5}}, 1040},
      {"FortyMsNoteGoesDarkAtItsEnd", PlayingDumb, 2, 1040, {}, {{64, 0}, {60, 5}}, 1450},
      {"LongNoteGoesDarkFiftyMsEarly", PlayingDumb, 2, 1450, {}, {{60, 0}}, 2000},
      {"LongNoteLitJustBeforeEarlyRelease", PlayingDumb, 2, 1449, {}, {{60, 5}}, 1450},
      {"NoteOneMsAheadCountsAsStarted", Previewing, 2, 999, {}, {{60, 5}, {67, 0}}, 1040},
      {"FastForwardSoundsToo", FastForwarding, 2, 2100, {}, {{67, 5}, {60, 0}}, 2450},
      {"LearnExpectsTheNoteTheFollowerHoldsBefore",
       PlayingSmart,
       0,
       999,
       {64},
       {{60, 2}, {64, 4}, {67, 0}},
       1040},
      {"LearnHidesExpectedNotesOnceMovedOn", PlayingSmart, 0, 1100, {}, {{60, -1}, {64, 0}}, 1450},
      {"PerformHidesNotesWithoutAWait", PlayingSmart, 2, 999, {}, {{60, -1}}, 1040},
      {"PerformShowsTheNoteItWaitsFor", PlayingSmart, 2, 999, {}, {{60, 2}, {64, 2}}, 1040, 21, {}, 1000},
      {"JamIgnoresRestoreAndWaitTime", PlayingSmart, 1, 999, {}, {{60, -1}}, 1040, 21, {}, 1000},
      {"JamShowsTheWaitForStartNote", PlayingSmart, 1, 999, {}, {{60, 2}}, 1040, 21, {}, kNone, 1000},
      {"WaitPointInsideTheNote", PlayingSmart, 1, 999, {}, {{60, 2}}, 1040, 21, {1200}},
      {"WaitPointAtTheDisplayEndIsOutside", PlayingSmart, 1, 999, {}, {{60, -1}}, 1040, 21, {1450}},
      {"HeldSoloNoteIsBlueWhileFollowing", PlayingSmart, 1, 1100, {60}, {{60, 4}}, 1450},
      {"BelowTheMidiKeyboardStaysGrayWhenExpected",
       PlayingSmart,
       0,
       999,
       {},
       {{30, 1}, {35, 1}, {36, 0}},
       1040,
       36},
      {"BelowTheMidiKeyboardStaysGrayWhenHidden", PlayingSmart, 2, 1100, {}, {{30, 1}}, 1450, 36},
      {"BelowTheMidiKeyboardSoundingIsGreen", PlayingDumb, 2, 1100, {}, {{30, 5}, {29, 1}}, 1450, 36},
  };
  return rows;
}

class KeyStatesTable : public ::testing::TestWithParam<Row> {};

TEST_P(KeyStatesTable, States) {
  const Row& row = GetParam();
  auto piece = SoloPiece();
  piece->waitForPointsHandle = row.waitPoints;
  KeyboardSnapshot s;
  s.action = row.action;
  s.followingMode = row.mode;
  s.piece = piece.get();
  s.musicTime = row.t;
  // Held pitches include 20, 109 and 127, so these arrays are indexed by MIDI pitch, not by piano
  // key.
  for (int key : row.held) {
    s.keyPressed[key] = 1;
    s.keyVelocity[key] = 99;
  }
  s.lowestNote = row.lowest;
  s.waitForNextSoloTime = row.waitForNext;
  s.waitForStartTime = row.waitForStart;
  KeyStates states = ComputeKeyStates(s);
  for (auto [pitch, state] : row.expected) EXPECT_EQ(states.state[pitch], state) << "pitch " << pitch;
  // Pitches off the 88 keys must stay at -1 in every row, whatever is held or sounding.
  for (int pitch : {0, 20, 109, 127}) EXPECT_EQ(states.state[pitch], -1) << "pitch " << pitch;
  bool showsSolo = row.action != Resting && row.action != Rewinding;
  EXPECT_EQ(states.soloPartShown, showsSolo);
  // Rows at rest or rewinding leave updateTime at its default, so comparing it there would mean
  // nothing.
  if (showsSolo) {
    EXPECT_EQ(states.updateKeyboardTime, row.updateTime);
  }
}

// GoogleTest builds test names from these strings, so a row's name must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Keyboard, KeyStatesTable, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

// The follower holds one millisecond before the note it waits for; at a note at 0 it holds at 0
// itself, and that note is the one expected.
TEST(KeyStates, LearnShowsAFirstNoteAtZeroWhileTheFollowerHoldsThere) {
  auto piece = SoloPiece();
  // The front note is the C4. Moving its start to 0 keeps the staff in time order, and it still
  // ends at 1500.
  piece->staffHandle[0].front().start = 0;
  KeyboardSnapshot s;
  s.piece = piece.get();
  s.action = PlayingSmart;
  s.followingMode = 0;
  s.musicTime = 0;
  EXPECT_EQ(ComputeKeyStates(s).state[60], kKeyHidden) << "not holding";
  // Holding one millisecond before a note at 0 would mean -1, so the hold time has to tell a
  // waiting follower from one that is merely at 0.
  s.followerHoldTime = 0;
  EXPECT_EQ(ComputeKeyStates(s).state[60], kKeyExpected);
  EXPECT_TRUE(FollowerWaitsAt(0, 0));
  EXPECT_TRUE(FollowerWaitsAt(1000, 999));
  EXPECT_FALSE(FollowerWaitsAt(1000, 1000));
  EXPECT_FALSE(FollowerWaitsAt(-1, 0));
}

TEST(KeyStates, VelocityComesFromTheLiveKeyOrTheSoloNote) {
  auto piece = SoloPiece();
  KeyboardSnapshot s;
  s.piece = piece.get();
  s.keyPressed[62] = 1;
  s.keyVelocity[62] = 33;
  s.action = Resting;
  EXPECT_EQ(ComputeKeyStates(s).velocity[62], 33);
  s.action = PlayingDumb;
  s.musicTime = 1100;
  KeyStates states = ComputeKeyStates(s);
  EXPECT_EQ(states.velocity[60], 80);
  EXPECT_EQ(states.velocity[62], 0) << "Play File does not show the live keys";
}

// At 1010 the 40 ms E4 is still running, so one snapshot covers a solo note not held, a solo note
// held, and a held key without a solo note.
TEST(KeyStates, PerformancePlaybackInsideAndOutsideTheRecordedSpan) {
  auto piece = SoloPiece();
  KeyboardSnapshot s;
  s.piece = piece.get();
  s.action = PlayingBack;
  s.performanceStart = 500;
  s.performanceEnd = 1800;
  s.keyPressed[64] = 1;
  s.keyPressed[72] = 1;
  s.musicTime = 1010;
  KeyStates states = ComputeKeyStates(s);
  EXPECT_EQ(states.state[60], kKeyExpected) << "recorded part, not held";
  EXPECT_EQ(states.state[64], kKeyHeld) << "recorded part, held";
  EXPECT_EQ(states.state[72], kKeyHeldPlayback) << "held, no solo note";
  s.musicTime = 2100;
  EXPECT_EQ(ComputeKeyStates(s).state[67], kKeySounding) << "after the recorded span";
  // The position 1010 lies inside the span from 1001 to 1800, but the C4 started at 1000. The
  // note's own start decides whether it belongs to the recording.
  s.performanceStart = 1001;
  s.musicTime = 1010;
  EXPECT_EQ(ComputeKeyStates(s).state[60], kKeySounding) << "before the recorded span";
}

TEST(KeyStates, StartsFromTheStaffCursorAndOnBothStaffs) {
  auto piece = SoloPiece();
  StaffNote low;
  low.start = 1200;
  low.end = 1300;
  low.pitch = 40;
  piece->staffHandle[1] = {low};
  KeyboardSnapshot s;
  s.piece = piece.get();
  s.action = PlayingDumb;
  s.musicTime = 1210;
  EXPECT_EQ(ComputeKeyStates(s).state[40], kKeySounding);
  // The earliest change on either staff wins: 1300 - 50 = 1250 comes before the chord's 1450.
  EXPECT_EQ(ComputeKeyStates(s).updateKeyboardTime, 1250);
  // The C4 would still be lit at 1210, but notes before the cursor are not looked at, so the next
  // change becomes the G4's start at 2000.
  piece->staffIndex = {4, 1};  // past everything but the G4
  KeyStates states = ComputeKeyStates(s);
  EXPECT_EQ(states.state[60], kKeyPlain);
  EXPECT_EQ(states.state[40], kKeyPlain);
  EXPECT_EQ(states.updateKeyboardTime, 2000);
}

TEST(KeyStates, NoPieceShowsHeldKeysAndRange) {
  KeyboardSnapshot s;
  s.action = PlayingSmart;
  s.keyPressed[60] = 1;
  // The highest note is inclusive: 96 is still in range and 97 is not.
  s.highestNote = 96;
  KeyStates states = ComputeKeyStates(s);
  EXPECT_EQ(states.state[60], kKeyHeld);
  EXPECT_EQ(states.state[97], kKeyOutOfRange);
  EXPECT_EQ(states.state[96], kKeyPlain);
  EXPECT_FALSE(states.soloPartShown);
}

// The monitor's refresh decision across a few passes.
TEST(KeyboardRefreshTest, RefreshesWhenTheNextChangeIsReachedOrTheFollowerStartsWaiting) {
  struct Pass {
    int16_t action;
    int32_t t;
    int32_t update;
    bool waiting;
    bool refresh;
  };
  // The passes form one sequence and depend on their order, since each call may update the memory
  // the next one reads. The last pass shows that rewinding asks for no refresh even at 950, past
  // the change due at 900.
  const std::vector<Pass> passes = {
      {PlayingDumb, 100, 500, false, false}, {PlayingDumb, 500, 500, false, true},
      {PlayingDumb, 500, 500, false, false},  // same time: once
      {PlayingDumb, 501, 900, false, false}, {PlayingSmart, 899, 900, true, true},
      {PlayingSmart, 899, 900, true, false},  // still waiting: drawn already
      {Resting, 899, 900, false, false},     {PlayingSmart, 899, 900, true, true},  // memory cleared at rest
      {Rewinding, 950, 900, false, false},
  };
  // Kept outside the loop because a fresh value per pass would make a repeated time or a
  // continuing wait look new.
  KeyboardRefresh last;
  for (size_t i = 0; i < passes.size(); ++i) {
    const Pass& p = passes[i];
    EXPECT_EQ(KeyboardNeedsRefresh(p.action, p.t, p.update, p.waiting, last), p.refresh) << "pass " << i;
  }
}

}  // namespace
