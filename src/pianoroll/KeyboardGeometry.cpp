/*
 * Turns a pitch, controller value or velocity into pixel positions and picture indexes. The tables
 * are built at compile time and count keys from A, so a lookup is a remainder by 12 plus an octave
 * step. The position methods add the result to a KeyboardPlacement from one of the two placement
 * methods, and no state is kept.
 */
#include "pianoroll/KeyboardGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Key shapes counted from A.
constexpr std::array<KeyShape, 12> kShapeFromA{
    KeyShape::BothNotched, KeyShape::Black,       KeyShape::RightNotched, KeyShape::LeftNotched,
    KeyShape::Black,       KeyShape::BothNotched, KeyShape::Black,        KeyShape::RightNotched,
    KeyShape::LeftNotched, KeyShape::Black,       KeyShape::BothNotched,  KeyShape::Black};

// Each key's offset within its octave (counted from A), worked out once from the shape widths: the
// white keys follow each other every 16 pixels, and a black key is centred on the one-pixel gap
// between its two white neighbours.
constexpr std::array<int, 12> MakeOffsets() {
  std::array<int, 12> offsets{};
  int white = 0;
  for (int k = 0; k < 12; ++k) {
    if (kShapeFromA[k] == KeyShape::Black) {
      // white already counts the key to the left, so white * 16 - 1 is the gap pixel: A sharp gets
      // 16 - 1 - 5 = 10 and covers 10 to 20, centred on 15.
      offsets[k] = white * kWhiteKeyStep - 1 - kBlackKeyWidth / 2;
    } else {
      offsets[k] = white * kWhiteKeyStep;
      ++white;
    }
  }
  return offsets;
}
constexpr std::array<int, 12> kKeyOffsets = MakeOffsets();

// Upper bounds of the four pedal positions.
constexpr std::array<int, 4> pedaldefaults{1, 64, 127, 128};

// Value 0 gives 0, 1 to 63 give 1, 64 to 126 give 2 and 127 gives 3. The last bound, 128, ends the
// search inside the array.
constexpr std::array<uint8_t, 128> MakePedalIndexes() {
  std::array<uint8_t, 128> table{};
  for (int value = 0; value < 128; ++value) {
    uint8_t index = 0;
    while (value >= pedaldefaults[index]) ++index;
    table[value] = index;
  }
  return table;
}
constexpr std::array<uint8_t, 128> pedval2index = MakePedalIndexes();

// Needs a note of at least 21; a lower one gives a negative remainder, which is no table index.
int FromA(int note) { return (note - kLowestKey) % 12; }

}  // namespace

KeyShape KeyShapeOf(int note) {
  // The two end keys lack a neighbour, so the repeating octave pattern does not fit them.
  if (note == kLowestKey) return KeyShape::LeftNotched;
  if (note == kHighestKey) return KeyShape::PlainWhite;
  return kShapeFromA[FromA(note)];
}

KeyboardPlacement NotationKeyboardPlacement(bool velocityMeters, bool pedals) {
  int meters = velocityMeters ? 59 : 0;
  return {859, 13, 14 + meters, 111 + meters, velocityMeters ? 170 : 111, velocityMeters, pedals};
}

KeyboardPlacement PianoRollKeyboardPlacement() { return {892, 29, 1, 98, 168, false, true}; }

int KeyLeft(const KeyboardPlacement& placement, int note) {
  if (!IsKeyboardKey(note)) return -1;
  int octave = (note - kLowestKey) / 12;
  // Note 60 in the notation view: octave 3, offset 32, so 13 + 1 + 336 + 32 = 382.
  return placement.firstKeyLeft + 1 + kOctaveWidth * octave + kKeyOffsets[FromA(note)];
}

int KeyTop(const KeyboardPlacement& placement) { return placement.keysTop + 1; }

int KeyWidth(int note) { return IsBlackKey(note) ? kBlackKeyWidth : kWhiteKeyWidth; }

int KeyHeight(int note) { return IsBlackKey(note) ? kBlackKeyHeight : kWhiteKeyHeight; }

std::array<int, 3> PedalLefts(const KeyboardPlacement& placement) {
  int first = (placement.width - 140) / 2;
  return {first, first + 43, first + 43 + 55};
}

int PedalIndex(int controllerValue) {
  if (controllerValue < 0 || controllerValue > 127) return 0;
  return pedval2index[controllerValue];
}

int VelocityMeterLevel(int velocity) {
  // Velocity 64 gives 7.05 and so level 7; 127 gives 13.5, which rounds to 14 and is clamped to
  // 12.
  long level = std::lround(velocity / 127.0 * 13 + 0.5);
  return static_cast<int>(std::clamp(level, 0L, static_cast<long>(kMeterLevels - 1)));
}

int MeterLeft(const KeyboardPlacement& placement, int note) {
  int left = KeyLeft(placement, note);
  if (left < 0) return -1;
  return left + (IsBlackKey(note) ? 3 : 5);
}
