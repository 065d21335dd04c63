/*
 * Checks the rules of a piece's marker list: where nodes are inserted, how begins find their ends,
 * which markers cancel out, and what the lookups by track and time answer. Most tests build a
 * small piece and run one or two passes over its list. Where both passes run, MarkIgnoredMarkers
 * comes first, because SetSVRRegionMarkerEndTimes passes over the nodes it flagged when it writes
 * end times into the begins. Staff type and hand tracks are globals, so tests that change the
 * staff type reset it afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "PieceBuilder.h"
#include "app/Logging.h"
#include "edit/MarkerList.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"

namespace {

constexpr int32_t kEnd = -1;  // endTime of a region's closing node

// Tracks 0 and 1 each hold one long note, high and low, and the third track stays empty. The
// std::move lets the builder at the end of the call chain be moved into the return value instead
// of copied.
PieceBuilder Base() { return std::move(PieceBuilder::AsLoaded(3).note(0, 0, 7900, 72).note(1, 0, 7900, 48)); }

// Markers at an equal time keep the order in which they were added, except that a closing node
// goes ahead of the begins already there.
TEST(MarkerList, InsertKeepsTimeOrderWithEndsFirstAtATime) {
  auto piece = Base().build();
  AddMarker(*piece, 1000, 0, MarkerKind::Dynamic, {0, -1, 1});
  AddMarker(*piece, 1000, 0, MarkerKind::Dynamic, {0, -1, 2});
  AddMarker(*piece, 1000, kEnd, MarkerKind::Octave, {0, -1, 1});
  AddMarker(*piece, 500, 0, MarkerKind::Fingering, {0, -1, 3});
  SVRMarker* last = AddMarker(*piece, 2000, 0, MarkerKind::Fingering, {0, -1, 4});
  std::vector<std::pair<int32_t, int32_t>> order;
  for (const SVRMarker* m : MarkerNodes(*piece)) order.emplace_back(m->time, m->args[2]);
  EXPECT_EQ(order,
            (std::vector<std::pair<int32_t, int32_t>>{{500, 3}, {1000, 1}, {1000, 1}, {1000, 2}, {2000, 4}}));
  // Two nodes at 1000 carry the value 1, so the times and values alone cannot tell whether the
  // octave's end really came before the first dynamic.
  EXPECT_EQ(MarkerNodes(*piece)[1]->kind, MarkerKind::Octave);

  // The node itself is relinked, so the pointer stays valid and becomes the head. Its unquantized
  // time follows the move too; otherwise it would still name the old position.
  ASSERT_TRUE(MoveMarker(*piece, last, 0));
  EXPECT_EQ(piece->markerList.get(), last);
  EXPECT_EQ(last->unquantizedTime, 0);
  EXPECT_TRUE(DeleteMarker(*piece, last));
  // A node that is no longer in the list is reported with false, and the other four stay.
  EXPECT_FALSE(DeleteMarker(*piece, last));
  EXPECT_EQ(MarkerNodes(*piece).size(), 4u);
}

// A begin pairs with the next closing node of the same kind and track. If another begin comes
// first, the earlier one stays unpaired with an end time of 0.
TEST(RegionPairing, BeginsTakeTheTimeOfTheirEnd) {
  auto piece = Base()
                   .marker(0, 0, MarkerKind::Octave, {0, -1, 1})
                   .marker(500, 0, MarkerKind::DontFollowTrack, {1, -1})
                   .marker(1000, kEnd, MarkerKind::DontFollowTrack, {0, -1})  // other track: not its end
                   .marker(1500, kEnd, MarkerKind::Octave, {0, -1, 1})
                   .marker(2000, 0, MarkerKind::Crescendo, {0, -1, 1})  // two begins in a row
                   .marker(2500, 0, MarkerKind::Crescendo, {0, -1, 1})
                   .marker(3000, kEnd, MarkerKind::Crescendo, {0, -1, 1})
                   .marker(3000, 0, MarkerKind::Tempo, {0, -1, 150})  // a tempo ends at the next tempo
                   .marker(4000, 0, MarkerKind::Tempo, {0, -1, 80})
                   .marker(4500, 0, MarkerKind::Tempo, {1, -1})     // too few arguments: disregarded
                   .marker(5000, 0, MarkerKind::BassClef, {0, -1})  // no end at all
                   .build();
  SetSVRRegionMarkerEndTimes(*piece);
  std::vector<int32_t> ends;
  for (const SVRMarker* m : MarkerNodes(*piece)) ends.push_back(m->endTime);
  // The begin at 500 keeps 0 because the only end after it belongs to track 0. Of the two
  // crescendo begins, the one at 2500 gets 3000 and the one at 2000 gets nothing. Closing nodes
  // keep kEnd.
  EXPECT_EQ(ends, (std::vector<int32_t>{1500, 0, kEnd, kEnd, 0, 3000, kEnd, 4000, 0, 0, 0}));
  // The tempo argument is a percentage: 150 gives 1.5. The tempo of 80 at 4000 never applies,
  // because no usable tempo follows to close it and its end time stays 0.
  EXPECT_FLOAT_EQ(MarkerTempo(*piece, 3500), 1.5f);
  EXPECT_FLOAT_EQ(MarkerTempo(*piece, 4000), 1.0f);  // at its end the first region is over
  EXPECT_FLOAT_EQ(MarkerTempo(*piece, 2999), 1.0f);
}

TEST(MarkIgnoredMarkers, ZeroLengthRegionsAreRemoved) {
  auto piece = Base()
                   .marker(1000, 0, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(1000, kEnd, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(1000, kEnd, MarkerKind::DontFollowTrack, {1, -1})  // another track stays
                   .build();
  // A begin and end of one track at the same time are taken out of the list altogether, not merely
  // flagged, so the node count drops from three to one.
  MarkIgnoredMarkers(*piece, 0, 1);
  const auto nodes = MarkerNodes(*piece);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->args[0], 1);
}

// Flagged markers stay in the list. The two equal quantizations cancel each other, so both are
// flagged; of the two tempos only the earlier is, since the later one takes effect.
TEST(MarkIgnoredMarkers, IdenticalMarkersAtOneTimeCancel) {
  auto piece = Base()
                   .marker(0, 0, MarkerKind::Quantization, {0, -1, 1, 0})
                   .marker(0, 0, MarkerKind::Quantization, {0, -1, 1, 0})
                   .marker(0, 0, MarkerKind::Tempo, {0, -1, 100})
                   .marker(0, 0, MarkerKind::Tempo, {0, -1, 120})  // a new value replaces the old
                   .marker(0, 0, MarkerKind::Octave, {0, -1, 1})
                   .marker(1000, kEnd, MarkerKind::Octave, {0, -1, 1})  // an end and a begin join
                   .marker(1000, 0, MarkerKind::Octave, {0, -1, 1})
                   .marker(2000, kEnd, MarkerKind::Octave, {0, -1, 1})
                   .marker(3000, kEnd, MarkerKind::Tempo, {0, -1, 120})
                   .build();
  MarkIgnoredMarkers(*piece, 0, 1);
  // Pairing has to follow the flagging. The octave's end and begin at 1000 are then skipped and
  // the begin at 0 reaches the end at 2000; without the flags it would stop at 1000.
  SetSVRRegionMarkerEndTimes(*piece);
  std::vector<bool> ignored;
  for (const SVRMarker* m : MarkerNodes(*piece)) ignored.push_back(IsIgnored(*m));
  EXPECT_EQ(ignored, (std::vector<bool>{true, true, true, false, false, true, true, false, false}));
  EXPECT_EQ(MarkerNodes(*piece)[4]->endTime, 2000);  // one region from 0 to 2000
  // The value 120 applies, as the tempo of 100 at the same time is ignored.
  EXPECT_FLOAT_EQ(MarkerTempo(*piece, 500), 1.2f);
}

// A crescendo that ends where an equal one begins means two separate swells, so joining them would
// change the music. Equal point markers such as dynamics are also left alone.
TEST(MarkIgnoredMarkers, IdenticalCrescendoAndPointMarkersAtOneTimeStay) {
  auto piece = Base()
                   .marker(0, 0, MarkerKind::Crescendo, {0, -1, 7})
                   .marker(1000, kEnd, MarkerKind::Crescendo, {0, -1, 7})  // end and begin do not join
                   .marker(1000, 0, MarkerKind::Crescendo, {0, -1, 7})
                   .marker(1000, 0, MarkerKind::Dynamic, {0, -1, 3})
                   .marker(1000, 0, MarkerKind::Dynamic, {0, -1, 3})
                   .marker(2000, kEnd, MarkerKind::Crescendo, {0, -1, 7})
                   .build();
  MarkIgnoredMarkers(*piece, 0, 1);
  SetSVRRegionMarkerEndTimes(*piece);
  const auto nodes = MarkerNodes(*piece);
  ASSERT_EQ(nodes.size(), 6u);
  for (const SVRMarker* m : nodes) EXPECT_FALSE(IsIgnored(*m)) << m->time << " " << m->kind;
  // The two crescendos keep their own ends: 0 to 1000 and 1000 to 2000.
  EXPECT_EQ(nodes[0]->endTime, 1000);
  EXPECT_EQ(nodes[2]->endTime, 2000);
}

// Staff type 0 puts treble on the first track and bass on the second, type 1 accepts treble as the
// default and type 2 bass. A clef region that matches the default adds nothing and is ignored.
TEST(MarkIgnoredMarkers, ClefRegionsThatRepeatTheStaffsClefAreIgnored) {
  struct Case {
    int16_t staffType;
    int32_t kind, track;
    bool ignored;
  } cases[] = {
      {0, MarkerKind::TrebleClef, 0, true}, {0, MarkerKind::TrebleClef, 1, false},
      {0, MarkerKind::BassClef, 1, true},   {0, MarkerKind::BassClef, 0, false},
      {1, MarkerKind::TrebleClef, 0, true}, {1, MarkerKind::BassClef, 1, false},
      {2, MarkerKind::BassClef, 0, true},   {2, MarkerKind::TrebleClef, 0, false},
  };
  for (const Case& c : cases) {
    gStaffType = c.staffType;
    auto piece = Base().marker(0, 0, c.kind, {c.track, -1}).marker(1000, kEnd, c.kind, {c.track, -1}).build();
    // The two track numbers decide which staff a marker's track belongs to, and so which clef is
    // redundant for type 0.
    MarkIgnoredMarkers(*piece, 0, 1);
    // Begin and end must agree; a flag on one of them alone would leave the other without a
    // partner.
    for (const SVRMarker* m : MarkerNodes(*piece))
      EXPECT_EQ(IsIgnored(*m), c.ignored) << c.staffType << " " << c.kind;
  }
  ResetMarkerGlobals();
}

// A flag left by an earlier pass must not survive, or a marker would stay hidden after the reason
// for ignoring it was gone.
TEST(MarkIgnoredMarkers, FlagsAreRecomputedFromScratch) {
  auto piece = Base().marker(0, 0, MarkerKind::Dynamic, {0, -1, 3}).build();
  // The flag is planted by hand on a marker that has nothing to cancel it, so the pass has to
  // clear it.
  piece->markerList->flags = kMarkerIgnored;
  MarkIgnoredMarkers(*piece, 0, 1);
  EXPECT_FALSE(IsIgnored(*piece->markerList));
}

// The range is half open: 1000 is inside and 3000 is outside. The end at 2000 belongs to track 1,
// so 2500 is still inside for track 0.
TEST(IsInIgnoreSoloistRange, CoversFromBeginUpToEndOfItsOwnTrack) {
  auto piece = Base()
                   .marker(1000, 0, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(1500, 0, MarkerKind::DontFollowTrack, {0, -1})  // a second begin is skipped
                   .marker(2000, kEnd, MarkerKind::DontFollowTrack, {1, -1})
                   .marker(3000, kEnd, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(4000, 0, MarkerKind::DontFollowTrack, {0, -1})  // never closed
                   .build();
  // Time 5000 is outside because the begin at 4000 never closes and so covers nothing. Track 1 has
  // only an end, and track 2 has no markers at all.
  struct Case {
    int32_t track, time;
    bool inside;
  } cases[] = {{0, 999, false},  {0, 1000, true},  {0, 2500, true}, {0, 3000, false},
               {0, 5000, false}, {1, 1000, false}, {2, 1200, false}};
  for (const Case& c : cases) EXPECT_EQ(IsInIgnoreSoloistRange(*piece, c.track, c.time), c.inside) << c.time;
}

// Two track numbers come first, then twelve choices, one per pitch class, which makes 14 entries.
// Pitch class 5 is therefore set at index 7. The remaining choices are 0, which leaves the
// spelling to the key signature. The pitch class must be 0 to 11.
std::vector<int32_t> EnharmonicArgs(int pitchClass, int32_t choice) {
  std::vector<int32_t> args(14, 0);
  args[0] = 0;
  args[1] = -1;
  args[static_cast<size_t>(pitchClass) + 2] = choice;
  return args;
}

// Letters count from C as 0 to B as 6. The values -1 and 7 mean the neighbouring octave, so C
// spelled as B-sharp gives -1 and B-flat spelled as C-double-flat gives 7.
TEST(CheckEnharmonic, ChoosesTheSpellingOfThePitchClass) {
  struct Case {
    int pitchClass;
    int32_t choice;
    bool overrides;
    int letter;
  } cases[] = {
      {5, 3, true, 3},                      // F as F
      {5, 2, true, 2},                      // F as E-sharp
      {5, 0, false, 0},                     // according to the key signature
      {5, 1, false, 0},  {0, 2, true, -1},  // C as B-sharp: the B below
      {10, 4, true, 7},                     // A#/Bb as C-double-flat: the C above
      {8, 4, false, 0},                     // G#/Ab has only two spellings
      {5, 7, false, 0},                     // a choice from a damaged file picks nothing
      {5, -3, false, 0},
  };
  for (const Case& c : cases) {
    auto piece =
        Base()
            .marker(0, 0, MarkerKind::DisplayNotesEnharmonically, EnharmonicArgs(c.pitchClass, c.choice))
            .marker(1000, kEnd, MarkerKind::DisplayNotesEnharmonically,
                    EnharmonicArgs(c.pitchClass, c.choice))
            .build();
    // The letter starts at 0 so that a refused choice can be told from one that writes a letter.
    int letter = 0;
    EXPECT_EQ(CheckEnharmonic(*piece, 500, c.pitchClass, &letter), c.overrides)
        << c.pitchClass << "/" << c.choice;
    EXPECT_EQ(letter, c.letter) << c.pitchClass << "/" << c.choice;
    // The region ends at 1000 and its end is exclusive, so even a valid choice no longer applies
    // there.
    EXPECT_FALSE(CheckEnharmonic(*piece, 1000, c.pitchClass, &letter));
  }
  auto piece = Base().build();
  int letter = 0;
  EXPECT_FALSE(CheckEnharmonic(*piece, 0, 12, &letter));
}

// The means are 74 against 50 in the first case, and 61 against 61 in the tie. A track without
// notes loses to one that has some, whichever comes first.
TEST(Hands, RightHandIsTheTrackWithTheHigherMeanPitch) {
  struct Case {
    std::vector<int> first, second;
    int32_t right, left;
  } cases[] = {
      {{72, 76}, {48, 52}, 0, 1}, {{48}, {72}, 1, 0},
      {{60, 62}, {61}, 0, 1},  // equal means: the first display track
      {{}, {40}, 1, 0},        // the first has no notes
      {{50}, {}, 0, 1},
  };
  for (const Case& c : cases) {
    // The notes all share one time and length, so only pitch can decide between the tracks.
    auto f = PieceBuilder::AsLoaded(2);
    for (int k : c.first) f.note(0, 0, 100, k);
    for (int k : c.second) f.note(1, 0, 100, k);
    auto piece = f.end(1000).display(0, 1).build();
    SetRightLeftHands(piece.get());
    EXPECT_EQ(gRightHandTrack, c.right);
    EXPECT_EQ(gLeftHandTrack, c.left);
  }
  auto single = PieceBuilder::AsLoaded(2).note(1, 0, 100, 30).display(1, -1).build();
  // With a single display track that track is the right hand, whatever its pitch, and the left
  // hand is -1.
  SetRightLeftHands(single.get());
  EXPECT_EQ(gRightHandTrack, 1);
  EXPECT_EQ(gLeftHandTrack, -1);
  // A null piece clears the hands, so track numbers of an earlier piece do not linger.
  SetRightLeftHands(nullptr);
  EXPECT_EQ(gRightHandTrack, -1);
  // Together with the next check this shows that track 0 is not a solo track, since only one of
  // the two may be.
  EXPECT_FALSE(isSoloTrack(1, *single) && isSoloTrack(0, *single));
  EXPECT_TRUE(isSoloTrack(1, *single));
  EXPECT_FALSE(isSoloTrack(-1, *single));
}

// Each predicate answers for one following mode, 0 for learning and 1 for jamming, and its other
// conditions must hold as well.
TEST(DisplayPredicates, PointMarkersShownWhileFollowing) {
  auto piece = Base().build();
  piece->specialSignalPointsHandle = {1000};
  EXPECT_TRUE(ShowSpecialMarkersForLearning(piece.get(), true, 0, true));
  EXPECT_FALSE(ShowSpecialMarkersForLearning(piece.get(), true, 0, false));
  EXPECT_FALSE(ShowSpecialMarkersForLearning(piece.get(), false, 0, true));
  EXPECT_FALSE(ShowSpecialMarkersForLearning(piece.get(), true, 1, true));
  EXPECT_FALSE(ShowSpecialMarkersForLearning(nullptr, true, 0, true));
  EXPECT_TRUE(ShowSpecialMarkersForJamming(piece.get(), true, 1, true, true));
  EXPECT_FALSE(ShowSpecialMarkersForJamming(piece.get(), true, 1, true, false));  // signal undefined
  EXPECT_FALSE(ShowSpecialMarkersForJamming(piece.get(), true, 1, false, true));
  piece->specialSignalPointsHandle.clear();
  piece->waitForPointsHandle = {500};
  // Wait-for points are enough for jamming even when the signal is undefined, whereas learning
  // looks only at special signal points and stays false.
  EXPECT_TRUE(ShowSpecialMarkersForJamming(piece.get(), true, 1, true, false));
  EXPECT_FALSE(ShowSpecialMarkersForJamming(piece.get(), true, 2, true, true));
  EXPECT_FALSE(ShowSpecialMarkersForLearning(piece.get(), true, 0, true));
}

// Markers from a file can be anything: nothing here may index past a node's arguments.
TEST(MarkerRules, MalformedListsAreHandledWithoutEffect) {
  // The argument lists run from empty to just the two track numbers, each shorter than the kind
  // needs or without a usable partner, and kind 999 is unknown.
  auto piece = Base()
                   .marker(0, 0, MarkerKind::Octave, {})
                   .marker(0, 0, MarkerKind::Octave, {0})
                   .marker(0, kEnd, MarkerKind::Octave, {0})
                   .marker(0, 0, MarkerKind::Tempo, {0, -1})
                   .marker(0, 0, MarkerKind::DisplayNotesEnharmonically, {0, -1})
                   .marker(100, kEnd, MarkerKind::DisplayNotesEnharmonically, {0, -1})
                   .marker(100, 0, MarkerKind::TrebleClef, {})
                   .marker(100, 0, MarkerKind::DontFollowTrack, {})
                   .marker(200, kEnd, MarkerKind::DontFollowTrack, {})
                   .marker(300, 0, 999, {1, 2, 3})
                   .build();
  // Both passes must step over such nodes without reading missing arguments. The lookups
  // afterwards give their neutral answers: no spelling, not in a range, tempo 1.0.
  MarkIgnoredMarkers(*piece, 0, 1);
  SetSVRRegionMarkerEndTimes(*piece);
  int letter = 0;
  EXPECT_FALSE(CheckEnharmonic(*piece, 50, 3, &letter));
  EXPECT_FALSE(IsInIgnoreSoloistRange(*piece, 0, 150));
  EXPECT_FLOAT_EQ(MarkerTempo(*piece, 50), 1.0f);
}

}  // namespace

namespace {

// A file that cannot be opened yields an empty string, so the searches for log lines then fail
// instead of passing unnoticed.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MarkerRules, InconsistentMarkersAreLogged) {
  // One file per process: the sanitizer builds may run this test at the same time.
  const std::string path = testing::TempDir() + "/marker_rules_" + std::to_string(getpid()) + ".log";
  // A file left by an earlier process with the same id could already hold the expected lines.
  std::remove(path.c_str());
  LogToFile(path);
  // Each marker or pair provokes one of the messages below. The two clefs on track 1 differ on
  // purpose: the bass clef is redundant there, so its missing end is reported by the first pass,
  // and the treble clef's by the second.
  auto piece = Base()
                   .marker(0, 0, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(0, kEnd, MarkerKind::DontFollowTrack, {0, -1})
                   .marker(100, 0, MarkerKind::Octave, {0, -1})
                   .marker(2000, 0, MarkerKind::Crescendo, {0, -1, 1})
                   .marker(2500, 0, MarkerKind::Crescendo, {0, -1, 1})
                   .marker(3000, 0, MarkerKind::DisplayNotesEnharmonically, EnharmonicArgs(5, 9))
                   .marker(4000, kEnd, MarkerKind::DisplayNotesEnharmonically, EnharmonicArgs(5, 9))
                   .marker(5000, 0, MarkerKind::BassClef, {1, -1})  // redundant on the bass staff
                   .marker(6000, 0, MarkerKind::TrebleClef, {1, -1})
                   .build();
  MarkIgnoredMarkers(*piece, 0, 1);
  SetSVRRegionMarkerEndTimes(*piece);
  int letter = 0;
  // The choice 9 is only noticed when a note is looked up, so this call writes the last of the
  // expected messages.
  EXPECT_FALSE(CheckEnharmonic(*piece, 3500, 5, &letter));
  // The flush comes before the file is read back, so that no line still waiting to be written is
  // missed.
  LogFlush();
  LogToFile("");
  const std::string log = ReadFile(path);
  for (const char* line : {
           "0: Removing zero-length DontFollowTrack marker for tracks 0/-1",
           "100: Unexpected nArgs=2 for Octave marker",
           "SetMarkerEndTimes: Encountered two successive begins for Crescendo marker at times 2000 and 2500",
           "2500: SetMarkerEndTimes: Matching end not found for Crescendo/1 marker",
           "5000: MarkIgnoredMarkers: Matching end not found for BassClef marker",
           "6000: SetMarkerEndTimes: Matching end not found for TrebleClef/0 marker",
           "3000: CheckEnharmonic: choice 9 for pitch class 5 is out of range, ignored",
       }) {
    // Each text is searched for separately, so the order of the lines and further lines in the log
    // do not matter.
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
  }
}

}  // namespace

namespace {

// Insertion with a hint builds the same list as insertion from the head, for runs in time order
// and for hints that do not fit.
TEST(MarkerList, HintedInsertionMatchesPlainInsertion) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(11);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 100; ++round) {
    auto plain = Base().build();
    auto hinted = Base().build();
    for (int k = pick(0, 10); k > 0; --k) {
      // Times are multiples of 50 up to 1000, so inserted markers often meet others at exactly the
      // same time. Both lists get these without a hint and therefore start out equal.
      const int32_t t = pick(0, 20) * 50;
      AddMarker(*plain, t, 0, MarkerKind::Dynamic, {0, -1, k});
      AddMarker(*hinted, t, 0, MarkerKind::Dynamic, {0, -1, k});
    }
    // One hint is carried through all 20 insertions, so after a step back in time it points too
    // far along the list.
    MarkerInsertHint hint;
    int32_t t = 0;
    for (int k = 0; k < 20; ++k) {
      t += pick(0, 1) ? 0 : pick(-100, 200);  // mostly in order, sometimes back in time
      // Half of the nodes are ends. An end added at the time of the begin just inserted has to go
      // before it, so inserting simply after the hint would be wrong.
      const int32_t endTime = pick(0, 1) ? -1 : t + 10;
      AddMarker(*plain, t, endTime, MarkerKind::Quantization, {0, -1, k, 0});
      AddMarker(*hinted, t, endTime, MarkerKind::Quantization, {0, -1, k, 0}, hint);
    }
    const auto a = MarkerNodes(*plain);
    const auto b = MarkerNodes(*hinted);
    // The sizes must match before the loop indexes both lists with one counter.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i]->time, b[i]->time) << "round " << round;
      // The arguments identify each node: k differs within a kind, and the dynamics have three
      // arguments where the quantizations have four. A swap of two nodes at one time therefore
      // shows here, though the times agree.
      EXPECT_EQ(a[i]->args, b[i]->args) << "round " << round;
    }
  }
}

}  // namespace
