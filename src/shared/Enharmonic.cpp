#include "shared/Enharmonic.h"

namespace {

constexpr int kNone = 99;

// Per pitch class: the letters of the first, second and third spelling offered.
constexpr int kSpellings[12][3] = {
    {-1, 0, 1},     // C: B-sharp, C, D-double-flat
    {-1, 0, 1},     // C#/Db: B-double-sharp, C-sharp, D-flat
    {0, 1, 2},      // D: C-double-sharp, D, E-double-flat
    {1, 2, 3},      // D#/Eb: D-sharp, E-flat, F-double-flat
    {1, 2, 3},      // E: D-double-sharp, E, F-flat
    {2, 3, 4},      // F: E-sharp, F, G-double-flat
    {2, 3, 4},      // F#/Gb: E-double-sharp, F-sharp, G-flat
    {3, 4, 5},      // G: F-double-sharp, G, A-double-flat
    {4, 5, kNone},  // G#/Ab: G-sharp, A-flat
    {4, 5, 6},      // A: G-double-sharp, A, B-double-flat
    {5, 6, 7},      // A#/Bb: A-sharp, B-flat, C-double-flat
    {5, 6, 7},      // B: A-double-sharp, B, C-flat
};

}  // namespace

std::optional<int> EnharmonicLetter(int pitchClass, int choice) {
  if (pitchClass < 0 || pitchClass > 11 || choice < 2 || choice > 4) return std::nullopt;
  const int letter = kSpellings[pitchClass][choice - 2];
  if (letter == kNone) return std::nullopt;
  return letter;
}
