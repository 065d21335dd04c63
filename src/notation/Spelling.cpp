/*
 * Spells pitches as letters with accidentals to suit the key in force. StartingKey or
 * TransposedKey gives the key, TonicOf reduces it to a pitch class and a letter, and SpellPitch
 * counts scale steps from that tonic. Nothing is kept between calls.
 */
#include "notation/Spelling.h"

#include "notation/NotationRecords.h"

namespace {
// The two rows differ only one semitone above the tonic: a raised tonic in major, a lowered second
// in minor.
constexpr int kMajorSteps[12] = {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
constexpr int kMinorSteps[12] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int Mod(int a, int b) { return ((a % b) + b) % b; }

int AlterationAt(int pitch, int step) {
  int a = Mod(pitch - kMajorScale[Mod(step, 7)], 12);
  if (a > 6) a -= 12;
  return a;
}
}  // namespace

int TranspositionFifths(int transposeKeyboardPlays) {
  int t = Mod(transposeKeyboardPlays + 1200, 12);
  // A semitone is seven fifths modulo 12, which adds 6 to odd counts: 3 semitones give 9, as 7 x 3
  // = 21.
  if (t % 2 != 0) t += 6;
  return t;
}

NotationKey TransposedKey(int fifths, int sharpsFlats, bool minor) {
  int k = fifths + sharpsFlats;
  while (fifths != 0 && k > 6) k -= 12;
  return {k, minor};
}

NotationKey StartingKey(const Piece& piece) {
  if (piece.useCustomKeySignature) {
    const int value = piece.customKeySignature;
    return value > 7 ? NotationKey{value - 15, true} : NotationKey{value, false};
  }
  if (!piece.keySignatureHandle.empty() && piece.keySignatureHandle.front().time == 0) return {0, false};
  return TransposedKey(TranspositionFifths(piece.transposeKeyboardPlays), 0, false);
}

Tonic TonicOf(const NotationKey& key) {
  Tonic tonic;
  tonic.pitchClass = Mod(7 * key.sharps + 60 - (key.minor ? 3 : 0), 12);
  // C flat major has pitch class 11, so letter 0 would put its notes an octave too low.
  tonic.step = (key.sharps == -7 && !key.minor) ? 7 : Mod(4 * key.sharps + 56 - (key.minor ? 2 : 0), 7);
  return tonic;
}

int AccidentalForAlteration(int alteration) {
  switch (alteration) {
    case 2:
      return NoteAccidental::DoubleSharp;
    case 1:
      return NoteAccidental::Sharp;
    case 0:
      return NoteAccidental::Natural;
    case -1:
      return NoteAccidental::Flat;
    default:
      return NoteAccidental::DoubleFlat;
  }
}

SpelledPitch SpellPitch(int pitch, const Tonic& tonic, bool minor, int letter) {
  const int fromTonic = pitch - tonic.pitchClass;
  const int r = Mod(fromTonic, 12);
  int step = tonic.step + (minor ? kMinorSteps[r] : kMajorSteps[r]) + 7 * FloorDiv(fromTonic, 12);
  // Pitch 61 in C major is step 35, C sharp; letter 1 makes it step 36, D flat. A letter needing
  // more than a double accidental gives way in the loops below.
  if (letter >= -1) {
    // The forced letter in the octave that keeps it nearest: at least step - 4.
    step = letter + 7 * FloorDiv(step - 4 - letter + 6, 7);
  }
  // The scale step's octave matters for the alteration only through the pitch class.
  int a = AlterationAt(pitch, step);
  while (a < -2) a = AlterationAt(pitch, --step);
  while (a > 2) a = AlterationAt(pitch, ++step);
  return {step, a, AccidentalForAlteration(a)};
}
