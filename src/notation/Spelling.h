// Key and pitch spelling for the notation: the key in force, the tonic, and how a pitch becomes a
// letter, an accidental and a staff position.
#pragma once

#include <cstdint>

#include "piece/Piece.h"

struct NotationKey {
  int sharps = 0;  // -7 (seven flats) .. 7 (seven sharps)
  bool minor = false;
  bool operator==(const NotationKey&) const = default;
};

// The transposition of what the keyboard plays, in fifths: 1 semitone up is 7 fifths, 2 is 2.
int TranspositionFifths(int transposeKeyboardPlays);

// The key a file key signature gives under the transposition (fifths): reduced by 12 above 6.
NotationKey TransposedKey(int fifths, int sharpsFlats, bool minor);

// The key at the start of the piece: the custom key when the piece uses one; otherwise no
// accidentals when the file's first key signature is at time 0 (it then changes the key there),
// else the transposed key without accidentals.
NotationKey StartingKey(const Piece& piece);

struct Tonic {
  int pitchClass = 0;
  int step = 0;  // letter of the tonic, 0 = C; 7 for C flat major (a C an octave up)
};
Tonic TonicOf(const NotationKey& key);

struct SpelledPitch {
  int step = 0;        // diatonic step: 7 per octave, C of MIDI octave 0 is 0
  int alteration = 0;  // -2 .. 2
  int accidental = 0;  // NoteAccidental code of the alteration
};

// Spells pitch p in the key; `letter` >= -1 forces the letter (from an enharmonic region: 0 = C,
// -1 the B below, 7 the C above), -2 leaves it to the key.
SpelledPitch SpellPitch(int pitch, const Tonic& tonic, bool minor, int letter);

int AccidentalForAlteration(int alteration);

// Staff position of a step on a treble or bass clef: 0 is the top line, 8 the bottom line.
inline int StaffPositionOf(int step, bool bassClef) { return (bassClef ? 33 : 45) - step; }
