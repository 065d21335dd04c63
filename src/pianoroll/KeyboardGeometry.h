// The on-screen keyboard's fixed geometry, in logical pixels relative to the keyboard rectangle:
// where each of the 88 keys lies and which shape it has, where the pedals and velocity meters go,
// and the pedal and meter levels. Plain numbers, shared by the notation view's keyboard and the one
// under the piano roll.
#pragma once

#include <array>
#include <cstdint>

constexpr int kLowestKey = 21;    // A0
constexpr int kHighestKey = 108;  // C8
constexpr int kOctaveWidth = 112;
constexpr int kWhiteKeyStep = 16;  // 15 drawn and one pixel of gap
constexpr int kWhiteKeyWidth = 15;
constexpr int kWhiteKeyHeight = 82;
constexpr int kBlackKeyWidth = 11;
constexpr int kBlackKeyHeight = 45;

// Only keys 21..108 exist on the keyboard; every other pitch is ignored by both views.
constexpr bool IsKeyboardKey(int note) { return note >= kLowestKey && note <= kHighestKey; }

// Key shapes. The notch is where a black neighbour cuts into the white key's upper part: C, F and
// A0 have a black key to their right only, E and B to their left only, D, G and A on both sides,
// C8 on neither.
enum class KeyShape : uint8_t { LeftNotched, BothNotched, RightNotched, PlainWhite, Black };

KeyShape KeyShapeOf(int note);
constexpr bool IsBlackKey(int note) {
  int fromA = ((note - kLowestKey) % 12 + 12) % 12;
  return fromA == 1 || fromA == 4 || fromA == 6 || fromA == 9 || fromA == 11;
}

// Where a view puts its keyboard inside the keyboard rectangle.
struct KeyboardPlacement {
  int width = 0;         // 859 in the notation view, 892 under the piano roll
  int firstKeyLeft = 0;  // left edge of A0 from the rectangle's left
  int keysTop = 0;       // top of the keys from the rectangle's top
  int pedalsTop = 0;     // top of the pedals from the rectangle's top
  int height = 0;        // the keyboard picture's height
  bool velocityMeters = false;
  bool pedals = false;
};
KeyboardPlacement NotationKeyboardPlacement(bool velocityMeters, bool pedals);
KeyboardPlacement PianoRollKeyboardPlacement();

// A key's left edge from the rectangle's left: first key's left edge + 1 + 112 x octave + the key's
// offset within its octave (counted from A), and its top from the rectangle's top (top of the keys
// + 1). -1 for a pitch that is not a key.
int KeyLeft(const KeyboardPlacement& placement, int note);
int KeyTop(const KeyboardPlacement& placement);
int KeyWidth(int note);
int KeyHeight(int note);

// Pedals, left to right: soft (controller 67), sostenuto (66), sustain (64).
constexpr std::array<int, 3> kPedalControllers{67, 66, 64};
constexpr int kPedalWidth = 36;
constexpr int kPedalHeight = 60;
// The three pedals' left edges from the rectangle's left.
std::array<int, 3> PedalLefts(const KeyboardPlacement& placement);
// The pedal position 0 (up) to 3 (fully down) for a controller value; 255 (never received) is up.
int PedalIndex(int controllerValue);

// Velocity meters above the keys (notation view): level 0..12 of a velocity, and the meter's
// position for a key.
constexpr int kMeterLevels = 13;
constexpr int kMeterTop = 19;
constexpr int kMeterWidth = 7;
constexpr int kMeterHeight = 52;
int VelocityMeterLevel(int velocity);
int MeterLeft(const KeyboardPlacement& placement, int note);
