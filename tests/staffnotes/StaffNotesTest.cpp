#include <gtest/gtest.h>

#include "PieceBuilder.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"
#include "shared/StaffNotes.h"

namespace {

constexpr int32_t kEnd = -1;

struct Brief {
  int32_t start, end, beat, tick, pitch, beats, ticks;
  bool operator==(const Brief&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Brief& b) {
  return os << "{" << b.start << "-" << b.end << " @" << b.beat << "." << b.tick << " p" << b.pitch << " d"
            << b.beats << "." << b.ticks << "}";
}
std::vector<Brief> Briefly(const std::vector<StaffNote>& notes) {
  std::vector<Brief> out;
  for (const StaffNote& n : notes)
    out.push_back({n.start, n.end, n.beat, n.tick, n.pitch, n.durationBeats, n.durationTicks});
  return out;
}
std::vector<int> Pitches(const std::vector<StaffNote>& notes) {
  std::vector<int> out;
  for (const StaffNote& n : notes) out.push_back(n.pitch);
  return out;
}

GetNotesOptions Options(bool twoStaffs, bool alwaysSecond = true, bool leaveOut = false) {
  GetNotesOptions o;
  o.twoStaffs = twoStaffs;
  o.alwaysUseSecondDisplayTrack = alwaysSecond;
  o.leaveOutIgnoredRanges = leaveOut;
  return o;
}

TEST(GetNotes, DurationsRunToTheBeatOrToTheNextNote) {
  // A 4/4 piece with 500 ms beats; the default thirty-second grid is 3 ticks.
  auto piece = PieceBuilder::AsLoaded(1)
                   .note(0, 0, 250, 60)    // an eighth, then a gap: sounds to the beat
                   .note(0, 500, 750, 62)  // two eighths in a row keep their eighths
                   .note(0, 750, 1000, 64)
                   .note(0, 1010, 1490, 65)  // a little late: starts on the beat
                   .note(0, 2000, 2260, 67)  // the note-off rounds to 2250: the next beat
                   .note(0, 2750, -1, 69)    // never released: lasts to the last click
                   .build();
  ASSERT_EQ(piece->clickTrackHandle.back().time, 4000);
  StaffNotesResult r;
  ASSERT_TRUE(GetNotes(*piece, r, Options(false)));
  EXPECT_EQ(Briefly(r.staff[0]), (std::vector<Brief>{
                                     {0, 500, 0, 0, 60, 1, 0},
                                     {500, 750, 1, 0, 62, 0, 12},
                                     {750, 1000, 1, 12, 64, 0, 12},
                                     {1000, 1500, 2, 0, 65, 1, 0},
                                     {2000, 2500, 4, 0, 67, 1, 0},
                                     {2750, 4000, 5, 12, 69, 2, 12},
                                 }));
  EXPECT_TRUE(r.staff[1].empty());
}

TEST(GetNotes, ANoteOnTheLastClickGetsTheSmallestStep) {
  auto piece = PieceBuilder::AsLoaded(1).note(0, 0, 400, 60).note(0, 3995, -1, 62).build();
  ASSERT_EQ(piece->clickTrackHandle.back().time, 4000);
  StaffNotesResult r;
  ASSERT_TRUE(GetNotes(*piece, r, Options(false)));
  ASSERT_EQ(r.staff[0].size(), 2u);
  EXPECT_EQ(Briefly({r.staff[0][1]}), (std::vector<Brief>{{4000, 4000, 8, 0, 62, 0, 3}}));
}

TEST(GetNotes, TwoTracksOnTwoStaffsOrMergedIntoChords) {
  auto piece = PieceBuilder::AsLoaded(2)
                   .note(0, 0, 500, 72)
                   .note(0, 0, 500, 60)
                   .note(1, 0, 500, 76)
                   .note(1, 0, 500, 60)  // the same pitch at the same place in both tracks
                   .note(1, 500, 1000, 48)
                   .display(0, 1)
                   .build();
  StaffNotesResult two;
  ASSERT_TRUE(GetNotes(*piece, two, Options(true)));
  EXPECT_EQ(Pitches(two.staff[0]), (std::vector<int>{72, 60}));
  EXPECT_EQ(Pitches(two.staff[1]), (std::vector<int>{76, 60, 48}));

  GetNotesOptions swapped = Options(true);
  swapped.swapStaffs = true;
  ASSERT_TRUE(GetNotes(*piece, two, swapped));
  EXPECT_EQ(Pitches(two.staff[0]), (std::vector<int>{76, 60, 48}));

  StaffNotesResult one;
  ASSERT_TRUE(GetNotes(*piece, one, Options(false)));
  EXPECT_EQ(Pitches(one.staff[0]), (std::vector<int>{76, 72, 60, 48}));
  EXPECT_TRUE(one.staff[1].empty());

  // The second display track is read only when asked for or when it is followed.
  piece->followTrack = {0, -1};
  ASSERT_TRUE(GetNotes(*piece, one, Options(false, false)));
  EXPECT_EQ(Pitches(one.staff[0]), (std::vector<int>{72, 60}));
}

TEST(GetNotes, TransposedPitchesWrapAndOrderAsSignedBytes) {
  auto piece =
      PieceBuilder::AsLoaded(1).note(0, 0, 500, 120).note(0, 0, 500, 60).note(0, 0, 500, 100).build();
  piece->transposeKeyboardPlays = 10;
  StaffNotesResult r;
  ASSERT_TRUE(GetNotes(*piece, r, Options(false)));
  EXPECT_EQ(Pitches(r.staff[0]), (std::vector<int>{110, 70, 130}));
}

TEST(GetNotes, NotesThatQuantizeBeforeTheirPredecessorStillComeInStartOrder) {
  // An eighth grid up to 400 ms rounds the note at 390 up to 500; the default grid after it puts
  // the next note, at 410, on 438.
  auto piece = PieceBuilder::AsLoaded(1)
                   .note(0, 0, 100, 60)
                   .note(0, 390, 400, 62)
                   .note(0, 410, 420, 64)
                   .marker(0, 400, MarkerKind::Quantization, {0, -1, 0, 0})
                   .marker(400, kEnd, MarkerKind::Quantization, {0, -1, 0, 0})
                   .build();
  StaffNotesResult r;
  ASSERT_TRUE(GetNotes(*piece, r, Options(false)));
  std::vector<int32_t> starts;
  for (const StaffNote& n : r.staff[0]) starts.push_back(n.start);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 438, 500}));
  EXPECT_EQ(Pitches(r.staff[0]), (std::vector<int>{60, 64, 62}));
}

TEST(GetNotes, IgnoreSoloistRangesLeaveOutOnlyTheirOwnTracksNotes) {
  auto piece = PieceBuilder::AsLoaded(2)
                   .note(0, 0, 400, 72)
                   .note(0, 500, 900, 74)
                   .note(1, 500, 900, 50)
                   .note(0, 1000, 1400, 76)
                   .display(0, 1)
                   .marker(500, 1000, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(1000, kEnd, MarkerKind::DontFollowTrack, {0, -1})
                   .build();
  StaffNotesResult notation, follower;
  ASSERT_TRUE(GetNotes(*piece, notation, Options(true)));
  ASSERT_TRUE(GetNotes(*piece, follower, Options(true, true, true)));
  EXPECT_EQ(Pitches(notation.staff[0]), (std::vector<int>{72, 74, 76}));
  EXPECT_EQ(Pitches(follower.staff[0]), (std::vector<int>{72, 76}));
  EXPECT_EQ(Pitches(follower.staff[1]), (std::vector<int>{50}));
}

TEST(GetNotes, ANoteThatStartsJustAfterThePreviousEndsWithinTheBeatStartsThere) {
  // The previous note ends where the left-out note at 125 begins (6 ticks); the next note, at
  // 190 (9 ticks), is snapped back to that end. Without the range nothing moves.
  auto f = PieceBuilder::AsLoaded(1);
  f.note(0, 0, 50, 60).note(0, 125, 140, 62).note(0, 190, 300, 64);
  f.marker(100, 150, MarkerKind::DontFollowTrack, {0, -1})
      .marker(150, kEnd, MarkerKind::DontFollowTrack, {0, -1});
  auto piece = f.build();
  StaffNotesResult follower, notation;
  ASSERT_TRUE(GetNotes(*piece, follower, Options(false, true, true)));
  ASSERT_TRUE(GetNotes(*piece, notation, Options(false)));
  EXPECT_EQ(Briefly(follower.staff[0]),
            (std::vector<Brief>{{0, 125, 0, 0, 60, 0, 6}, {125, 500, 0, 6, 64, 0, 18}}));
  std::vector<int32_t> starts;
  for (const StaffNote& n : notation.staff[0]) starts.push_back(n.start);
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 125, 188}));
  EXPECT_EQ(FindNextNoteTime(*piece, 1), -1);  // the piece's own staves are not built yet
  piece->staffHandle = follower.staff;
  EXPECT_EQ(FindNextNoteTime(*piece, 1), 125);
  EXPECT_EQ(FindNextNoteTime(*piece, 0), 0);
  EXPECT_EQ(FindNextNoteTime(*piece, 126), -1);
}

TEST(DisplayPreparation, OctaveLinesMoveNotesToTheWrittenPitchWithinRange) {
  auto piece = PieceBuilder::AsLoaded(1)
                   .note(0, 0, 400, 72)       // 8va: C6 (note 60 is C5) written as C5
                   .note(0, 500, 900, 10)     // 15ma would carry it below 0: stays
                   .note(0, 500, 900, 40)     // 15ma: two octaves lower
                   .note(0, 1000, 1400, 120)  // 8vb would carry it above 127: stays
                   .note(0, 1500, 1900, 60)   // outside every region
                   .marker(0, 500, MarkerKind::Octave, {0, -1, 1})
                   .marker(500, 1000, MarkerKind::Octave, {0, -1, 0})
                   .marker(1000, 1500, MarkerKind::Octave, {0, -1, 3})
                   .marker(1000, 1500, MarkerKind::Octave, {1, -1, 1})  // another staff's track
                   .build();
  StaffNotesResult r;
  ASSERT_TRUE(GetNotes(*piece, r, Options(false)));
  PrepareNotesForDisplay(*piece, r, {0, -1});
  EXPECT_EQ(Pitches(r.staff[0]), (std::vector<int>{60, 16, 10, 120, 60}));
}

TEST(DisplayPreparation, ChordNotesShareTheShortestDuration) {
  // Notes of one track's chord share its first note's duration already; notes of two tracks
  // merged onto one staff do not until the display preparation.
  auto piece =
      PieceBuilder::AsLoaded(2).note(0, 0, 1000, 72).note(1, 0, 250, 48).display(0, 1).end(3000).build();
  StaffNotesResult r;
  ASSERT_TRUE(GetNotes(*piece, r, Options(false)));
  ASSERT_EQ(r.staff[0].size(), 2u);
  EXPECT_EQ(r.staff[0][0].durationBeats, 2);
  PrepareNotesForDisplay(*piece, r, {0, -1});
  for (const StaffNote& n : r.staff[0]) {
    EXPECT_EQ(n.durationBeats, 1);
    EXPECT_EQ(n.durationTicks, 0);
    EXPECT_EQ(n.end, 500);
  }
}

TEST(DecideStaffType, FromTheNotesOfTheFirstDisplayTrack) {
  struct Case {
    std::vector<int> keys;
    int16_t type;
  } cases[] = {
      {{72, 40}, 1}, {{40, 41, 72}, 2}, {{62, 58}, 1}, {{58, 59, 62}, 2}, {{60}, 1}, {{}, 1},
  };
  for (const Case& c : cases) {
    auto f = PieceBuilder::AsLoaded(1);
    for (int k : c.keys) f.note(0, 0, 100, k);
    auto piece = f.end(1000).build();
    EXPECT_EQ(DecideStaffType(*piece), c.type);
  }
  auto two = PieceBuilder::AsLoaded(2).note(0, 0, 100, 30).display(0, 1).build();
  EXPECT_EQ(DecideStaffType(*two), 0);
}

TEST(BuildScoreStaffNotes, PutsTheRightHandOnTheUpperStaffWithVelocities) {
  auto piece = PieceBuilder::AsLoaded(2)
                   .note(0, 0, 400, 40, 90)
                   .note(1, 0, 400, 80, 70)
                   .note(1, 500, 900, 81, 71)
                   .display(0, 1)
                   .build();
  piece->originalWaitForPointsHandle = {0, 250, 510};
  ASSERT_TRUE(BuildScoreStaffNotes(*piece));
  EXPECT_EQ(gRightHandTrack, 1);
  ASSERT_EQ(piece->staffHandle[0].size(), 2u);
  EXPECT_EQ(piece->staffHandle[0][0].pitch, 80);
  EXPECT_EQ(piece->staffHandle[0][0].velocity, 70);
  EXPECT_EQ(Pitches(piece->staffHandle[1]), (std::vector<int>{40}));
  // Wait-for points stay only where a solo note starts.
  EXPECT_EQ(piece->waitForPointsHandle, (std::vector<int32_t>{0, 500}));
  ResetMarkerGlobals();
}

TEST(BuildNotationStaffNotes, RightHandOnTheUpperStaffWithItsOctaveLines) {
  // Track 1 plays higher: it is the right hand, shown on the upper staff, and its 8va line moves
  // its note down an octave; the same line on the left hand's track would not touch it.
  auto piece = PieceBuilder::AsLoaded(2)
                   .note(0, 0, 400, 40)
                   .note(1, 0, 400, 84)
                   .display(0, 1)
                   .marker(0, 1000, MarkerKind::Octave, {1, -1, 1})
                   .marker(1000, kEnd, MarkerKind::Octave, {1, -1, 1})
                   .build();
  SetRightLeftHands(piece.get());
  StaffNotesResult notes;
  std::array<int32_t, 2> staffTracks{};
  ASSERT_TRUE(BuildNotationStaffNotes(*piece, notes, staffTracks));
  EXPECT_EQ(gStaffType, 0);
  EXPECT_EQ(staffTracks, (std::array<int32_t, 2>{1, 0}));
  EXPECT_EQ(Pitches(notes.staff[0]), (std::vector<int>{72}));
  EXPECT_EQ(Pitches(notes.staff[1]), (std::vector<int>{40}));
  EXPECT_TRUE(piece->trackDataHandle[0].autoQuantized && piece->trackDataHandle[1].autoQuantized);

  auto single = PieceBuilder::AsLoaded(1).note(0, 0, 400, 40).note(0, 500, 900, 45).build();
  SetRightLeftHands(single.get());
  ASSERT_TRUE(BuildNotationStaffNotes(*single, notes, staffTracks));
  EXPECT_EQ(gStaffType, 2);  // low notes: one bass staff
  EXPECT_EQ(staffTracks, (std::array<int32_t, 2>{0, -1}));
  EXPECT_EQ(Pitches(notes.staff[0]), (std::vector<int>{40, 45}));
  ResetMarkerGlobals();
}

}  // namespace
