#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "notation/Spelling.h"

namespace {

struct SpellCase {
  NotationKey key;
  int pitch;
  int letter;  // 0 = C
  int alteration;
};

TEST(Spelling, SpellsPitchesInTheirKey) {
  const SpellCase cases[] = {
      {{0, false}, 61, 0, 1},    // C major: C sharp
      {{0, false}, 70, 6, -1},   // B flat
      {{1, false}, 66, 3, 1},    // G major: F sharp
      {{-1, false}, 70, 6, -1},  // F major: B flat
      {{-3, false}, 68, 5, -1},  // E flat major: A flat
      {{-1, true}, 61, 0, 1},    // D minor: the leading tone C sharp
      {{-7, false}, 71, 0, -1},  // C flat major: C flat
      {{7, false}, 65, 2, 1},    // C sharp major: E sharp
      {{-6, false}, 71, 0, -1},  // G flat major: C flat
      {{4, false}, 67, 4, 0},    // E major: a minor third above the tonic is G natural
  };
  for (const SpellCase& c : cases) {
    const SpelledPitch s = SpellPitch(c.pitch, TonicOf(c.key), c.key.minor, -2);
    EXPECT_EQ(((s.step % 7) + 7) % 7, c.letter) << "key " << c.key.sharps << " pitch " << c.pitch;
    EXPECT_EQ(s.alteration, c.alteration) << "key " << c.key.sharps << " pitch " << c.pitch;
  }
}

TEST(Spelling, AForcedLetterWinsAndStaysNearby) {
  // C sharp written as D flat, and G sharp forced to A flat.
  const Tonic c = TonicOf({0, false});
  const SpelledPitch dFlat = SpellPitch(61, c, false, 1);
  EXPECT_EQ(dFlat.step, 36);  // D of the same octave
  EXPECT_EQ(dFlat.alteration, -1);
  const SpelledPitch bSharp = SpellPitch(60, c, false, 6);  // B sharp: the B below
  EXPECT_EQ(bSharp.step, 34);
  EXPECT_EQ(bSharp.alteration, 1);
}

TEST(Spelling, StaffPositionsOfBothClefs) {
  EXPECT_EQ(StaffPositionOf(SpellPitch(77, TonicOf({}), false, -2).step, false), 0);  // F5: treble top line
  EXPECT_EQ(StaffPositionOf(SpellPitch(64, TonicOf({}), false, -2).step, false), 8);  // E4: bottom line
  EXPECT_EQ(StaffPositionOf(SpellPitch(57, TonicOf({}), false, -2).step, true), 0);   // A3: bass top line
  EXPECT_EQ(StaffPositionOf(SpellPitch(43, TonicOf({}), false, -2).step, true), 8);   // G2: bottom line
}

TEST(Spelling, TranspositionMovesTheKeyInFifths) {
  EXPECT_EQ(TranspositionFifths(0), 0);
  EXPECT_EQ(TranspositionFifths(1), 7);
  EXPECT_EQ(TranspositionFifths(2), 2);
  EXPECT_EQ(TranspositionFifths(-1), 17);
  EXPECT_EQ(TransposedKey(7, 0, false).sharps, -5);  // up a semitone from C: D flat
  EXPECT_EQ(TransposedKey(2, 3, false).sharps, 5);   // A major up a tone: B major
  EXPECT_EQ(TransposedKey(7, 2, false).sharps, -3);  // D major up a semitone: E flat
  EXPECT_EQ(TransposedKey(0, 7, false).sharps, 7);   // no transposition: C sharp stays
}

TEST(Spelling, StartingKey) {
  auto plain = PieceBuilder::AsLoaded(1).note(0, 0, 500, 60).end(2000).build();
  EXPECT_EQ(StartingKey(*plain).sharps, 0);
  plain->transposeKeyboardPlays = 1;
  EXPECT_EQ(StartingKey(*plain).sharps, -5);  // seven sharps reduced by twelve
  plain->keySignatureHandle.push_back({0, 3, false, 0});
  EXPECT_EQ(StartingKey(*plain).sharps, 0);  // the key signature at time 0 sets the key there
  plain->useCustomKeySignature = true;
  plain->customKeySignature = 15 - 2;  // B flat minor
  EXPECT_EQ(StartingKey(*plain), (NotationKey{-2, true}));
}

// Shown accidentals of the chords' first notes, in order ("" none, "#", "n", "b", "x", "bb").
std::vector<std::string> Shown(const NotationLayout& layout) {
  std::vector<std::string> out;
  for (const NotationEvent* e : EventsOfKind(layout, NotationKind::Chord)) {
    if (Has(*e, NotationFlag::TiedFromPrevious)) {
      out.push_back("~");
      continue;
    }
    switch (NoteOf(layout, *e).ShownAccidental()) {
      case NoteAccidental::Sharp:
        out.push_back("#");
        break;
      case NoteAccidental::Natural:
        out.push_back("n");
        break;
      case NoteAccidental::Flat:
        out.push_back("b");
        break;
      case NoteAccidental::DoubleSharp:
        out.push_back("x");
        break;
      case NoteAccidental::DoubleFlat:
        out.push_back("bb");
        break;
      default:
        out.push_back("");
    }
  }
  return out;
}

// Quarter notes one per beat from beat 0, in a piece with one key signature at time 0.
std::unique_ptr<Piece> Melody(int sharps, const std::vector<int>& pitches, int lastBeats = 1) {
  auto fixture = PieceBuilder::AsLoaded(1);
  fixture.meter(0, 4, 2);
  for (size_t i = 0; i < pitches.size(); ++i) {
    const auto at = static_cast<int32_t>(i) * kBeat;
    const int beats = i + 1 == pitches.size() ? lastBeats : 1;
    fixture.note(0, at, at + beats * kBeat, pitches[i]);
  }
  auto piece = fixture.build();
  piece->keySignatureHandle.push_back({0, static_cast<int16_t>(sharps), false, 0});
  return piece;
}

TEST(Accidentals, LookBackThroughTheBarAndAtTheKey) {
  struct Case {
    const char* what;
    int sharps;
    std::vector<int> pitches;
    std::vector<std::string> shown;
  } cases[] = {
      {"G major: F sharp shows nothing, F natural a natural, the next F sharp its sharp",
       1,
       {66, 65, 66, 66},
       {"", "n", "#", ""}},
      {"C major: a sharp holds for the bar; a new bar starts from the key again",
       0,
       {61, 61, 60, 61, 61, 61, 60, 60},
       {"#", "", "n", "#", "#", "", "n", ""}},
      {"a reminder: the previous bar's last C was sharp, so the C of the next bar shows its natural",
       0,
       {62, 62, 62, 61, 60},
       {"", "", "", "#", "n"}},
      {"F major: B flat implied; B natural shown; an octave higher does not count as the same place",
       1 - 2,
       {70, 71, 83, 70},
       {"", "n", "n", "b"}},
      {"E flat major: A natural, then A flat again", -3, {68, 69, 68, 67}, {"", "n", "b", ""}},
      {"D major: a flat against a sharp key, then F natural and F sharp",
       2,
       {70, 70, 65, 66},
       {"b", "", "n", "#"}},
  };
  for (const Case& c : cases) {
    auto piece = Melody(c.sharps, c.pitches);
    const NotationLayout layout = LayOut(*piece);
    EXPECT_EQ(Shown(layout), c.shown) << c.what;
  }
}

TEST(Accidentals, ATiedNoteShowsItsAccidentalOnlyBeforeTheTie) {
  // C sharp on beat 4 held for two beats: across the bar line.
  auto piece = Melody(0, {60, 60, 60, 61}, 2);
  const NotationLayout layout = LayOut(*piece);
  EXPECT_EQ(Shown(layout), (std::vector<std::string>{"", "", "", "#", "~"}));
  const auto chords = EventsOfKind(layout, NotationKind::Chord);
  EXPECT_TRUE(Has(*chords[3], NotationFlag::TiedToNext));
  EXPECT_EQ(chords[3]->data, chords[4]->data);  // the same noteheads, continued
}

TEST(Accidentals, ColumnsAndLeftSpaceInAChord) {
  // C sharp, E flat, G sharp: three accidentals within a sixth.
  auto piece = PieceBuilder::AsLoaded(1)
                   .meter(0, 4, 2)
                   .note(0, 0, 2000, 73)
                   .note(0, 0, 2000, 75)
                   .note(0, 0, 2000, 80)
                   .build();
  const NotationLayout layout = LayOut(*piece);
  const auto chords = EventsOfKind(layout, NotationKind::Chord);
  ASSERT_EQ(chords.size(), 1u);
  const NotationEvent& chord = *chords[0];
  ASSERT_EQ(chord.noteCount, 3);
  EXPECT_TRUE(Has(chord, NotationFlag::AccidentalColumn1));
  EXPECT_TRUE(Has(chord, NotationFlag::AccidentalColumn2));
  const NotationSizeTable& t = NotationSize(0);
  int columns = 0;
  for (uint16_t flag :
       {NotationFlag::AccidentalColumn1, NotationFlag::AccidentalColumn2, NotationFlag::AccidentalColumn3})
    columns += Has(chord, flag) ? 1 : 0;
  EXPECT_EQ(chord.leftSpace, t.firstAccidentalColumn + (columns - 1) * t.furtherAccidentalColumn);
}

}  // namespace
