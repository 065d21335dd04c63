// The onset patterns automatic quantization tries on each beat: positions in thousandths of a beat
// of eighth, sixteenth and thirty-second duplets and eighth and sixteenth triplets.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct OnsetPattern {
  int16_t resolution;
  int16_t tuplet;
  int16_t intervals;               // positions.size() - 1
  std::vector<int16_t> positions;  // 0 ... 1000
  // trunc(second position x 0.1 + 0.5): how far an onset may sit from a position and still fit.
  int Tolerance() const;
};

extern const OnsetPattern EighthDuplets;
extern const OnsetPattern EighthTriplets;
extern const OnsetPattern SixteenthDuplets;
extern const OnsetPattern SixteenthTriplets;
extern const OnsetPattern ThirtysecondDuplets;

// The order in which the patterns are tried: the coarsest grid that fits wins, duplets first.
extern const OnsetPattern* const sMatchSets[];

// The first pattern of sMatchSets for which every onset (thousandths of a beat) lies within the
// pattern's tolerance of one of its positions, or null when none fits.
const OnsetPattern* MatchOnsetPattern(std::span<const int> onsets);
