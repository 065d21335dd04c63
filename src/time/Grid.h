// The notation grid in beat ticks (24 per beat, whatever the meter). Pure arithmetic shared by the
// beat conversions, quantization and automatic quantization; no piece involved.
#pragma once

#include <cstdint>

constexpr int kBeatTicks = 24;

// Tuplet and resolution codes carried by Quantization markers (third and fourth argument).
enum QuantizeTuplet : int { Duplet = 0, Triplet = 1, Tuplet5 = 2, Tuplet7 = 3, Tuplet9 = 4, Tuplet11 = 5 };
enum QuantizeResolution : int { Eighth = 0, Sixteenth = 1, Thirtysecond = 2, Sixtyfourth = 3 };

// Without a Quantization marker the grid is thirty-second duplets.
constexpr int kDefaultTuplet = Duplet;
constexpr int kDefaultResolution = Thirtysecond;

// The beat-note exponent of a meter (2 for a quarter-note beat) when no meter is in effect.
constexpr int kDefaultBeatExponent = 2;

// Grid step in beat ticks for a beat note 2^-exponent, a tuplet and a resolution. The resolution
// is relative to a quarter-note beat, so it shifts with the beat note (clamped to the steps that
// fit 24 ticks); resolutions finer than sixteenths have no tuplet grid, and every non-zero tuplet
// gives the triplet grid.
int GridStepTicks(int beatExponent, int tuplet, int resolution);

// Rounds a raw position in beat ticks to the nearest multiple of step (halves go up).
int SnapBeatTicks(float rawTicks, int step);
